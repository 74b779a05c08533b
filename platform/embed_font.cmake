# Writes the 256 glyphs of an 8x14 console font file (a 4-byte header, then 14 rows a glyph,
# bit 7 the leftmost dot) as the C++ table of platform/console_font.h.
file(READ "${FONT}" font HEX)
string(SUBSTRING "${font}" 0 8 header)
if(NOT header STREQUAL "3604000e" AND NOT header STREQUAL "3604020e")
  message(FATAL_ERROR "${FONT} is not an 8x14 console font of 256 glyphs (header ${header})")
endif()
string(SUBSTRING "${font}" 8 7168 glyphs)  # 256 glyphs of 14 bytes, two hex digits a byte
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
string(REPEAT "0x..," 14 glyph)  # one glyph's 14 rows
string(REGEX REPLACE "(${glyph})" "{\\1}," glyphs "${glyphs}")
file(WRITE "${OUTPUT}" "// Generated from ${FONT_NAME} when building.\n#include \"platform/console_font.h\"\n\nnamespace kabinet {\n\nconst uint8_t console_font[256][14] = {${glyphs}};\n\n}  // namespace kabinet\n")
