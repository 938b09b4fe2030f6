#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm_keycodes.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace mv::e2e {

using Milliseconds = std::chrono::milliseconds;
inline constexpr Milliseconds kDefaultTimeout{5000};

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
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int index = 0;
  uint8_t red = 0, green = 0, blue = 0;

  bool is_default() const { return kind == Kind::Default; }
  bool is_index(int palette_index) const { return kind == Kind::Indexed && index == palette_index; }
  std::string describe() const;
};

// One cell of the emulator's screen.
struct TermCell {
  char32_t ch = U' ';  // an erased cell reads as a blank
  TermColour fg;
  TermColour bg;
  bool bold = false;
  bool reverse = false;
  std::string utf8() const;
  std::string describe() const;
};

struct TermPosition {
  int col = 1;
  int row = 1;
  friend bool operator==(const TermPosition&, const TermPosition&) = default;
};

struct PtyOptions {
  int columns = 80;
  int rows = 25;
  std::string term = "xterm-256color";  // empty: TERM unset
  std::string locale = "C.UTF-8";       // LANG and LC_ALL; other LC_* are removed
  // Set on top (NO_COLOR, LINES and COLUMNS are always removed first).
  std::map<std::string, std::string> extra_env;
  std::string working_dir;  // empty: the test's own
  // Standard error into a file (read with stderr_text()) instead of onto the terminal.
  bool capture_stderr = true;
  // Redirections of the program's standard input and output; empty: the terminal.
  std::string stdin_path;
  std::string stdout_path;
  // Limits set for the program alone (not the wrapper), as the shell's ulimit takes them,
  // for example "-n 5" (descriptors) or "-v 10240" (address space in KiB).
  std::vector<std::string> ulimits;
};

// A program run on a pseudo-terminal whose output is fed into a terminal emulator
// (libvterm), so a test sees the screen a user would see. The program runs under
//   /bin/sh -c 'stty -g >before; "$@"; echo $? >status; stty -g >after' sh PROGRAM ARGS
// so that its exit status and the line settings before and after it can be read.
// Positions are 1-based (column, row). Every wait is bounded by its timeout; the
// destructor kills whatever is left of the process group.
class PtyTerminal {
 public:
  PtyTerminal(std::string program, std::vector<std::string> args = {}, PtyOptions options = {});
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Feeds the program's output into the emulator until `done` holds (true) or the
  // timeout passes (false). Returns false at once when the program has ended and its
  // output is drained without `done` becoming true.
  bool wait_until(const std::function<bool()>& done, Milliseconds timeout = kDefaultTimeout);
  // Waits for `text` (UTF-8) to appear on `row`, or anywhere on the screen.
  bool wait_for_text(int row, std::string_view text, Milliseconds timeout = kDefaultTimeout);
  bool wait_for_text(std::string_view text, Milliseconds timeout = kDefaultTimeout);
  // Feeds output until none has come for `quiet` (or `timeout` passes).
  void settle(Milliseconds quiet = Milliseconds(100), Milliseconds timeout = kDefaultTimeout);

  // Types raw bytes on the keyboard.
  void send(std::string_view bytes);
  // Presses a key as the emulator encodes it in its current modes (application
  // cursor keys and so on).
  void press(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);

  // --- the emulator's screen
  int columns() const { return options_.columns; }
  int rows() const { return options_.rows; }
  TermCell cell(int col, int row) const;
  // The characters of a row as UTF-8, erased cells as blanks; `length` cells from `col`.
  std::string row_text(int row) const;
  std::string text_at(int col, int row, int length) const;
  // Where `text` first occurs on the screen (row by row).
  std::optional<TermPosition> find_text(std::string_view text) const;
  TermPosition cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  // Whether the program ever switched the emulator to its alternate screen.
  bool alternate_screen_used() const { return alternate_screen_used_; }
  // Lines that scrolled off the top of the screen so far.
  int lines_scrolled_off() const { return lines_scrolled_off_; }
  // Everything the program wrote to the terminal, as raw bytes.
  const std::string& output() const { return output_; }
  // The last setting (set or reset) of DEC private mode `mode` in the output.
  std::optional<bool> last_private_mode(int mode) const;
  // The whole screen with row numbers, the cursor and the captured standard error,
  // for failure messages.
  std::string describe() const;

  // --- the processes
  // The terminal's line settings as they are now.
  termios line_settings() const;
  pid_t shell_pid() const { return shell_pid_; }
  // The program's process (the shell's child running it); -1 when not found in time.
  pid_t program_pid(Milliseconds timeout = kDefaultTimeout);
  // Sends a signal to the program; false when the program could not be found.
  bool send_signal(int signal_number, Milliseconds timeout = kDefaultTimeout);
  // Waits for the shell to end (feeding output all the while and draining it at the
  // end) and returns the program's exit status; nothing on a timeout or when the shell
  // did not get to write it.
  std::optional<int> wait_exit(Milliseconds timeout = kDefaultTimeout);
  bool shell_ended() const { return shell_reaped_; }
  // `stty -g` before and after the program (empty when not written).
  std::string stty_before() const;
  std::string stty_after() const;
  // What the program wrote to standard error (with capture_stderr).
  std::string stderr_text() const;

 private:
  void start(const std::string& program, const std::vector<std::string>& args);
  // Reads what is there within `wait` and feeds it to the emulator; true if anything came.
  bool pump(Milliseconds wait);
  void feed(const char* bytes, size_t count);
  void write_all(std::string_view bytes);
  void flush_emulator_output();
  void reap(bool block);
  std::u32string row_chars(int row) const;
  std::string read_temp(const char* name) const;

  friend struct EmulatorCallbacks;

  PtyOptions options_;
  std::string program_;
  std::string dir_;
  int master_fd_ = -1;
  int slave_fd_ = -1;  // held so the terminal stays readable after the program ends
  pid_t shell_pid_ = -1;
  pid_t program_pid_ = -1;
  bool shell_reaped_ = false;
  int shell_wait_status_ = 0;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  std::string to_terminal_;  // the emulator's answers, waiting to be written
  bool cursor_visible_ = true;
  bool alternate_screen_used_ = false;
  int lines_scrolled_off_ = 0;
};

}  // namespace mv::e2e
