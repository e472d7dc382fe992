# Finds the template library the desk writes its pages with (kainjow's mustache, Debian's
# libkainjow-mustache-dev), header-only, as the target kainjow::mustache. A cross build uses the
# build machine's copy: only its folder of headers is put on the include path, as for
# nlohmann-json.
function(halvercott_find_kainjow_mustache)
  if(TARGET kainjow::mustache)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    find_path(HALVERCOTT_MUSTACHE_INCLUDE kainjow/mustache.hpp NO_CMAKE_FIND_ROOT_PATH
              DOC "A folder holding kainjow/mustache.hpp, for a cross build")
  else()
    find_path(HALVERCOTT_MUSTACHE_INCLUDE kainjow/mustache.hpp
              DOC "A folder holding kainjow/mustache.hpp")
  endif()
  if(NOT HALVERCOTT_MUSTACHE_INCLUDE)
    return()
  endif()
  set(include ${HALVERCOTT_MUSTACHE_INCLUDE})
  if(CMAKE_CROSSCOMPILING)
    set(include ${CMAKE_BINARY_DIR}/kainjow_mustache_include)
    file(MAKE_DIRECTORY ${include})
    file(CREATE_LINK ${HALVERCOTT_MUSTACHE_INCLUDE}/kainjow ${include}/kainjow SYMBOLIC)
  endif()
  add_library(kainjow::mustache INTERFACE IMPORTED GLOBAL)
  set_target_properties(kainjow::mustache PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${include})
endfunction()
