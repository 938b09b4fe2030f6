#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/terminal_capabilities.h"

namespace mv {

// What the terminal is sent for one code page 437 byte: at most four bytes, none of them a
// control byte, either in the normal character set or in the alternate one.
struct TerminalGlyph {
  std::array<char, 4> bytes{};
  uint8_t size = 0;
  bool alternate = false;  // sent between smacs and rmacs
};

// The glyph of every code page 437 byte on one terminal:
// - a UTF-8 locale: the glyph's character in UTF-8;
// - otherwise line-drawing and shade glyphs through the terminal's alternate character set
//   (the VT100 graphics it maps in acsc; double lines become single ones), else ASCII
//   stand-ins (+ - | #); letters and signs in the locale's own character set where it has
//   them, else the VT100 graphics sign (degree, plus-minus, middle dot, pi, less- and
//   greater-or-equal, pound) where the terminal has it, else '?'.
class GlyphTable {
 public:
  explicit GlyphTable(const TerminalCapabilities& caps);

  const TerminalGlyph& operator[](uint8_t byte) const { return glyphs_[byte]; }
  // Whether any glyph goes through the alternate character set.
  bool uses_alternate() const { return uses_alternate_; }

 private:
  std::array<TerminalGlyph, 256> glyphs_{};
  bool uses_alternate_ = false;
};

// The glyph of each code page 437 byte in the character set of the current C locale
// (LC_CTYPE): its bytes, or empty where the character set has no such character or only
// bytes that a terminal would take as control codes (C0, DEL, C1).
std::array<std::string, 256> LocaleGlyphs();

}  // namespace mv
