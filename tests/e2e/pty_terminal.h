#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/vterm_screen.h"

namespace mv::e2e {

using Milliseconds = std::chrono::milliseconds;
inline constexpr Milliseconds kDefaultTimeout{5000};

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
  const VtermScreen& screen() const { return screen_; }
  int columns() const { return screen_.columns(); }
  int rows() const { return screen_.rows(); }
  TermCell cell(int col, int row) const { return screen_.cell(col, row); }
  // The characters of a row as UTF-8, erased cells as blanks; `length` cells from `col`.
  std::string row_text(int row) const { return screen_.row_text(row); }
  std::string text_at(int col, int row, int length) const {
    return screen_.text_at(col, row, length);
  }
  // Where `text` first occurs on the screen (row by row).
  std::optional<TermPosition> find_text(std::string_view text) const {
    return screen_.find_text(text);
  }
  TermPosition cursor() const { return screen_.cursor(); }
  bool cursor_visible() const { return screen_.cursor_visible(); }
  // Whether the program ever switched the emulator to its alternate screen.
  bool alternate_screen_used() const { return screen_.alternate_screen_used(); }
  // Lines that scrolled off the top of the screen so far.
  int lines_scrolled_off() const { return screen_.lines_scrolled_off(); }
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
  std::string read_temp(const char* name) const;

  PtyOptions options_;
  std::string program_;
  std::string dir_;
  int master_fd_ = -1;
  int slave_fd_ = -1;  // held so the terminal stays readable after the program ends
  pid_t shell_pid_ = -1;
  pid_t program_pid_ = -1;
  bool shell_reaped_ = false;
  int shell_wait_status_ = 0;

  VtermScreen screen_;
  std::string output_;
};

}  // namespace mv::e2e
