#pragma once

#include <signal.h>

namespace mv::terminal {

// The signal handlers of a terminal host, the flags they set (break, redraw, the signal that
// ends the run), the self-pipes that wake a wait, and the hand-over of the run's end to the
// output thread. The terminal itself (line settings, restore bytes, its writer) is
// TerminalState's.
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
// - SIGTSTP: gives the terminal back with the cursor on a new line below the screen, stops,
//   takes it again when continued and asks for a full redraw; SIGCONT (after a stop from
//   outside) and SIGWINCH ask for a full redraw.
// - SIGXFSZ and SIGPIPE are ignored: the write that meets the limit fails instead.
class TerminalSignals {
 public:
  // Opens the self-pipes; false (with errno) when they cannot be had.
  static bool OpenWakePipes();
  static void CloseWakePipes();

  // Installs the handlers that give the terminal back on the way out. Until
  // `break_handling`, SIGINT ends the run like SIGTERM; after it, SIGINT sets the break flag.
  static void InstallHandlers(bool break_handling);
  // Puts back the handlers found before the first InstallHandlers.
  static void RestorePreviousHandlers();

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
  // Blocks in the calling thread every signal whose handler belongs to the main thread (all
  // but the ones a fault raises in the thread itself); the old mask goes to `old`.
  static void BlockSignalsOfMainThread(sigset_t* old);
  // Adds the signals whose handlers run at any moment (not raised by a fault) to `set`.
  static void AddHandledAsynchronously(sigset_t* set);
};

}  // namespace mv::terminal
