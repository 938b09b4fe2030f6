#pragma once

#include <array>
#include <string>

namespace mv {

enum class TerminalColours { kMonochrome, kEight, kSixteen };

// What the terminal can show and do, as its terminfo entry, $TERM and the locale tell.
// The presenter turns the screen array into bytes with nothing but this.
struct TerminalCapabilities {
  bool utf8 = true;  // glyphs go out as UTF-8; else as below
  TerminalColours colours = TerminalColours::kSixteen;
  std::string hide_cursor;  // civis; empty when the terminal cannot hide its cursor
  std::string show_cursor;  // cnorm
  // Cursor styles (DECSCUSR 0, 2 and 4, or the terminal's Ss with those); all empty when the
  // terminal does not know them.
  std::string default_cursor_style;
  std::string block_cursor_style;
  std::string underline_cursor_style;

  // --- Rows moved by the terminal itself
  // A scroll region (csr in its DECSTBM form, CSI top ; bottom r, reset by CSI r). Without
  // one, rows that moved are sent again cell by cell.
  bool scroll_region = false;
  std::string index;                 // ind: one line up, with the cursor on the region's last row
  std::string reverse_index;         // ri: one line down, with the cursor on its first row
  bool index_lines = false;          // indn as CSI n S: n lines up, wherever the cursor is
  bool reverse_index_lines = false;  // rin as CSI n T: n lines down

  // --- Cells erased by the terminal itself
  // ech as CSI n X: n cells from the cursor on are made blank, the cursor stays. They take the
  // terminal's default colours, or with bce (back_colour_erase) the background colour in force.
  bool erase_cells = false;
  bool back_colour_erase = false;

  // --- Glyphs when the locale's character set is not UTF-8
  // The alternate character set: terminfo's acsc (pairs of a VT100 graphics character and
  // what the terminal is sent for it), smacs, rmacs and enacs. acs_pairs is empty when the
  // terminal has none.
  std::string acs_pairs;
  std::string enter_acs;
  std::string exit_acs;
  std::string enable_acs;
  // The locale's own bytes for the glyph of each code page 437 byte; empty where its
  // character set has no such character.
  std::array<std::string, 256> locale_glyphs;

  // --- Synchronized update: each frame between these (DECSET 2026 or terminfo's Sync), so
  // that the terminal shows it whole; both empty when the terminal is not known to have it.
  std::string begin_update;
  std::string end_update;
};

}  // namespace mv
