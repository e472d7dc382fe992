# `cmake --install` puts the libraries, their public headers and a package configuration under
# the prefix, so that another project can write
#   find_package(halvercott 0.1 REQUIRED)
#   target_link_libraries(app PRIVATE halvercott::core)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(installed_targets halvercott_core)
if(TARGET halvercott_audit)
  list(APPEND installed_targets halvercott_audit)
endif()
if(TARGET halvercott_entry)
  list(APPEND installed_targets halvercott_entry)
endif()
if(TARGET halvercott_store)
  list(APPEND installed_targets halvercott_store)
  set(HALVERCOTT_HAS_STORE TRUE)
else()
  set(HALVERCOTT_HAS_STORE FALSE)
endif()
if(TARGET halvercott_head_office)
  list(APPEND installed_targets halvercott_head_office)
  set(HALVERCOTT_HAS_HEAD_OFFICE TRUE)
else()
  set(HALVERCOTT_HAS_HEAD_OFFICE FALSE)
endif()
install(TARGETS ${installed_targets} EXPORT halvercottTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY halvercott_core/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The shop's programs, docs and desk launcher: the `shop` component, which the installers hold.
foreach(tool halvercott-verify halvercott-books)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT shop)
  endif()
endforeach()
if(WIN32)
  set(shop_doc_dir doc)  # beside bin in the program's own folder
else()
  set(shop_doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES README.md DESTINATION ${shop_doc_dir} COMPONENT shop)
install(DIRECTORY docs/ DESTINATION ${shop_doc_dir} COMPONENT shop)
if(NOT WIN32)
  install(FILES cmake/halvercott-desk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT shop)
endif()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/halvercott)
install(EXPORT halvercottTargets NAMESPACE halvercott:: DESTINATION ${config_dir})
if(WIN32)
  set(HALVERCOTT_USES_OPENSSL FALSE)
else()
  set(HALVERCOTT_USES_OPENSSL TRUE)
endif()
configure_package_config_file(cmake/halvercottConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/halvercottConfig.cmake INSTALL_DESTINATION ${config_dir})
# Before 1.0 a minor version may change the interface, so 0.1 accepts 0.1.x only.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/halvercottConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/halvercottConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/halvercottConfigVersion.cmake
        DESTINATION ${config_dir})
