# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAME=kName -P embed_file.cmake
# Writes FILE's bytes as a C++ array vantorelle::editor::NAME and its size
# NAME##Size, so that the binary carries the file unchanged.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.new
  "// Generated from ${INPUT} at build time; not edited by hand.\n"
  "#include <cstddef>\n\nnamespace vantorelle::editor {\n\n"
  "extern const unsigned char ${NAME}[];\nextern const size_t ${NAME}Size;\n"
  "const unsigned char ${NAME}[] = {\n${bytes}};\nconst size_t ${NAME}Size = ${size};\n\n"
  "}  // namespace vantorelle::editor\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
