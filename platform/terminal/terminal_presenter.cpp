#include "platform/terminal/terminal_presenter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace mv {
namespace {

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey) ->
// ANSI colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kLookUnknown = -1;

constexpr char kResetAttributes[] = "\x1b[0m";
constexpr char kResetScrollRegion[] = "\x1b[r";

// On a monochrome display black on black shows nothing, whatever the intensity and blink bits.
bool IsInvisibleMono(uint8_t attr) {
  return (attr & 0x77) == 0;
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// Where the bytes of a frame go: a string, or a count of them when only the cost matters.
struct StringSink {
  std::string& text;
  void add(std::string_view bytes) { text.append(bytes); }
};
struct CountSink {
  std::size_t bytes = 0;
  void add(std::string_view more) { bytes += more.size(); }
};

// Writes a number of at most four digits (rows, columns and line counts are far below that).
char* PutDecimal(char* p, int n) {
  n = std::clamp(n, 0, 9999);
  char digits[4];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) *p++ = digits[--count];
  return p;
}

// CSI a ; b <final>, or CSI a <final> when b is 0.
std::string_view ControlSequence(char (&buffer)[16], int a, int b, char final) {
  char* p = buffer;
  *p++ = '\x1b';
  *p++ = '[';
  p = PutDecimal(p, a);
  if (b != 0) {
    *p++ = ';';
    p = PutDecimal(p, b);
  }
  *p++ = final;
  return std::string_view(buffer, static_cast<std::size_t>(p - buffer));
}

int DigitCount(int n) {
  return n >= 10 ? 2 : 1;
}

// The shortest sequence that takes the cursor from (from_col, from_row) (0: not known) to
// (col, row): CUP, with the column left out where it is 1 and both on the home cell, or CUF
// forward on the same row (one column: no count).
std::string_view MoveSequence(char (&buffer)[16], int from_col, int from_row, int col, int row) {
  std::string_view cup;
  if (row == 1 && col == 1) {
    cup = "\x1b[H";
  } else {
    cup = ControlSequence(buffer, row, col == 1 ? 0 : col, 'H');
  }
  if (from_row != row || from_col == 0 || col <= from_col) return cup;
  const int forward = col - from_col;
  const std::size_t cuf_size = forward == 1 ? 3 : 3 + static_cast<std::size_t>(DigitCount(forward));
  if (cuf_size >= cup.size()) return cup;
  if (forward == 1) return "\x1b[C";
  return ControlSequence(buffer, forward, 0, 'C');
}

int MoveCost(int from_col, int from_row, int col, int row) {
  char buffer[16];
  return static_cast<int>(MoveSequence(buffer, from_col, from_row, col, row).size());
}

// ECH: CSI n X.
std::string_view EraseSequence(char (&buffer)[16], int count) {
  return ControlSequence(buffer, count, 0, 'X');
}

int EraseCost(int count) {
  return 3 + DigitCount(count);
}

// The flags of SGR as bits of LookParts::flags, in the order they are sent.
constexpr int kFlagCodes[4] = {1, 4, 5, 7};

// A hash of a row's cells, eight bytes at a time.
uint64_t RowHash(const Cell* cells) {
  static_assert(sizeof(Cell) == 2 && kScreenColumns % 4 == 0);
  uint64_t hash = 0x9E3779B97F4A7C15ull;
  for (int col = 0; col < kScreenColumns; col += 4) {
    uint64_t word;
    std::memcpy(&word, cells + col, sizeof word);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 29;
  }
  return hash;
}

// How many cells of two rows differ.
int DifferingCells(const Cell* a, const Cell* b) {
  int count = 0;
  for (int col = 0; col < kScreenColumns; ++col) count += a[col] != b[col] ? 1 : 0;
  return count;
}

bool SameRow(const Cell* a, const Cell* b) {
  return std::equal(a, a + kScreenColumns, b);
}

