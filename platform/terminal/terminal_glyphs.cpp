#include "platform/terminal/terminal_glyphs.h"

#include <climits>
#include <cwchar>

#include "platform/cp437.h"

// Wide characters are taken as Unicode code points below.
#if !defined(__STDC_ISO_10646__)
#error "wchar_t must hold ISO 10646 (Unicode) characters"
#endif

namespace mv {

namespace {

// A byte a terminal shows as a character in any 8-bit or ASCII character set, never as a
// control: not C0, not DEL, not C1 (0x9B is CSI on terminals that take 8-bit controls).
bool IsShownByte(unsigned char c) {
  return c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0);
}

bool IsLineOrBlock(uint8_t byte) {
  return (byte >= 0xB0 && byte <= 0xDF) || byte == 0xFE;
}

// The VT100 graphics character of a line-drawing or shade glyph (double and mixed lines as
// the single line of the same shape); 0 for the blocks, which the VT100 set lacks.
char LineGraphic(uint8_t byte) {
  switch (byte) {
    case 0xB3:
    case 0xBA:
      return 'x';  // vertical
    case 0xC4:
    case 0xCD:
      return 'q';  // horizontal
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return 'l';  // top left corner
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7:
      return 'k';  // top right corner
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3:
      return 'm';  // bottom left corner
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD:
      return 'j';  // bottom right corner
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7:
      return 't';  // tee pointing right
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6:
      return 'u';  // tee pointing left
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return 'w';  // tee pointing down
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return 'v';  // tee pointing up
    case 0xC5:
    case 0xCE:
    case 0xD8:
    case 0xD7:
      return 'n';  // crossing
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return 'a';  // shades: the checker board
    default:
      return 0;
  }
}

// The VT100 graphics character of a sign that is not a line, for a locale that lacks it.
char SignGraphic(uint8_t byte) {
  switch (byte) {
    case 0xF8:
      return 'f';  // degree
    case 0xF1:
      return 'g';  // plus-minus
    case 0xFA:
      return '~';  // middle dot
    case 0xE3:
      return '{';  // pi
    case 0xF3:
      return 'y';  // less than or equal
    case 0xF2:
      return 'z';  // greater than or equal
    case 0x9C:
      return '}';  // pound
    default:
      return 0;
  }
}

// The ASCII stand-in of a line-drawing or block glyph.
char StandIn(uint8_t byte) {
  if (byte == 0xB3 || byte == 0xBA) return '|';
  if (byte == 0xC4 || byte == 0xCD) return '-';
  if (byte >= 0xB4 && byte <= 0xDA) return '+';  // corners, tees and crossings
  return '#';                                    // shades and blocks
}

TerminalGlyph Plain(std::string_view bytes) {
  TerminalGlyph glyph;
  for (char c : bytes) glyph.bytes[glyph.size++] = c;
  return glyph;
}

TerminalGlyph Alternate(char c) {
  TerminalGlyph glyph = Plain(std::string_view(&c, 1));
  glyph.alternate = true;
  return glyph;
}

}  // namespace

GlyphTable::GlyphTable(const TerminalCapabilities& caps) {
  if (caps.utf8) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string utf8;
      AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(byte)));
      glyphs_[byte] = Plain(utf8);
    }
    return;
  }
  // What the terminal is sent, in its alternate set, for each VT100 graphics character it
  // has; 0 where it has none or would be sent a control byte.
  std::array<char, 128> graphics{};
  if (!caps.enter_acs.empty() && !caps.exit_acs.empty()) {
    const std::string& pairs = caps.acs_pairs;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      const auto name = static_cast<unsigned char>(pairs[i]);
      const auto sent = static_cast<unsigned char>(pairs[i + 1]);
      if (name < graphics.size() && IsShownByte(sent)) graphics[name] = static_cast<char>(sent);
    }
  }
  auto graphic = [&graphics](char name) { return name == 0 ? '\0' : graphics[name]; };

  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<uint8_t>(value);
    TerminalGlyph& glyph = glyphs_[byte];
    if (byte >= 0x20 && byte < 0x7F) {
      glyph = Plain(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    } else if (byte == 0x00 || byte == 0xFF) {
      glyph = Plain(" ");  // the blanks
    } else if (IsLineOrBlock(byte)) {
      const char sent = graphic(LineGraphic(byte));
      const char stand_in = StandIn(byte);
      glyph = sent != 0 ? Alternate(sent) : Plain(std::string_view(&stand_in, 1));
    } else if (const std::string& local = caps.locale_glyphs[byte];
               !local.empty() && local.size() <= glyph.bytes.size()) {
      glyph = Plain(local);
    } else if (const char sent = graphic(SignGraphic(byte)); sent != 0) {
      glyph = Alternate(sent);
    } else {
      glyph = Plain("?");
    }
    uses_alternate_ = uses_alternate_ || glyph.alternate;
  }
}

std::array<std::string, 256> LocaleGlyphs() {
  std::array<std::string, 256> glyphs;
  for (int byte = 0; byte < 256; ++byte) {
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(
        buffer, static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(byte))), &state);
    if (n == static_cast<std::size_t>(-1) || n == 0) continue;
    bool shown = true;
    for (std::size_t i = 0; i < n; ++i)
      shown = shown && IsShownByte(static_cast<unsigned char>(buffer[i]));
    if (shown) glyphs[byte].assign(buffer, n);
  }
  return glyphs;
}

}  // namespace mv
