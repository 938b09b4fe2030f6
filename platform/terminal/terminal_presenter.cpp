#include "platform/terminal/terminal_presenter.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"

namespace mv {
namespace {

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey) ->
// ANSI colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// On a monochrome display black on black shows nothing, whatever the intensity and blink bits.
bool IsInvisibleMono(uint8_t attr) {
  return (attr & 0x77) == 0;
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

}  // namespace

std::string AttributeSequence(uint8_t attr, TerminalColours colours) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  std::string params;
  auto add = [&params](int n) {
    params += ';';
    AppendNumber(params, n);
  };
  if (colours == TerminalColours::Monochrome) {
    if (!IsInvisibleMono(attr)) {
      const bool reverse = bg != 0;
      if (fg & 0x08) add(1);
      if (!reverse && (fg & 0x07) == 1) add(4);  // the underline attribute
      if (blink) add(5);
      if (reverse) add(7);
    }
  } else {
    const bool bright = (fg & 0x08) != 0;
    const int base = kAnsiColour[fg & 0x07];
    if (bright && colours == TerminalColours::Eight) add(1);
    if (blink) add(5);
    add(bright && colours == TerminalColours::Sixteen ? 90 + base : 30 + base);
    add(40 + kAnsiColour[bg]);
  }
  return "\x1b[0" + params + "m";
}

void AppendGlyph(std::string& out, uint8_t ch, bool utf8) {
  if (utf8) {
    AppendUtf8(out, Cp437ToUnicode(ch));
    return;
  }
  char c;
  if (ch >= 0x20 && ch < 0x7F) {
    c = static_cast<char>(ch);
  } else if (ch == 0x00 || ch == 0xFF) {
    c = ' ';  // the blanks
  } else if (ch == 0xB3 || ch == 0xBA) {
    c = '|';
  } else if (ch == 0xC4 || ch == 0xCD) {
    c = '-';
  } else if (ch >= 0xB4 && ch <= 0xDA) {
    c = '+';  // corners, tees and crossings
  } else if ((ch >= 0xB0 && ch <= 0xB2) || (ch >= 0xDB && ch <= 0xDF) || ch == 0xFE) {
    c = '#';  // shades and blocks
  } else {
    c = '?';
  }
  out.push_back(c);
}

TerminalPresenter::TerminalPresenter(TerminalCapabilities caps) : caps_(std::move(caps)) {}

std::string TerminalPresenter::redraw(const TextScreen& screen) {
  // Default colours first, so that the cleared terminal outside the array has them.
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  sgr_ = "\x1b[0m";
  col_ = 1;
  row_ = 1;
  look_ = CursorLook::Unknown;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) put_cell(out, col, row, screen.at(col, row));
  }
  put_cursor(out, screen);
  shown_ = screen;
  known_ = true;
  return out;
}

std::string TerminalPresenter::update(const TextScreen& screen) {
  if (!known_) return redraw(screen);
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const Cell cell = screen.at(col, row);
      if (cell != shown_.at(col, row)) put_cell(out, col, row, cell);
    }
  }
  put_cursor(out, screen);
  shown_ = screen;
  return out;
}

void TerminalPresenter::move_to(std::string& out, int col, int row) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, col);
  out += 'H';
  col_ = col;
  row_ = row;
}

void TerminalPresenter::put_cell(std::string& out, int col, int row, Cell cell) {
  if (col != col_ || row != row_) move_to(out, col, row);
  std::string sgr = AttributeSequence(cell.attr, caps_.colours);
  if (sgr != sgr_) {
    out += sgr;
    sgr_ = std::move(sgr);
  }
  if (caps_.colours == TerminalColours::Monochrome && IsInvisibleMono(cell.attr)) {
    out.push_back(' ');
  } else {
    AppendGlyph(out, cell.ch, caps_.utf8);
  }
  // With autowrap off the cursor stays on the last column; terminals differ in how they
  // treat the next character there, so the next cell always gets a move.
  col_ = col < kScreenColumns ? col + 1 : 0;
}

TerminalPresenter::CursorLook TerminalPresenter::look_of(const TextScreen& screen) const {
  const CursorShape shape = screen.cursor_shape;
  if (IsHiddenCursor(shape)) return CursorLook::Hidden;
  if (shape == DefaultCursorShape(screen.mode)) return CursorLook::Default;
  // A cursor that starts in the upper half of the character cell (or wraps round from the
  // bottom to the top) is shown as a block, the rest as an underline.
  const int cell_height = screen.mode == kModeMonoText ? 14 : 8;
  if (shape.start > shape.end || shape.start <= cell_height / 2) return CursorLook::Block;
  return CursorLook::Underline;
}

void TerminalPresenter::put_cursor(std::string& out, const TextScreen& screen) {
  const int col = std::clamp(screen.cursor_col, 1, kScreenColumns);
  const int row = std::clamp(screen.cursor_row, 1, kScreenRows);
  if (col != col_ || row != row_) move_to(out, col, row);
  const CursorLook look = look_of(screen);
  if (look == look_) return;
  switch (look) {
    case CursorLook::Hidden:
      out += caps_.hide_cursor;
      break;
    case CursorLook::Default:
      out += caps_.default_cursor_style;
      out += caps_.show_cursor;
      break;
    case CursorLook::Block:
      out += caps_.show_cursor;
      out += caps_.block_cursor_style;
      break;
    case CursorLook::Underline:
      out += caps_.show_cursor;
      out += caps_.underline_cursor_style;
      break;
    case CursorLook::Unknown:
      break;
  }
  look_ = look;
}

}  // namespace mv
