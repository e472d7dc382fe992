# The shop's installers, made by CPack from the `shop` component's install rules: the books tool,
# the verifier, the docs and the desk's launcher. On Linux a Debian package (`cpack -G DEB`), its
# desktop entry running `serve --open` on ~/Halvercott/shop.books; in the Windows build an NSIS
# installer (`cpack -G NSIS`, makensis from Debian's nsis package) with a Start-menu shortcut
# doing the same on Documents\Halvercott\shop.books. Neither touches the books on removal: they
# are the shop's, kept outside what was installed.
set(CPACK_PACKAGE_NAME halvercott)
set(CPACK_PACKAGE_VENDOR Halvercott)
set(CPACK_PACKAGE_CONTACT "Halvercott developers <developers@halvercott.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "A shop's books: double-entry accounts with GST, a desk in the browser, an audit chain")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "halvercott-books keeps a shop's books in one file (vouchers, GST documents, reports, GSTR-1 "
    "and e-invoice files, backups) and serves them to a browser on the shop's own machine; "
    "halvercott-verify checks an audit export of them.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Halvercott)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# The shop's programs alone; the libraries and headers are for `cmake --install`.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};halvercott;shop;/")
set(CPACK_STRIP_FILES TRUE)

# Debian: the libraries the programs link found by dpkg-shlibdeps.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

# Windows: a 64-bit program under Program Files; the shortcut's folder for the books is made
# at install time, the books themselves by the desk's first start.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Halvercott)
set(CPACK_NSIS_DISPLAY_NAME Halvercott)
set(CPACK_NSIS_EXECUTABLE makensis)
# The shortcut's NSIS lines, read by cpack itself: written there as NSIS has them, unescaped.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/nsis_shortcut.cmake)

if(WIN32)
  set(CPACK_GENERATOR NSIS)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
