# Concatenates the script parts (PARTS, in order) and writes them as a byte
# array into OUT, so the program carries the script exactly as written.
string(REPLACE "|" ";" PARTS "${PARTS}")
set(hex "")
set(size 0)
foreach(part IN LISTS PARTS)
  file(READ ${part} h HEX)
  string(LENGTH "${h}" n)
  math(EXPR size "${size} + ${n} / 2")
  string(APPEND hex "${h}")
endforeach()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}.tmp
"// Generated from database/*.sql; do not edit.\n#include <cstddef>\n"
"extern const unsigned char kCreationScript[] = {${bytes}0x00};\n"
"extern const std::size_t kCreationScriptSize = ${size};\n")
file(RENAME ${OUT}.tmp ${OUT})
