# Writes the bytes of IN as a C++ array named NAME into OUT, so that a program carries the ROM with it.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR bytes "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," list "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
       list "${list}")
file(WRITE ${OUT} "// Generated from ${IN} by roms/embed.cmake.\n#include \"roms/builtin.h\"\n\n"
                  "const uint8_t ${NAME}[${bytes}] = {\n    ${list}\n};\n")