bool HasDefaultAttribute(const Cell* row) {
  return std::any_of(row, row + kScreenColumns,
                     [](const Cell& cell) { return cell.attr == kDefaultAttribute; });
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
  if (colours == TerminalColours::kMonochrome) {
    // As the monochrome adapter shows it: reverse video only for the colour part 0x70,
    // underline for foreground 1, intensity and blink from their bits, normal video for all
    // the rest (so a white-on-blue screen is normal, a box on it in 0x70 reverse).
    if (!IsInvisibleMono(attr)) {
      const bool reverse = (attr & 0x77) == 0x70;
      if (fg & 0x08) add(1);
      if ((fg & 0x07) == 1) add(4);
      if (blink) add(5);
      if (reverse) add(7);
    }
  } else {
    const bool bright = (fg & 0x08) != 0;
    const int base = kAnsiColour[fg & 0x07];
    if (bright && colours == TerminalColours::kEight) add(1);
    if (blink) add(5);
    add(bright && colours == TerminalColours::kSixteen ? 90 + base : 30 + base);
    add(40 + kAnsiColour[bg]);
  }
  return "\x1b[0" + params + "m";
}

TerminalPresenter::TerminalPresenter(TerminalCapabilities caps)
    : caps_(std::move(caps)), glyphs_(caps_) {
  // Attributes that the terminal shows alike share one look, so that looks compare as numbers.
  for (int attr = 0; attr < 256; ++attr) {
    sgr_[attr] = AttributeSequence(static_cast<uint8_t>(attr), caps_.colours);
    look_[attr] = attr;
    for (int earlier = 0; earlier < attr; ++earlier) {
      if (sgr_[earlier] == sgr_[attr]) {
        look_[attr] = look_[earlier];
        break;
      }
    }
    if (sgr_[attr] == kResetAttributes && default_look_ == kLooks - 1) default_look_ = look_[attr];
  }
  for (int attr = 0; attr < 256; ++attr) {
    // "ESC [ 0 ; p ; ... m": the parameters after the reset.
    LookParts& parts = parts_[look_[attr]];
    const std::string& sgr = sgr_[attr];
    int n = 0;
    for (std::size_t i = 4; i < sgr.size(); ++i) {
      const char c = sgr[i];
      if (c >= '0' && c <= '9') {
        n = n * 10 + (c - '0');
        continue;
      }
      for (int bit = 0; bit < 4; ++bit) {
        if (n == kFlagCodes[bit]) parts.flags |= static_cast<uint8_t>(1 << bit);
      }
      if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) parts.fg = static_cast<uint8_t>(n);
      if (n >= 40 && n <= 47) parts.bg = static_cast<uint8_t>(n);
      n = 0;
    }
  }
  for (int attr = 0; attr < 256; ++attr) {
    const int look = look_[attr];
    const LookParts& parts = parts_[look];
    const bool plain_colours = parts.flags == 0 && parts.fg != 0 && parts.bg != 0;
    erasable_[attr] =
        caps_.erase_cells && (look == default_look_ || (caps_.back_colour_erase && plain_colours));
  }
  for (int byte = 0; byte < 256; ++byte) {
    const TerminalGlyph& glyph = glyphs_[static_cast<uint8_t>(byte)];
    blank_[byte] = glyph.size == 1 && glyph.bytes[0] == ' ' && !glyph.alternate;
  }
  const std::string& enter = caps_.enter_acs;
  sgr_leaves_alternate_ =
      enter.size() > 2 && enter.compare(0, 2, "\x1b[") == 0 && enter.back() == 'm';
}

int TerminalPresenter::look_for(uint8_t attr) const {
  return own_colours_ && attr == kDefaultAttribute ? default_look_ : look_[attr];
}

const std::string& TerminalPresenter::sgr_for(uint8_t attr) const {
  static const std::string kReset = kResetAttributes;
  return own_colours_ && attr == kDefaultAttribute ? kReset : sgr_[attr];
}

bool TerminalPresenter::erasable(Cell cell) const {
  const bool own = own_colours_ && cell.attr == kDefaultAttribute;
  if (!(own ? caps_.erase_cells : erasable_[cell.attr])) return false;
  return blank_[cell.ch] ||
         (caps_.colours == TerminalColours::kMonochrome && IsInvisibleMono(cell.attr));
}

