# Finds nlohmann-json, which the audit export parses with. It is header-only, so a cross build
# can use the build machine's copy: there only its folder of headers is put on the include path
# (never the build machine's whole /usr/include, whose C library headers would stand in for the
# target's).
function(halvercott_find_nlohmann_json)
  if(TARGET nlohmann_json::nlohmann_json)
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(nlohmann_json 3 QUIET)
    return()
  endif()
  find_package(nlohmann_json 3 QUIET)  # one built for the target, if the toolchain has one
  if(TARGET nlohmann_json::nlohmann_json)
    return()
  endif()
  find_path(HALVERCOTT_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH
            DOC "A folder holding nlohmann/json.hpp, for a cross build")
  if(NOT HALVERCOTT_NLOHMANN_JSON_INCLUDE)
    return()
  endif()
  set(only_json ${CMAKE_BINARY_DIR}/nlohmann_json_include)
  file(MAKE_DIRECTORY ${only_json})
  file(CREATE_LINK ${HALVERCOTT_NLOHMANN_JSON_INCLUDE}/nlohmann ${only_json}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${only_json})
endfunction()
