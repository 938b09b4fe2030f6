/*
 * Code page 437 is checked in both directions, first one byte against one Unicode character, then
 * whole texts in UTF-8. Known glyphs pin single values, and loops over the byte range check what
 * must hold for the whole page. A character without a glyph gives no byte when converted alone,
 * but a replacement byte within a text.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace mv {
namespace {

TEST(Cp437Test, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t ch;
  };
  // Bytes below 0x20 stand for their screen glyphs, not for control codes: 0x0A is U+25D9, not a
  // line feed.
  const Case cases[] = {
      {0x00, 0x0020}, {0x01, 0x263A}, {0x02, 0x263B}, {0x07, 0x2022}, {0x0A, 0x25D9},
      {0x0D, 0x266A}, {0x10, 0x25BA}, {0x14, 0x00B6}, {0x15, 0x00A7}, {0x18, 0x2191},
      {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x20, 0x0020}, {0x41, 0x0041}, {0x7E, 0x007E},
      {0x7F, 0x2302}, {0x80, 0x00C7}, {0x81, 0x00FC}, {0x8F, 0x00C5}, {0x98, 0x00FF},
      {0x9E, 0x20A7}, {0x9F, 0x0192}, {0xA8, 0x00BF}, {0xA9, 0x2310}, {0xB0, 0x2591},
      {0xB3, 0x2502}, {0xBA, 0x2551}, {0xBF, 0x2510}, {0xC0, 0x2514}, {0xC4, 0x2500},
      {0xC5, 0x253C}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xD9, 0x2518}, {0xDA, 0x250C},
      {0xDB, 0x2588}, {0xDF, 0x2580}, {0xE0, 0x03B1}, {0xE1, 0x00DF}, {0xE6, 0x00B5},
      {0xEC, 0x221E}, {0xF0, 0x2261}, {0xF8, 0x00B0}, {0xFA, 0x00B7}, {0xFB, 0x221A},
      {0xFC, 0x207F}, {0xFD, 0x00B2}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.ch) << "byte 0x" << std::hex << int{c.byte};
  }
}

TEST(Cp437Test, PrintableAsciiIsItself) {
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(byte)), static_cast<char32_t>(byte));
  }
}

TEST(Cp437Test, NoGlyphIsAControlCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t ch = Cp437ToUnicode(static_cast<uint8_t>(byte));
    // A terminal would act on a control character instead of showing it. The range ends before
    // 0xA0 because byte 0xFF maps to that character.
    EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) << "byte 0x" << std::hex << byte;
  }
}

TEST(Cp437Test, GlyphsMapBackToTheirByte) {
  // Every byte but 0x00 has a glyph of its own; 0x00 is a blank, which is 0x20.
  for (int byte = 1; byte < 256; ++byte) {
    // Coming back to the same byte also proves that no two bytes of this range share a glyph.
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(byte))), byte)
        << "byte 0x" << std::hex << byte;
  }
  EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(0x00)), 0x20);
}

TEST(Cp437Test, CharactersWithoutAGlyph) {
  // The last four are control characters. Byte 0x1B has a glyph, U+2190, but the character U+001B
  // is not that glyph and must not pass through by its number.
  for (char32_t ch : {U'\u20AC', U'\u00C0', U'\u2603', U'\uFFFD', char32_t{0x1F600}, char32_t{0},
                      char32_t{0x1B}, char32_t{0x7F}, char32_t{0x85}}) {
    EXPECT_EQ(UnicodeToCp437(ch), std::nullopt) << "U+" << std::hex << uint32_t{ch};
  }
}

// These work one way only: beta becomes 0xE1, but 0xE1 converts back to U+00DF, the sharp s.
TEST(Cp437Test, LookAlikesOfGlyphs) {
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // beta for the sharp s
  EXPECT_EQ(UnicodeToCp437(U'\u03BC'), 0xE6);  // mu for the micro sign
  EXPECT_EQ(UnicodeToCp437(U'\u2126'), 0xEA);  // ohm for omega
}

TEST(Cp437Test, Utf8Encoding) {
  struct Case {
    char32_t ch;
    std::string bytes;
  };
  // The pairs 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and 0x10000 stand on both sides of each
  // change in length. What can't be encoded becomes EF BF BD, the replacement character U+FFFD.
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2502, "\xE2\x94\x82"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},    // a surrogate has no encoding
      {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode
  };
  for (const Case& c : cases) {
    // Text already there shows that the bytes are appended and nothing is overwritten.
    std::string out = "x";
    AppendUtf8(out, c.ch);
    EXPECT_EQ(out, "x" + c.bytes) << "U+" << std::hex << uint32_t{c.ch};
  }
}

TEST(Cp437Test, Utf8TextConvertsAndTellsItsFirstFault) {
  using Kind = Cp437Fault::Kind;
  struct Case {
    std::string text;
    std::string bytes;
    Kind kind;
    std::size_t offset;
    char32_t ch;
  };
  // Offsets count UTF-8 bytes, not characters. In the third row three bytes become one '?', and
  // the 0xFF after them is replaced too, but the fault stays the first one, at offset 1. In the
  // fourth, conversion picks up again right after the bad byte, so C3 A9 still gives 0x82.
  const Case cases[] = {
      {"C:\\MV\\A.TXT", "C:\\MV\\A.TXT", Kind::kNone, 0, 0},
      {"caf\xC3\xA9 \xE2\x94\x8C", "caf\x82 \xDA", Kind::kNone, 0, 0},
      {"a\xE6\x97\xA5"
       "b\xFF",
       "a?b?", Kind::kNoGlyph, 1, 0x65E5},
      {"ab\xFF\xC3\xA9", "ab?\x82", Kind::kInvalidUtf8, 2, 0},
      {"x\xC3", "x?", Kind::kInvalidUtf8, 1, 0},  // cut inside a character
  };
  for (const Case& c : cases) {
    Cp437Fault fault;
    EXPECT_EQ(Utf8ToCp437(c.text, '?', &fault), c.bytes) << c.text;
    EXPECT_EQ(fault.kind, c.kind) << c.text;
    EXPECT_EQ(fault.offset, c.offset) << c.text;
    EXPECT_EQ(fault.ch, c.ch) << c.text;
  }
  // The fault argument can be left out, and the caller chooses the replacement.
  EXPECT_EQ(Utf8ToCp437("\xE6\x97\xA5", '_'), "_");
}

TEST(Cp437Test, BytesBecomeTheirGlyphsInUtf8) {
  // 0x1B comes out as the arrow U+2190, so no escape character gets into the UTF-8 text.
  EXPECT_EQ(Cp437ToUtf8("C:\\CAF\x90\x01\x1B"), "C:\\CAF\xC3\x89\xE2\x98\xBA\xE2\x86\x90");
}

}  // namespace
}  // namespace mv
