#include "platform/terminal/terminal_presenter.h"

#include <algorithm>
#include <cstdlib>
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

// The cost of a cursor move to (col, row): CSI row ; col H.
int MoveCost(int col, int row) {
  return 4 + DigitCount(row) + DigitCount(col);
}

uint64_t RowHash(const TextScreen& screen, int row) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (int col = 1; col <= kScreenColumns; ++col) {
    const Cell cell = screen.at(col, row);
    hash = (hash ^ cell.ch) * 0x100000001B3ull;
    hash = (hash ^ cell.attr) * 0x100000001B3ull;
  }
  return hash;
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
    if (sgr_[attr] == kResetAttributes && default_look_ == 256) default_look_ = look_[attr];
  }
  const std::string& enter = caps_.enter_acs;
  sgr_leaves_alternate_ =
      enter.size() > 2 && enter.compare(0, 2, "\x1b[") == 0 && enter.back() == 'm';
}

std::string TerminalPresenter::bracketed(std::string frame) const {
  if (frame.empty() || caps_.begin_update.empty()) return frame;
  return caps_.begin_update + frame + caps_.end_update;
}

std::string TerminalPresenter::redraw(const TextScreen& screen) {
  // Default colours first, so that the cleared terminal outside the array has them.
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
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
  sent_ = sent;
  known_ = true;
  return bracketed(std::move(out));
}

std::string TerminalPresenter::update(const TextScreen& screen) {
  if (!known_) return redraw(screen);
  Sent plain_sent = sent_;
  std::string frame = put_frame(screen, std::nullopt, plain_sent);
  Sent sent = plain_sent;
  if (const std::optional<RowShift> shift = shift_for(screen)) {
    Sent shifted_sent = sent_;
    std::string shifted = put_frame(screen, shift, shifted_sent);
    if (shifted.size() < frame.size()) {
      frame = std::move(shifted);
      sent = shifted_sent;
    }
  }
  shown_ = screen;
  sent_ = sent;
  return bracketed(std::move(frame));
}

std::string TerminalPresenter::put_frame(const TextScreen& screen,
                                         const std::optional<RowShift>& shift, Sent& sent) const {
  std::string out;
  if (shift) put_shift(out, sent, *shift);
  StringSink sink{out};
  for (int row = 1; row <= kScreenRows; ++row) {
    const Cell* have = &shown_.at(1, row);
    if (shift && row >= shift->top && row <= shift->bottom) {
      const int from = row + shift->lines;  // the row whose content the terminal moved here
      const bool moved = shift->lines > 0 ? from <= shift->bottom : from >= shift->top;
      have = moved ? &shown_.at(1, from) : nullptr;
    }
    put_row(sink, sent, row, &screen.at(1, row), have);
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
    cost += MoveCost(1, shift.lines > 0 ? shift.bottom : shift.top) +
            lines * static_cast<int>(one.size());
  }
  return cost;
}

