#pragma once

#include <signal.h>

#include <cstddef>
#include <string_view>

namespace mv::terminal {

inline constexpr int kInFd = 0;   // standard input: the keyboard
inline constexpr int kOutFd = 1;  // standard output: the screen

// The process-wide terminal state that the signal handlers share: the line settings to take
// and to give back, the bytes that restore the terminal's modes, the break and redraw flags
// and the self-pipe that wakes a wait. One terminal host at a time owns it.
class TerminalState {
 public:
  // Claims the state for this process; false when another terminal host holds it.
  static bool Claim();
  static void Release();

  // Reads the terminal's line settings and derives the installer's: single keys, no echo,
  // Ctrl-S and Ctrl-Q as keys, Enter as 13, Ctrl-C and Ctrl-Z keep their signals.
  static void PrepareLineSettings();
  // The bytes that give the terminal its modes back (written by a signal handler as they
  // stand, so prepared in advance). Longer texts are cut to what fits.
  static void PrepareRestore(std::string_view restore);

  // Installs the handlers that give the terminal back on the way out. Until
  // `break_handling`, SIGINT ends the run like SIGTERM; after it, SIGINT sets the break flag.
  static void InstallHandlers(bool break_handling);
  // Puts back the handlers found before the first InstallHandlers.
  static void RestorePreviousHandlers();

  // Puts the terminal into the installer's modes (line settings, autowrap off). Async-signal-safe.
  static void Take();
  // Gives the terminal its modes back, once. Async-signal-safe.
  static void GiveBack();
  // The terminal is gone (end of input, I/O error): gives it back and ends as for a hang-up.
  [[noreturn]] static void HangUp();

  static bool BreakPending();
  static bool TakeBreak();
  // Tests and clears the redraw flag (resized, or continued after a stop).
  static bool TakeRedraw();
  // The descriptor a wait polls to wake when a handler has set a flag; -1 when none.
  static int WakeFd();
  static void DrainWake();
};

// Writes all of `length` bytes, through interruptions and partial writes. Async-signal-safe.
bool WriteAll(int fd, const char* data, std::size_t length);

// Holds back the signals whose handlers write to the terminal while a frame goes out, so that
// no escape sequence is cut in two.
class OutputSignalBlock {
 public:
  OutputSignalBlock();
  ~OutputSignalBlock();
  OutputSignalBlock(const OutputSignalBlock&) = delete;
  OutputSignalBlock& operator=(const OutputSignalBlock&) = delete;

 private:
  sigset_t old_;
};

}  // namespace mv::terminal
