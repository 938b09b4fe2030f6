#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mv {

// The Unicode character of the code page 437 glyph of a byte, control codes included
// (0x00 is a blank, 0x01 U+263A, 0x1B U+2190, 0x7F U+2302, 0xDA U+250C, ...).
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte whose glyph is `ch`, if there is one.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// Appends `ch` as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace mv