std::optional<RowShift> TerminalPresenter::shift_for(const TextScreen& screen) const {
  if (!known_ || !caps_.scroll_region) return std::nullopt;
  const bool can_up = caps_.index_lines || !caps_.index.empty();
  const bool can_down = caps_.reverse_index_lines || !caps_.reverse_index.empty();
  if (!can_up && !can_down) return std::nullopt;

  // Rows are compared whole: a scroll region moves whole rows.
  uint64_t want_hash[kScreenRows + 1];
  uint64_t have_hash[kScreenRows + 1];
  int changed = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    want_hash[row] = RowHash(screen, row);
    have_hash[row] = RowHash(shown_, row);
    if (want_hash[row] != have_hash[row]) ++changed;
  }
  if (changed < 2) return std::nullopt;

  // Each changed row that the terminal shows elsewhere votes for that distance.
  int votes[2 * kScreenRows + 1] = {};
  for (int row = 1; row <= kScreenRows; ++row) {
    if (want_hash[row] == have_hash[row]) continue;
    for (int from = 1; from <= kScreenRows; ++from) {
      if (from != row && have_hash[from] == want_hash[row]) ++votes[from - row + kScreenRows];
    }
  }
  // The few distances with the most votes are weighed exactly.
  constexpr int kCandidates = 3;
  int candidates[kCandidates] = {};
  for (int& candidate : candidates) {
    int best = 0;
    for (int i = 0; i <= 2 * kScreenRows; ++i) {
      const int lines = i - kScreenRows;
      if (votes[i] == 0 || (lines > 0 && !can_up) || (lines < 0 && !can_down)) continue;
      if (best == 0 || votes[i] > votes[best + kScreenRows] ||
          (votes[i] == votes[best + kScreenRows] && std::abs(lines) < std::abs(best))) {
        best = lines;
      }
    }
    if (best == 0) break;
    candidate = best;
    votes[best + kScreenRows] = 0;
  }
  if (candidates[0] == 0) return std::nullopt;

  // Per row: the cost of sending it as the terminal shows it now, and as a row scrolled in.
  int plain[kScreenRows + 1];
  int fresh[kScreenRows + 1];
  for (int row = 1; row <= kScreenRows; ++row) {
    const Cell* want = &screen.at(1, row);
    plain[row] = want_hash[row] == have_hash[row] ? 0 : row_cost(row, want, &shown_.at(1, row));
    fresh[row] = row_cost(row, want, nullptr);
  }

  std::optional<RowShift> best;
  int best_gain = 0;
  for (int lines : candidates) {
    if (lines == 0) break;
    const int span = lines > 0 ? lines : -lines;
    // gain_moved[row]: what sending `row` saves when the terminal moved row + lines to it;
    // gain_fresh[row]: what it saves (a loss) when it is scrolled in blank. As prefix sums.
    int moved_sum[kScreenRows + 1] = {};
    int fresh_sum[kScreenRows + 1] = {};
    for (int row = 1; row <= kScreenRows; ++row) {
      const int from = row + lines;
      int gain_moved = 0;
      if (from >= 1 && from <= kScreenRows) {
        gain_moved = plain[row] - (want_hash[row] == have_hash[from]
                                       ? 0
                                       : row_cost(row, &screen.at(1, row), &shown_.at(1, from)));
      }
      moved_sum[row] = moved_sum[row - 1] + gain_moved;
      fresh_sum[row] = fresh_sum[row - 1] + plain[row] - fresh[row];
    }
    auto sum = [](const int* prefix, int first, int last) {
      return prefix[last] - prefix[first - 1];
    };
    for (int top = 1; top <= kScreenRows; ++top) {
      for (int bottom = top + span; bottom <= kScreenRows; ++bottom) {
        const RowShift shift{top, bottom, lines};
        int gain =
            lines > 0
                ? sum(moved_sum, top, bottom - span) + sum(fresh_sum, bottom - span + 1, bottom)
                : sum(moved_sum, top + span, bottom) + sum(fresh_sum, top, top + span - 1);
        gain -= shift_overhead(shift);
        if (gain > best_gain) {
          best_gain = gain;
          best = shift;
        }
      }
    }
  }
  return best;
}

int TerminalPresenter::row_cost(int row, const Cell* want, const Cell* have) const {
  CountSink count;
  Sent sent;
  put_row(count, sent, row, want, have);
  return static_cast<int>(count.bytes);
}

template <class Out>
void TerminalPresenter::put_row(Out& out, Sent& sent, int row, const Cell* want,
                                const Cell* have) const {
  for (int col = 1; col <= kScreenColumns; ++col) {
    if (have != nullptr && want[col - 1] == have[col - 1]) continue;
    // Unchanged cells between the cursor and this one are sent again when that is shorter
    // than a cursor move.
    if (have != nullptr && sent.row == row && sent.col != 0 && sent.col < col &&
        col - sent.col < MoveCost(col, row)) {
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
      }
    }
    put_cell(out, sent, col, row, want[col - 1]);
  }
}

template <class Out>
void TerminalPresenter::move_to(Out& out, Sent& sent, int col, int row) const {
  char buffer[16];
  out.add(ControlSequence(buffer, row, col, 'H'));
  sent.col = col;
  sent.row = row;
}

template <class Out>
void TerminalPresenter::put_cell(Out& out, Sent& sent, int col, int row, Cell cell) const {
  if (col != sent.col || row != sent.row) move_to(out, sent, col, row);
  const int look = look_[cell.attr];
  if (look != sent.look) {
    out.add(sgr_[cell.attr]);
    sent.look = look;
    if (sgr_leaves_alternate_) sent.alternate = false;
  }
  static const TerminalGlyph kBlank = [] {
    TerminalGlyph blank;
    blank.bytes[0] = ' ';
    blank.size = 1;
    return blank;
  }();
  const TerminalGlyph& glyph =
      caps_.colours == TerminalColours::Monochrome && IsInvisibleMono(cell.attr) ? kBlank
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
  const CursorShape shape = screen.cursor_shape;
  if (IsHiddenCursor(shape)) return CursorLook::Hidden;
  if (shape == DefaultCursorShape(screen.mode)) return CursorLook::Default;
  // A cursor that starts in the upper half of the character cell (or wraps round from the
  // bottom to the top) is shown as a block, the rest as an underline.
  const int cell_height = screen.mode == kModeMonoText ? 14 : 8;
  if (shape.start > shape.end || shape.start <= cell_height / 2) return CursorLook::Block;
  return CursorLook::Underline;
}

void TerminalPresenter::put_cursor(std::string& out, Sent& sent, const TextScreen& screen) const {
  const int col = std::clamp(screen.cursor_col, 1, kScreenColumns);
  const int row = std::clamp(screen.cursor_row, 1, kScreenRows);
  StringSink sink{out};
  if (col != sent.col || row != sent.row) move_to(sink, sent, col, row);
  const CursorLook look = look_of(screen);
  if (look == sent.cursor) return;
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
  sent.cursor = look;
}

}  // namespace mv