std::string TerminalPresenter::bracketed(std::string frame) const {
  if (frame.empty() || caps_.begin_update.empty()) return frame;
  return caps_.begin_update + frame + caps_.end_update;
}

TerminalPresenter::RowHashes TerminalPresenter::HashesOf(const TextScreen& screen) {
  RowHashes hashes{};
  for (int row = 1; row <= kScreenRows; ++row) hashes[row] = RowHash(&screen.at(1, row));
  return hashes;
}

std::string TerminalPresenter::redraw(const TextScreen& screen) {
  own_colours_ = screen.own_colours();
  // Default colours first, so that the cleared terminal outside the array has them.
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  out.reserve(8192);
  Sent sent;
  sent.look = default_look_;
  sent.col = 1;
  sent.row = 1;
  if (glyphs_.uses_alternate()) {
    // The alternate set made ready, and the normal one in use.
    out += caps_.enable_acs;
    out += caps_.exit_acs;
  }
  StringSink sink{out};
  for (int row = 1; row <= kScreenRows; ++row) {
    put_row(sink, sent, row, &screen.at(1, row), nullptr);
  }
  end_frame(out, sent);
  put_cursor(out, sent, screen);
  shown_ = screen;
  shown_hash_ = HashesOf(screen);
  sent_ = sent;
  known_ = true;
  return bracketed(std::move(out));
}

std::string TerminalPresenter::update(const TextScreen& screen) {
  if (!known_) return redraw(screen);
  own_colours_ = screen.own_colours();
  const RowHashes want = HashesOf(screen);
  Sent plain_sent = sent_;
  RowCosts plain_costs{};
  std::string frame = put_frame(screen, std::nullopt, plain_sent, &plain_costs);
  Sent sent = plain_sent;
  if (const std::optional<RowShift> shift = find_shift(screen, want, plain_costs)) {
    Sent shifted_sent = sent_;
    std::string shifted = put_frame(screen, shift, shifted_sent, nullptr);
    if (shifted.size() < frame.size()) {
      frame = std::move(shifted);
      sent = shifted_sent;
    }
  }
  shown_ = screen;
  shown_hash_ = want;
  sent_ = sent;
  return bracketed(std::move(frame));
}

std::string TerminalPresenter::put_frame(const TextScreen& screen,
                                         const std::optional<RowShift>& shift, Sent& sent,
                                         RowCosts* costs) const {
  std::string out;
  out.reserve(4096);
  if (shift) put_shift(out, sent, *shift);
  StringSink sink{out};
  // Where 0x07 changed between the terminal's own colours and grey on black, its cells are
  // sent again even where they stayed.
  const bool own_colours_changed = screen.own_colours() != shown_.own_colours();
  for (int row = 1; row <= kScreenRows; ++row) {
    const Cell* have = &shown_.at(1, row);
    if (shift && row >= shift->top && row <= shift->bottom) {
      const int from = row + shift->lines;  // the row whose content the terminal moved here
      const bool moved = shift->lines > 0 ? from <= shift->bottom : from >= shift->top;
      have = moved ? &shown_.at(1, from) : nullptr;
    }
    const Cell* want = &screen.at(1, row);
    if (own_colours_changed && have != nullptr &&
        (HasDefaultAttribute(want) || HasDefaultAttribute(have))) {
      have = nullptr;
    }
    const std::size_t before = out.size();
    if (have == nullptr || !SameRow(want, have)) put_row(sink, sent, row, want, have);
    if (costs != nullptr) (*costs)[row] = static_cast<int>(out.size() - before);
  }
  end_frame(out, sent);
  put_cursor(out, sent, screen);
  return out;
}

