# Writes a C++ source holding files as constants, so that a program carries them and reads
# nothing from disk at run time (the desk's page templates, script and stylesheet):
#   cmake -DOUTPUT=file.cpp -DHEADER=desk/desk_files.hpp -DBASE=dir -DFILES="a;b" -P embed_files.cmake
# Each file becomes an array of its bytes and an entry {name, text} of kDeskFiles, its name
# the path below BASE. The source is written only when it changes.
set(source "// Written by cmake/embed_files.cmake from the files named below; edit those instead.\n")
string(APPEND source "#include \"${HEADER}\"\n\nnamespace halvercott::tools {\n\nnamespace {\n\n")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ "${BASE}/${file}" bytes HEX)
  string(LENGTH "${bytes}" hex_length)
  math(EXPR length "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  string(APPEND source "// ${file}\nconstexpr char kFile${index}[] = {${bytes}'\\0'};\n\n")
  string(APPEND entries "    {\"${file}\", {kFile${index}, ${length}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND source "}  // namespace\n\nconst DeskFile kDeskFiles[] = {\n${entries}};\n")
string(APPEND source "const std::size_t kDeskFileCount = ${index};\n\n}  // namespace halvercott::tools\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
