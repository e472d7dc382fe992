# Read by cpack as it makes a package. The Windows installer's Start-menu shortcut "Halvercott
# desk": the books tool serving the desk on Documents\Halvercott\shop.books and opening it in the
# default browser (new books made there on its first start). The uninstaller removes the
# shortcut; the folder and the books in it stay.
# The installer itself a 64-bit program, as the programs it installs are.
set(CPACK_NSIS_DEFINES [[
  Target amd64-unicode
]])
# The installer itself a 64-bit program, as the programs it installs are.
set(CPACK_NSIS_DEFINES [[
  Target amd64-unicode
]])
set(CPACK_NSIS_CREATE_ICONS_EXTRA [[
  CreateDirectory "$DOCUMENTS\Halvercott"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Halvercott desk.lnk" "$INSTDIR\bin\halvercott-books.exe" `"$DOCUMENTS\Halvercott\shop.books" serve --open`
]])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete "$SMPROGRAMS\$MUI_TEMP\Halvercott desk.lnk"
]])