void TerminalPresenter::put_shift(std::string& out, Sent& sent, const RowShift& shift) const {
  // Rows scrolled in are erased in the colours in force: the defaults, so that a terminal
  // wider than the screen keeps its blank columns blank.
  if (sent.look != default_look_) {
    out += kResetAttributes;
    sent.look = default_look_;
    if (sgr_leaves_alternate_) sent.alternate = false;
  }
  char buffer[16];
  out += ControlSequence(buffer, shift.top, shift.bottom, 'r');
  // Setting the region takes the cursor home on many terminals, not on all.
  sent.col = 0;
  sent.row = 0;
  StringSink sink{out};
  if (shift.lines > 0) {
    if (caps_.index_lines) {
      out += ControlSequence(buffer, shift.lines, 0, 'S');
    } else {
      move_to(sink, sent, 1, shift.bottom);
      for (int i = 0; i < shift.lines; ++i) out += caps_.index;
    }
  } else {
    if (caps_.reverse_index_lines) {
      out += ControlSequence(buffer, -shift.lines, 0, 'T');
    } else {
      move_to(sink, sent, 1, shift.top);
      for (int i = 0; i < -shift.lines; ++i) out += caps_.reverse_index;
    }
  }
  // Setting the region (and resetting it) takes the cursor home on many terminals, and an
  // index may have gone to the start of the line: its place is not known.
  out += kResetScrollRegion;
  sent.col = 0;
  sent.row = 0;
}

int TerminalPresenter::shift_overhead(const RowShift& shift) const {
  int cost = static_cast<int>(sizeof kResetAttributes - 1 + sizeof kResetScrollRegion - 1) + 4 +
             DigitCount(shift.top) + DigitCount(shift.bottom);
  const int lines = shift.lines > 0 ? shift.lines : -shift.lines;
  if (shift.lines > 0 ? caps_.index_lines : caps_.reverse_index_lines) {
    cost += 3 + DigitCount(lines);
  } else {
    const std::string& one = shift.lines > 0 ? caps_.index : caps_.reverse_index;
    cost += MoveCost(0, 0, 1, shift.lines > 0 ? shift.bottom : shift.top) +
            lines * static_cast<int>(one.size());
  }
  return cost;
}

std::optional<RowShift> TerminalPresenter::shift_for(const TextScreen& screen) {
  if (!known_) return std::nullopt;
  own_colours_ = screen.own_colours();
  Sent scratch = sent_;
  RowCosts plain{};
  put_frame(screen, std::nullopt, scratch, &plain);
  return find_shift(screen, HashesOf(screen), plain);
}

class TerminalPresenter::ShiftCosts final : public BandCosts {
 public:
  ShiftCosts(const TerminalPresenter& presenter, const TextScreen& screen)
      : presenter_(presenter), screen_(screen) {}
  int moved(int row, int from) const override {
    return presenter_.row_cost(row, want(row), have(from));
  }
  int fresh(int row) const override { return presenter_.row_cost(row, want(row), nullptr); }
  int overhead(const RowShift& shift) const override { return presenter_.shift_overhead(shift); }
  bool same(int row, int from) const override { return SameRow(want(row), have(from)); }
  int differing(int row, int from) const override {
    return DifferingCells(want(row), have(from));
  }

 private:
  const Cell* want(int row) const { return &screen_.at(1, row); }
  const Cell* have(int row) const { return &presenter_.shown_.at(1, row); }

  const TerminalPresenter& presenter_;
  const TextScreen& screen_;
};

std::optional<RowShift> TerminalPresenter::find_shift(const TextScreen& screen,
                                                      const RowHashes& want_hash,
                                                      const RowCosts& plain) const {
  // Rows of 0x07 cells that change their colours with the screen's flag are not moved.
  if (!known_ || !caps_.scroll_region || screen.own_colours() != shown_.own_colours()) {
    return std::nullopt;
  }
  BandRows rows;
  rows.want = want_hash;
  rows.have = shown_hash_;
  rows.plain = plain;
  rows.can_up = caps_.index_lines || !caps_.index.empty();
  rows.can_down = caps_.reverse_index_lines || !caps_.reverse_index.empty();
  return FindBandShift(rows, ShiftCosts(*this, screen));
}

