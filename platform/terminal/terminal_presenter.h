#pragma once

#include <cstdint>
#include <string>

#include "platform/text_screen.h"

namespace mv {

enum class TerminalColours { Monochrome, Eight, Sixteen };

// What the terminal can show, as its terminfo entry and the locale tell.
struct TerminalCapabilities {
  bool utf8 = true;  // glyphs go out as UTF-8; else as ASCII stand-ins
  TerminalColours colours = TerminalColours::Sixteen;
  std::string hide_cursor;  // civis; empty when the terminal cannot hide its cursor
  std::string show_cursor;  // cnorm
  // Cursor styles (DECSCUSR 0, 2 and 4, or the terminal's Ss with those); all empty when the
  // terminal does not know them.
  std::string default_cursor_style;
  std::string block_cursor_style;
  std::string underline_cursor_style;
};

// The SGR sequence that selects a PC attribute on the terminal (always a complete setting,
// starting from the terminal's defaults).
std::string AttributeSequence(uint8_t attr, TerminalColours colours);

// Appends the bytes that show a code page 437 byte: its glyph in UTF-8, or an ASCII
// stand-in (+ - | for lines, # for blocks, ? for anything else). Never a control byte.
void AppendGlyph(std::string& out, uint8_t ch, bool utf8);

// Turns the screen array into what the terminal must be sent to show it. It keeps its own copy
// of what the terminal shows, so that only cells that differ go out; cursor moves are CUP,
// colours SGR. The last cell of a row leaves the terminal cursor where it is (autowrap is off).
class TerminalPresenter {
 public:
  explicit TerminalPresenter(TerminalCapabilities caps);

  const TerminalCapabilities& capabilities() const { return caps_; }

  // The bytes that bring the terminal to `screen`: the cells that differ from what it shows,
  // then the cursor's position, visibility and shape. Everything, after a clear, when what the
  // terminal shows is not known.
  std::string update(const TextScreen& screen);

  // The bytes that clear the terminal and draw all of `screen`.
  std::string redraw(const TextScreen& screen);

  // What the terminal shows is no longer known (cleared, resized, used by another program in
  // between): the next update is a full redraw.
  void invalidate() { known_ = false; }
  bool known() const { return known_; }

 private:
  enum class CursorLook { Unknown, Hidden, Default, Block, Underline };

  void put_cell(std::string& out, int col, int row, Cell cell);
  void put_cursor(std::string& out, const TextScreen& screen);
  void move_to(std::string& out, int col, int row);
  CursorLook look_of(const TextScreen& screen) const;

  TerminalCapabilities caps_;
  bool known_ = false;
  TextScreen shown_;
  std::string sgr_;  // the attribute sequence in force, empty when not known
  int col_ = 0;      // where the terminal cursor is; 0 when not known
  int row_ = 0;
  CursorLook look_ = CursorLook::Unknown;
};

}  // namespace mv
