#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// The Unicode character of the code page 437 glyph of a byte, control codes included
// (0x00 is a blank, 0x01 U+263A, 0x1B U+2190, 0x7F U+2302, 0xDA U+250C, ...).
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte whose glyph is `ch`, if there is one.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// Appends `ch` as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

// The first place where a UTF-8 text has no exact code page 437 form.
struct Cp437Fault {
  enum class Kind {
    kNone,
    kInvalidUtf8,  // the bytes at `offset` are not UTF-8
    kNoGlyph,      // the character `ch` at `offset` has no code page 437 byte
  };
  Kind kind = Kind::kNone;
  std::size_t offset = 0;
  char32_t ch = 0;
};

// A UTF-8 text as code page 437 bytes: ASCII as it is, every other character as the byte
// of its glyph. A character the code page lacks becomes `replacement`, and so does each
// byte that is not UTF-8. When `first_fault` is given, it tells where the first such
// replacement was made (kind kNone when the conversion is exact).
std::string Utf8ToCp437(std::string_view text, char replacement = '?',
                        Cp437Fault* first_fault = nullptr);

// Code page 437 bytes as UTF-8: every byte as its glyph, control codes included, so that
// no byte reaches a terminal as a control character.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace mv