int TerminalPresenter::row_cost(int row, const Cell* want, const Cell* have) const {
  CountSink count;
  Sent sent;
  // The colours in force are taken to be those of the row's first change: a frame sets them
  // once for rows that share them.
  for (int col = 1; col <= kScreenColumns; ++col) {
    if (have == nullptr || want[col - 1] != have[col - 1]) {
      sent.look = look_for(want[col - 1].attr);
      break;
    }
  }
  put_row(count, sent, row, want, have);
  return static_cast<int>(count.bytes);
}

template <class Out>
void TerminalPresenter::put_row(Out& out, Sent& sent, int row, const Cell* want,
                                const Cell* have) const {
  auto differs = [&](int col) { return have == nullptr || want[col - 1] != have[col - 1]; };
  for (int col = 1; col <= kScreenColumns; ++col) {
    if (!differs(col)) continue;
    const Cell cell = want[col - 1];
    if (erasable(cell)) {
      // The run of blanks of this look from here, up to its last cell that differs, and the
      // first change after that.
      const int look = look_for(cell.attr);
      int last = col;
      for (int k = col + 1; k <= kScreenColumns; ++k) {
        if (!erasable(want[k - 1]) || look_for(want[k - 1].attr) != look) break;
        if (differs(k)) last = k;
      }
      int next = 0;
      for (int k = last + 1; k <= kScreenColumns && next == 0; ++k) {
        if (differs(k)) next = k;
      }
      const int count = last - col + 1;
      if (erase_pays(col, row, count, next)) {
        reach(out, sent, col, row, want, have);
        put_look(out, sent, cell.attr);
        char buffer[16];
        out.add(EraseSequence(buffer, count));
        col = last;  // the cursor stays at the run's first cell
        continue;
      }
    }
    reach(out, sent, col, row, want, have);
    put_cell(out, sent, col, row, cell);
  }
}

bool TerminalPresenter::erase_pays(int col, int row, int count, int next) const {
  if (count <= EraseCost(count)) return false;
  const int last = col + count - 1;
  // Written, the cursor ends behind the run (not known past the last column); erased, it
  // stays at its start.
  int written = count;
  int erased = EraseCost(count);
  if (next != 0) {
    if (next != last + 1) written += MoveCost(last < kScreenColumns ? last + 1 : 0, row, next, row);
    erased += MoveCost(col, row, next, row);
  }
  return erased < written;
}

template <class Out>
void TerminalPresenter::reach(Out& out, Sent& sent, int col, int row, const Cell* want,
                              const Cell* have) const {
  if (sent.col == col && sent.row == row) return;
  // Unchanged cells between the cursor and this one are sent again when that is shorter
  // than a cursor move.
  if (have != nullptr && sent.row == row && sent.col != 0 && sent.col < col &&
      col - sent.col < MoveCost(sent.col, sent.row, col, row)) {
    CountSink gap;
    Sent trial = sent;
    for (int between = sent.col; between < col; ++between) {
      put_cell(gap, trial, between, row, want[between - 1]);
    }
    put_cell(gap, trial, col, row, want[col - 1]);
    CountSink jump;
    Sent direct = sent;
    put_cell(jump, direct, col, row, want[col - 1]);
    if (gap.bytes < jump.bytes) {
      for (int between = sent.col; between < col; ++between) {
        put_cell(out, sent, between, row, want[between - 1]);
      }
      return;
    }
  }
  move_to(out, sent, col, row);
}

template <class Out>
void TerminalPresenter::move_to(Out& out, Sent& sent, int col, int row) const {
  char buffer[16];
  out.add(MoveSequence(buffer, sent.col, sent.row, col, row));
  sent.col = col;
  sent.row = row;
}

