#pragma once

#include <vterm_keycodes.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace mv::e2e {

// The terminal's 16 colours in ANSI order (not the PC order: ANSI 1 is red, 4 is blue).
namespace ansi {
inline constexpr int kBlack = 0;
inline constexpr int kRed = 1;
inline constexpr int kGreen = 2;
inline constexpr int kYellow = 3;  // brown on most palettes
inline constexpr int kBlue = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kCyan = 6;
inline constexpr int kWhite = 7;   // light grey
inline constexpr int kBright = 8;  // added to a colour for its bright form
inline constexpr int kBrightRed = kBright + kRed;
inline constexpr int kBrightYellow = kBright + kYellow;
inline constexpr int kBrightWhite = kBright + kWhite;
}  // namespace ansi

// A character as UTF-8.
std::string Utf8(char32_t ch);

// A colour as the emulator holds it: the terminal's default, an index into its
// palette (0-255), or a direct RGB value.
struct TermColour {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  int index = 0;
  uint8_t red = 0, green = 0, blue = 0;

  bool is_default() const { return kind == Kind::kDefault; }
  bool is_index(int palette_index) const { return kind == Kind::kIndexed && index == palette_index; }
  // The palette index, kDefaultColour or kDirectColour.
  int palette_index() const;
  std::string describe() const;
};

// Palette indexes of a Look that are no index.
inline constexpr int kDefaultColour = -1;  // the terminal's default colour
inline constexpr int kDirectColour = -2;   // a direct RGB value

// How a cell looks, its character aside: colours as palette indexes and the attributes.
struct Look {
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool blink = false;
  friend bool operator==(const Look&, const Look&) = default;
  std::string describe() const;
};

// One cell of the emulator's screen.
struct TermCell {
  char32_t ch = U' ';  // an erased cell reads as a blank
  TermColour fg;
  TermColour bg;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool blink = false;
  Look look() const;
  std::string utf8() const;
  std::string describe() const;
};

struct TermPosition {
  int col = 1;
  int row = 1;
  friend bool operator==(const TermPosition&, const TermPosition&) = default;
};

// A terminal emulator (libvterm) in memory, in UTF-8: bytes go in, the screen, the cursor and
// what the terminal answers (reports, the bytes of keys pressed) come out. Positions are
// 1-based (column, row); a position off the screen reads as an erased cell.
class VtermScreen {
 public:
  VtermScreen(int columns, int rows);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);
  // Presses a key as the terminal encodes it in its current modes (application cursor keys
  // and so on); the bytes join the answers.
  void press(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  // What the terminal has to send back to the program since the last call.
  std::string take_answers();
  bool has_answers() const { return !answers_.empty(); }

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  TermCell cell(int col, int row) const;
  // The characters of a row as UTF-8, erased cells as blanks; `length` cells from `col`.
  std::string row_text(int row) const;
  std::string text_at(int col, int row, int length) const;
  // Where `text` first occurs on the screen (row by row).
  std::optional<TermPosition> find_text(std::string_view text) const;
  TermPosition cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  // Whether the terminal was ever switched to its alternate screen.
  bool alternate_screen_used() const { return alternate_screen_used_; }
  // Lines that scrolled off the top of the screen so far.
  int lines_scrolled_off() const { return lines_scrolled_off_; }

 private:
  std::u32string row_chars(int row) const;

  friend struct VtermCallbacks;

  int columns_;
  int rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string answers_;
  bool cursor_visible_ = true;
  bool alternate_screen_used_ = false;
  int lines_scrolled_off_ = 0;
};

}  // namespace mv::e2e
