# SPDX-License-Identifier: GPL-3.0-or-later
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}
"#include <cstddef>\n"
"namespace velmora::embedded {\n"
"extern const unsigned char ${SYMBOL}[] = {${bytes} 0x00};\n"
"extern const std::size_t ${SYMBOL}_size = ${size};\n"
"}\n")