template <class Out>
void TerminalPresenter::put_look(Out& out, Sent& sent, uint8_t attr) const {
  const int look = look_for(attr);
  if (look == sent.look) return;
  const std::string& full = sgr_for(attr);
  if (sent.look != kLookUnknown) {
    // Only what differs, where nothing has to be switched off or back to a default colour.
    const LookParts& from = parts_[sent.look];
    const LookParts& to = parts_[look];
    if ((from.flags & ~to.flags) == 0 && (from.fg == 0 || to.fg != 0) &&
        (from.bg == 0 || to.bg != 0)) {
      char buffer[32];
      char* p = buffer;
      *p++ = '\x1b';
      *p++ = '[';
      auto add = [&](int n) {
        if (p != buffer + 2) *p++ = ';';
        p = PutDecimal(p, n);
      };
      for (int bit = 0; bit < 4; ++bit) {
        if ((to.flags & ~from.flags) & (1 << bit)) add(kFlagCodes[bit]);
      }
      if (to.fg != from.fg) add(to.fg);
      if (to.bg != from.bg) add(to.bg);
      *p++ = 'm';
      const auto size = static_cast<std::size_t>(p - buffer);
      if (size > 3 && size < full.size()) {
        out.add(std::string_view(buffer, size));
        sent.look = look;
        return;
      }
    }
  }
  out.add(full);
  sent.look = look;
  if (sgr_leaves_alternate_) sent.alternate = false;
}

template <class Out>
void TerminalPresenter::put_cell(Out& out, Sent& sent, int col, int row, Cell cell) const {
  if (col != sent.col || row != sent.row) move_to(out, sent, col, row);
  put_look(out, sent, cell.attr);
  static const TerminalGlyph kBlank = [] {
    TerminalGlyph blank;
    blank.bytes[0] = ' ';
    blank.size = 1;
    return blank;
  }();
  const TerminalGlyph& glyph =
      caps_.colours == TerminalColours::kMonochrome && IsInvisibleMono(cell.attr) ? kBlank
                                                                                 : glyphs_[cell.ch];
  if (glyph.alternate != sent.alternate) {
    out.add(glyph.alternate ? caps_.enter_acs : caps_.exit_acs);
    sent.alternate = glyph.alternate;
  }
  out.add(std::string_view(glyph.bytes.data(), glyph.size));
  // With autowrap off the cursor stays on the last column; terminals differ in how they
  // treat the next character there, so the next cell always gets a move.
  sent.col = col < kScreenColumns ? col + 1 : 0;
}

void TerminalPresenter::end_frame(std::string& out, Sent& sent) const {
  if (sent.alternate) {
    out += caps_.exit_acs;
    sent.alternate = false;
  }
}

TerminalPresenter::CursorLook TerminalPresenter::look_of(const TextScreen& screen) const {
  const CursorShape shape = screen.cursor_shape();
  if (IsHiddenCursor(shape)) return CursorLook::kHidden;
  if (shape == DefaultCursorShape(screen.mode())) return CursorLook::kDefault;
  // A cursor that starts in the upper half of the character cell (or wraps round from the
  // bottom to the top) is shown as a block, the rest as an underline.
  const int cell_height = screen.mode() == kModeMonoText ? 14 : 8;
  if (shape.start > shape.end || shape.start <= cell_height / 2) return CursorLook::kBlock;
  return CursorLook::kUnderline;
}

void TerminalPresenter::put_cursor(std::string& out, Sent& sent, const TextScreen& screen) const {
  const int col = std::clamp(screen.cursor_col(), 1, kScreenColumns);
  const int row = std::clamp(screen.cursor_row(), 1, kScreenRows);
  StringSink sink{out};
  if (col != sent.col || row != sent.row) move_to(sink, sent, col, row);
  const CursorLook look = look_of(screen);
  if (look == sent.cursor) return;
  switch (look) {
    case CursorLook::kHidden:
      out += caps_.hide_cursor;
      break;
    case CursorLook::kDefault:
      out += caps_.default_cursor_style;
      out += caps_.show_cursor;
      break;
    case CursorLook::kBlock:
      out += caps_.show_cursor;
      out += caps_.block_cursor_style;
      break;
    case CursorLook::kUnderline:
      out += caps_.show_cursor;
      out += caps_.underline_cursor_style;
      break;
    case CursorLook::kUnknown:
      break;
  }
  sent.cursor = look;
}

}  // namespace mv
