#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mv {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// Video modes the installer knows by number.
inline constexpr uint8_t kModeColourText = 3;  // 80 x 25 colour text
inline constexpr uint8_t kModeBwText = 2;      // 80 x 25 black-and-white text
inline constexpr uint8_t kModeMonoText = 7;    // 80 x 25 monochrome text

// The attribute a mode set clears the screen to.
inline constexpr uint8_t kDefaultAttribute = 0x07;

// A rectangle of screen cells, 1-based and inclusive.
struct Rect {
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenRows;
  constexpr int width() const { return right - left + 1; }
  constexpr int height() const { return bottom - top + 1; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr Rect kWholeScreen{1, 1, kScreenColumns, kScreenRows};

// One character cell: a code page 437 byte and a PC attribute byte
// (background bits 4-6, foreground bits 0-3, bit 7 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kDefaultAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The cursor's first and last scan line. Both 0 (or bit 5 of the start line) hides it.
struct CursorShape {
  uint8_t start = 6;
  uint8_t end = 7;
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// The shape a mode set leaves the cursor in.
CursorShape DefaultCursorShape(uint8_t mode);
bool IsHiddenCursor(CursorShape shape);
bool IsTextMode(uint8_t mode);

class TextScreen;

// Told of every change of the screen it watches, right after the change (on the thread
// that made it).
class ScreenWatcher {
 public:
  virtual void screen_changed(const TextScreen& screen) = 0;

 protected:
  ~ScreenWatcher() = default;
};

// The 80 x 25 text screen: everything drawn goes here first; the terminal only shows it.
// Positions are 1-based (column, row).
//
// Every change goes through the members below: each clips to the screen, and each that
// changes what the screen holds (its cells, the cursor, the mode) moves the generation on
// and tells the watcher. A host so learns of every change without being told by the
// drawing code. Reads change nothing. A copy has the same contents and generation, and no
// watcher.
class TextScreen {
 public:
  using Cells = std::array<Cell, kScreenColumns * kScreenRows>;

  TextScreen() = default;
  TextScreen(const TextScreen& other);
  // Takes the other's contents as one change of this screen (its generation moves on from
  // its own, its watcher stays).
  TextScreen& operator=(const TextScreen& other);
  // The same contents (the generation and the watcher are not compared).
  friend bool operator==(const TextScreen& a, const TextScreen& b);

  // --- reading
  // The cell at a position on the screen (1 <= col <= 80, 1 <= row <= 25).
  const Cell& at(int col, int row) const { return state_.cells[Index(col, row)]; }
  const Cells& cells() const { return state_.cells; }
  int cursor_col() const { return state_.cursor_col; }
  int cursor_row() const { return state_.cursor_row; }
  CursorShape cursor_shape() const { return state_.cursor_shape; }
  uint8_t mode() const { return state_.mode; }
  // More than 25 rows (8 x 8 font); always false on the host.
  bool more_rows() const { return state_.more_rows; }
  // Cells in kDefaultAttribute show in the terminal's own default colours instead of light
  // grey on black: set by a mode set (and at start-up), cleared when the toolkit draws a
  // window, so that the screen before the first window and after the restore is in the
  // user's colours while the windows' shadows stay grey on black.
  bool own_colours() const { return state_.own_colours; }
  // Moves on with every change; equal generations of one screen mean equal contents.
  uint64_t generation() const { return generation_; }
  // The characters of one row between two columns, as raw bytes (for tests and diagnostics).
  std::string row_text(int row, int from_col = 1, int to_col = kScreenColumns) const;

  // --- changing; a position or a rectangle off the screen, or the part of one that is,
  // --- changes nothing
  // One cell; with `within`, only inside that rectangle too.
  void put(int col, int row, Cell cell, Rect within = kWholeScreen);
  // One character; the cell keeps its attribute.
  void put_char(int col, int row, uint8_t ch);
  // A run of code page 437 bytes in one attribute, from a position to the right; with
  // `within`, only inside that rectangle too.
  void put_text(int col, int row, std::string_view cp437, uint8_t attr, Rect within = kWholeScreen);
  // A run of cells, from a position to the right.
  void put_cells(int col, int row, std::span<const Cell> run);
  // Fills the rectangle with one cell value.
  void fill(Rect area, Cell cell);
  // Gives the cells of the rectangle one attribute; their characters stay.
  void set_attributes(Rect area, uint8_t attr);
  // Scrolls the rectangle up by one row; the new bottom row is `blank`.
  void scroll_up(Rect area, Cell blank);
  // A line end of text output confined to `area`: the cursor goes to the area's first
  // column on the next row; on the area's last row (or below it) the area scrolls up
  // instead, the new row `blank`, and the cursor stays on that row.
  void line_end(Rect area, Cell blank);
  // The cursor's position, kept as given even off the screen (it is shown at the nearest
  // cell).
  void set_cursor(int col, int row);
  void set_cursor_shape(CursorShape shape);
  // A mode set: the screen cleared to blanks in attribute 0x07, the cursor in the top left
  // corner in the mode's default shape. Counts as a change even when it leaves all as it was.
  void set_mode(uint8_t mode, bool more_rows);
  void set_own_colours(bool own);

  // The watcher told of this screen's changes; none with nullptr.
  void set_watcher(ScreenWatcher* watcher) { watcher_ = watcher; }

  // While one lives, the watcher is not told of changes (the generation still moves on);
  // when the outermost one ends, the watcher is told once, if anything changed. Drawing that
  // belongs together (a window, a view, a line) so reaches a host, and the terminal, whole.
  // A Batch only holds notices back until its end: none is lost. Made on the stack.
  class Batch {
   public:
    explicit Batch(TextScreen& screen);
    // Tells the watcher; what the watcher throws passes on, unless the batch ends in the
    // unwinding of another exception.
    ~Batch() noexcept(false);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    TextScreen& screen_;
    int exceptions_;  // uncaught when it began
  };

 private:
  static constexpr std::size_t Index(int col, int row) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + (col - 1));
  }
  Cell& cell(int col, int row) { return state_.cells[Index(col, row)]; }
  // Writes one cell (on the screen); true when it differed.
  bool write(int col, int row, Cell value);
  void changed();

  // What the screen holds: what a copy takes and a comparison compares.
  struct State {
    Cells cells{};
    int cursor_col = 1;
    int cursor_row = 1;
    CursorShape cursor_shape{};
    uint8_t mode = kModeColourText;
    bool more_rows = false;
    bool own_colours = false;
    friend bool operator==(const State&, const State&) = default;
  };
  State state_;
  uint64_t generation_ = 0;
  ScreenWatcher* watcher_ = nullptr;
  int batches_ = 0;    // Batch objects alive
  bool held_ = false;  // a change made while one is alive, not told yet
};

}  // namespace mv
