#pragma once

#include <signal.h>

#include <cstddef>
#include <string_view>

namespace mv::terminal {

inline constexpr int kInFd = 0;   // standard input: the keyboard
inline constexpr int kOutFd = 1;  // standard output: the screen

inline constexpr char kAutowrapOff[] = "\x1b[?7l";
inline constexpr char kAutowrapOn[] = "\x1b[?7h";

// How long a give-back waits for the terminal to take a byte (and a second give-back for
// the first): a terminal that stopped reading does not keep the process from ending.
inline constexpr int kGiveBackWaitMs = 1000;
// How long a handler waits for a frame being written before it writes itself.
inline constexpr int kWriterWaitMs = 1000;

// The terminal as the process holds it: the line settings to take and to give back, the
// bytes that restore its modes, and who writes to it now. One terminal host at a time claims
// it. Everything a signal handler calls here is async-signal-safe and works on data prepared
// in advance.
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

  // Puts the terminal into the installer's modes (line settings, autowrap off). The caller
  // holds the terminal's output (TerminalWriteLock, or AcquireTerminalWriter in a handler).
  static void Take();
  static bool Taken();
  // Gives the terminal its modes back, once: the line settings first (they need no output),
  // then the restore bytes, given up once the terminal has taken none for kGiveBackWaitMs.
  // A give-back while another is under way waits (as long) for that one to finish. The caller
  // holds the terminal's output.
  static void GiveBack();
  // The same, for a stop: the cursor then goes to column 1 of the terminal's last row and a
  // new line begins there, so that what the shell writes stands below the screen.
  static void GiveBackBelowScreen();
  // Whether a give-back has begun (and the terminal is no longer in the installer's modes).
  static bool GivingBack();
  // The terminal is gone (end of input, I/O error): gives it back and ends as for a hang-up.
  [[noreturn]] static void HangUp();
  // Gives the terminal back and ends the process with 128 + `signal_number`.
  [[noreturn]] static void EndBySignal(int signal_number);
};

// Writes all of `length` bytes, through interruptions and partial writes. Async-signal-safe.
bool WriteAll(int fd, const char* data, std::size_t length);

// The terminal's output has one writer at a time, so that no escape sequence is cut in two:
// the output thread while it sends a frame, the main thread while it takes the terminal or
// gives it back, a signal handler while it does so.
//
// Takes the output for this thread. False when this thread holds it already (a handler that
// interrupted its own thread's writer, which cannot go on meanwhile) or when `wait_ms` passed
// first (then the caller writes all the same: the other writer is stuck). A negative wait
// waits as long as it takes. Async-signal-safe.
bool AcquireTerminalWriter(int wait_ms);
// Gives the output up again, if AcquireTerminalWriter took it.
void ReleaseTerminalWriter(bool taken);
// Whether the calling thread holds the output now. Async-signal-safe.
bool ThisThreadWrites();

// The terminal's output for ordinary code (not a handler): it also holds back the main
// thread's signals in the calling thread meanwhile.
class TerminalWriteLock {
 public:
  TerminalWriteLock();
  ~TerminalWriteLock();
  TerminalWriteLock(const TerminalWriteLock&) = delete;
  TerminalWriteLock& operator=(const TerminalWriteLock&) = delete;

 private:
  sigset_t old_mask_;
  bool taken_;
};

}  // namespace mv::terminal
