#pragma once

#include <signal.h>

#include <cstddef>
#include <string_view>

namespace mv::terminal {

inline constexpr int kInFd = 0;   // standard input: the keyboard
inline constexpr int kOutFd = 1;  // standard output: the screen

// The process-wide terminal state that the signal handlers share: the line settings to take
// and to give back, the bytes that restore the terminal's modes, the break and redraw flags,
// the self-pipes that wake a wait, and the hand-over of the run's end to the output thread.
// One terminal host at a time owns it.
//
// Signals are taken by the main thread only (every other thread blocks them). What the
// handlers do:
// - SIGINT: sets the break flag (once the break handling is installed; before, it ends the run
//   like SIGTERM). Without SA_RESTART, so that a system call that blocks is interrupted.
// - SIGTERM, SIGHUP, SIGQUIT and every other signal whose default ends the process (SIGUSR1,
//   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT, SIGIO, SIGXCPU, the real-time
//   signals): end the run with status 128 + the signal. While an output thread runs, it is
//   woken to send the last frame drawn, give the terminal back and end the process; when it
//   has not done so within half a second, the handler gives the terminal back itself.
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP: give the terminal back, then the
//   signal is taken again with its default action.
// - SIGTSTP: gives the terminal back, stops, takes it again when continued and asks for a full
//   redraw; SIGCONT (after a stop from outside) and SIGWINCH ask for a full redraw.
// - SIGXFSZ and SIGPIPE are ignored: the write that meets the limit fails instead.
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

  // Puts the terminal into the installer's modes (line settings, autowrap off). The caller
  // holds the TerminalWriteLock. Async-signal-safe.
  static void Take();
  // Gives the terminal its modes back, once. The caller holds the TerminalWriteLock.
  // Async-signal-safe.
  static void GiveBack();
  // The terminal is gone (end of input, I/O error): gives it back and ends as for a hang-up.
  [[noreturn]] static void HangUp();

  static bool BreakPending();
  static bool TakeBreak();
  // Tests and clears the redraw flag (resized, or continued after a stop).
  static bool TakeRedraw();
  // The descriptor a key wait polls to wake when a handler has set a flag; -1 when none.
  static int WakeFd();
  static void DrainWake();

  // --- The output thread
  // The descriptor the output thread polls: a handler writes to it when a redraw is due or the
  // run is ending; so does WakeOutput().
  static int OutputWakeFd();
  static void DrainOutputWake();
  static void WakeOutput();
  // An output thread runs (or no longer does): an ending signal is left to it.
  static void SetOutputThread(bool running);
  // The signal that is ending the run, 0 while none is.
  static int EndingSignal();
  // Gives the terminal back and ends the process with 128 + `signal_number` (the output
  // thread, holding the TerminalWriteLock, once it has sent the last frame).
  [[noreturn]] static void EndBySignal(int signal_number);
  // Blocks in the calling thread every signal whose handler belongs to the main thread (all
  // but the ones a fault raises in the thread itself); the old mask goes to `old`.
  static void BlockSignalsOfMainThread(sigset_t* old);
};

// Writes all of `length` bytes, through interruptions and partial writes. Async-signal-safe.
bool WriteAll(int fd, const char* data, std::size_t length);

// The terminal's output has one writer at a time, so that no escape sequence is cut in two:
// the output thread while it sends a frame, the main thread while it takes the terminal or
// gives it back, a signal handler while it does so. Taken from ordinary code (not from a
// handler), it also holds back the main thread's signals in the calling thread meanwhile.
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
