# cmake -DINPUT=raw.rgba -DOUTPUT=file.cpp -DSIZE=n -P embed_icon.cmake
# Writes the raw RGBA bytes of an n x n picture as the window icon's byte table.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR expected "${SIZE} * ${SIZE} * 4 * 2")
if(NOT length EQUAL expected)
  message(FATAL_ERROR "${INPUT}: ${length} hex digits, expected ${expected}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
     "// Generated from data/korvan-re.svg; do not edit.\n"
     "#include \"platform/window_icon.h\"\n\n"
     "extern const int WINDOW_ICON_SIZE = ${SIZE};\n"
     "extern const unsigned char WINDOW_ICON_RGBA[] = {\n${bytes}\n};\n")
