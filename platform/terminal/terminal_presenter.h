#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/terminal/band_search.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/text_screen.h"

namespace mv {

// The SGR sequence that selects a PC attribute on the terminal (always a complete setting,
// starting from the terminal's defaults).
std::string AttributeSequence(uint8_t attr, TerminalColours colours);

// Turns the screen array into what the terminal must be sent to show it. It keeps its own copy
// of what the terminal shows, so that only cells that differ go out:
// - rows that moved up or down inside a band of rows are moved by the terminal (a scroll
//   region and index / reverse index) when that costs fewer bytes than sending them again;
//   the scroll region is reset at once, so no frame leaves it set;
// - cells are sent in runs, each after the shortest cursor move that reaches it (CUP, its
//   column left out where it is 1, or CUF on the same row); a few unchanged cells between two
//   changes are sent again when that is shorter than the move;
// - colours by the shortest SGR sequence from those in force: only what differs, where
//   nothing has to be switched off, else the complete setting; 0x07 in the terminal's own
//   colours (SGR 0) where the screen says so (TextScreen::own_colours), so that a change of
//   that flag sends the rows that hold 0x07 again;
// - a run of blanks of one colour is erased by the terminal (ECH) when that costs less and
//   the terminal's erase leaves the cells exactly so: the default colours always, other colours
//   where the terminal erases in the background colour (bce) and the colours are nothing but a
//   foreground and a background;
// - glyphs as GlyphTable gives them; a frame that entered the alternate character set leaves
//   it before it ends;
// - each frame between the terminal's synchronized-update brackets, where it has them.
// The last cell of a row leaves the terminal cursor where it is (autowrap is off).
class TerminalPresenter {
 public:
  explicit TerminalPresenter(TerminalCapabilities caps);

  const TerminalCapabilities& capabilities() const { return caps_; }

  // The bytes that bring the terminal to `screen`: the rows moved and the cells that differ
  // from what it shows, then the cursor's position, visibility and shape. Everything, after a
  // clear, when what the terminal shows is not known. Empty when nothing differs.
  std::string update(const TextScreen& screen);

  // The bytes that clear the terminal and draw all of `screen`.
  std::string redraw(const TextScreen& screen);

  // What the terminal shows is no longer known (cleared, resized, used by another program in
  // between): the next update is a full redraw.
  void invalidate() { known_ = false; }
  bool known() const { return known_; }

  // The band of rows the next update would have the terminal move to reach `screen`, if any
  // (for tests and diagnostics).
  std::optional<RowShift> shift_for(const TextScreen& screen);

 private:
  enum class CursorLook { kUnknown, kHidden, kDefault, kBlock, kUnderline };

  // The state the bytes sent so far leave the terminal in: the colours in force (kLookUnknown,
  // or the look of an attribute: attributes of one look have one SGR sequence; kLooks - 1 the
  // defaults where no attribute has them), the character set, where the cursor is and how it
  // looks.
  struct Sent {
    int look = -1;
    bool alternate = false;
    int col = 0;  // 0 when not known
    int row = 0;
    CursorLook cursor = CursorLook::kUnknown;
  };

  // Appends to `out` what brings `row` to `want` when the terminal shows `have` there
  // (nullptr: not known).
  template <class Out>
  void put_row(Out& out, Sent& sent, int row, const Cell* want, const Cell* have) const;
  // Brings the cursor to (col, row) for `want[col - 1]`: by a move, or on a known row by sending
  // the unchanged cells from the cursor on again where that is shorter.
  template <class Out>
  void reach(Out& out, Sent& sent, int col, int row, const Cell* want, const Cell* have) const;
  template <class Out>
  void put_cell(Out& out, Sent& sent, int col, int row, Cell cell) const;
  template <class Out>
  void put_look(Out& out, Sent& sent, uint8_t attr) const;
  template <class Out>
  void move_to(Out& out, Sent& sent, int col, int row) const;
  // Whether the run of `count` changed cells at `col` (blanks of one look) costs less erased than
  // written, with the move to the next change at `next` (0: none) after it.
  bool erase_pays(int col, int row, int count, int next) const;
  // The cell shows as a blank that ECH can make.
  bool erasable(Cell cell) const;
  // The look and the complete SGR sequence of an attribute in the frame being built.
  int look_for(uint8_t attr) const;
  const std::string& sgr_for(uint8_t attr) const;
  // Estimated bytes for one row on its own, from a cursor that is not known and the colours of
  // its first change.
  int row_cost(int row, const Cell* want, const Cell* have) const;

  using RowHashes = std::array<uint64_t, kScreenRows + 1>;  // by row, from 1
  using RowCosts = std::array<int, kScreenRows + 1>;
  static RowHashes HashesOf(const TextScreen& screen);

  // The frame that brings the terminal to `screen`, with `shift` done first; the bytes each
  // row took into `costs` where asked.
  std::string put_frame(const TextScreen& screen, const std::optional<RowShift>& shift, Sent& sent,
                        RowCosts* costs) const;
  // The band worth moving, given the rows' hashes and their costs in the frame without one.
  std::optional<RowShift> find_shift(const TextScreen& screen, const RowHashes& want,
                                     const RowCosts& plain) const;
  // The band search's byte counts, from this presenter's frames.
  class ShiftCosts;
  std::string bracketed(std::string frame) const;
  void put_shift(std::string& out, Sent& sent, const RowShift& shift) const;
  void put_cursor(std::string& out, Sent& sent, const TextScreen& screen) const;
  void end_frame(std::string& out, Sent& sent) const;
  CursorLook look_of(const TextScreen& screen) const;
  int shift_overhead(const RowShift& shift) const;

  // What a look sets, from its SGR sequence: flags (bold, underline, blink, reverse as bits 0-3)
  // and the colours' SGR numbers (0: the terminal's default).
  struct LookParts {
    uint8_t flags = 0;
    uint8_t fg = 0;
    uint8_t bg = 0;
  };
  static constexpr int kLooks = 257;

  TerminalCapabilities caps_;
  GlyphTable glyphs_;
  std::array<std::string, 256> sgr_;  // the SGR sequence of each attribute
  std::array<int, 256> look_{};       // the look of each attribute
  std::array<LookParts, kLooks> parts_{};
  int default_look_ = kLooks - 1;      // the look SGR 0 leaves
  std::array<bool, 256> erasable_{};   // blanks of the attribute may be erased (ECH)
  std::array<bool, 256> blank_{};      // the glyph of the byte is a blank in the normal set
  bool sgr_leaves_alternate_ = false;  // smacs is an SGR (font) setting that SGR 0 undoes
  bool own_colours_ = false;  // the flag of the screen whose frame is being built
  bool known_ = false;
  TextScreen shown_;
  RowHashes shown_hash_{};
  Sent sent_;
};

}  // namespace mv
