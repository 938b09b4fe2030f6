#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

#include "platform/terminal/terminal_state.h"

#include "platform/ending_signals.h"

namespace mv::terminal {

namespace {

// How long an ending signal leaves the last frame and the give-back to the output thread.
constexpr int kEndHandOverMs = 500;

// Shared with the signal handlers, which use only async-signal-safe calls on data prepared
// in advance and lock-free atomics.
volatile sig_atomic_t g_break = 0;  // Ctrl-C arrived (read by the main thread)
std::atomic<int> g_redraw{0};       // resized, or continued after a stop (the output thread)
std::atomic<int> g_ending{0};       // the signal that is ending the run
std::atomic<bool> g_output_thread{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Self-pipes: a handler writes a byte so that a wait wakes up.
int g_wake_read = -1;  // the key waits of the main thread
int g_wake_write = -1;
int g_output_wake_read = -1;  // the output thread
int g_output_wake_write = -1;

// The signals that a fault raises in the thread that caused it; every thread takes these.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// The signals whose default action ends the process and that end the run.
constexpr const auto& kEndSignals = kEndingSignals;

struct sigaction g_previous_actions[NSIG];
bool g_previous_known[NSIG] = {};
bool g_previous_saved = false;
std::terminate_handler g_previous_terminate = nullptr;

void WakePipe(int fd) {
  if (fd < 0) return;
  const char byte = 0;
  const ssize_t ignored = write(fd, &byte, 1);  // a full pipe is awake already
  (void)ignored;
}

void DrainPipe(int fd) {
  if (fd < 0) return;
  char buffer[64];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
}

void Wake() {
  WakePipe(g_wake_write);
  WakePipe(g_output_wake_write);
}

void SleepOneMillisecond() {
  timespec step{0, 1000 * 1000};
  nanosleep(&step, nullptr);
}

void SetAction(int sig, void (*handler)(int), int flags, bool block_async = false) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (block_async) TerminalSignals::AddHandledAsynchronously(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

void OnBreak(int) {
  const int saved_errno = errno;
  g_break = 1;
  Wake();
  errno = saved_errno;
}

// SIGTERM, SIGHUP, SIGQUIT, the other signals that end the run (and SIGINT before the break
// handling is installed): end at once, with what was drawn on the terminal.
void OnEnd(int sig) {
  if (g_output_thread.load() && !ThisThreadWrites()) {
    int none = 0;
    if (g_ending.compare_exchange_strong(none, sig)) {
      WakePipe(g_output_wake_write);
      // The output thread sends the last frame, gives the terminal back and ends the process.
      for (int waited = 0; waited < kEndHandOverMs; ++waited) SleepOneMillisecond();
    }
  }
  AcquireTerminalWriter(kWriterWaitMs);
  TerminalState::GiveBack();
  _exit(128 + sig);
}

void OnStop(int) {
  const int saved_errno = errno;
  const bool taken = AcquireTerminalWriter(kWriterWaitMs);
  const bool was_taken = TerminalState::Taken();
  TerminalState::GiveBackBelowScreen();
  // Stop as the default action would, then come back here when continued.
  struct sigaction stop_default {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop_default, &ours);
  sigset_t stop_set;
  sigemptyset(&stop_set);
  sigaddset(&stop_set, SIGTSTP);
  sigset_t old_mask;
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop_set, &old_mask);  // stopped here until SIGCONT
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (was_taken) TerminalState::Take();
  ReleaseTerminalWriter(taken);
  g_redraw = 1;
  Wake();
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  // Stopped from outside (SIGSTOP) with the terminal still ours: someone else may have used it.
  if (TerminalState::Taken()) {
    const bool taken = AcquireTerminalWriter(kWriterWaitMs);
    TerminalState::Take();
    ReleaseTerminalWriter(taken);
  }
  g_redraw = 1;
  Wake();
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  g_redraw = 1;
  Wake();
  errno = saved_errno;
}

void OnCrash(int sig) {
  AcquireTerminalWriter(kWriterWaitMs);
  TerminalState::GiveBack();
  SetAction(sig, SIG_DFL, 0);
  raise(sig);  // taken with the default action once this handler returns (or at once)
}

void OnTerminate() {
  AcquireTerminalWriter(kWriterWaitMs);
  TerminalState::GiveBack();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void SaveAction(int sig) {
  if (sig <= 0 || sig >= NSIG || g_previous_known[sig]) return;
  g_previous_known[sig] = sigaction(sig, nullptr, &g_previous_actions[sig]) == 0;
}

}  // namespace

bool TerminalSignals::OpenWakePipes() {
  int keys[2];
  if (pipe2(keys, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  int output[2];
  if (pipe2(output, O_NONBLOCK | O_CLOEXEC) != 0) {
    const int error = errno;
    close(keys[0]);
    close(keys[1]);
    errno = error;
    return false;
  }
  g_wake_read = keys[0];
  g_wake_write = keys[1];
  g_output_wake_read = output[0];
  g_output_wake_write = output[1];
  g_break = 0;
  g_redraw = 0;
  g_ending = 0;
  return true;
}

void TerminalSignals::CloseWakePipes() {
  for (int* fd : {&g_wake_read, &g_wake_write, &g_output_wake_read, &g_output_wake_write}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void TerminalSignals::InstallHandlers(bool break_handling) {
  if (!g_previous_saved) {
    for (int sig : {SIGINT, SIGTSTP, SIGCONT, SIGWINCH, SIGXFSZ, SIGPIPE}) SaveAction(sig);
    for (int sig : kEndSignals) SaveAction(sig);
    for (int sig : kFaultSignals) SaveAction(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) SaveAction(sig);
    g_previous_terminate = std::set_terminate(OnTerminate);
    g_previous_saved = true;
  }
  // No SA_RESTART: a system call that blocks (an open, a read on slow media) is interrupted.
  SetAction(SIGINT, break_handling ? OnBreak : OnEnd, 0, !break_handling);
  for (int sig : kEndSignals) SetAction(sig, OnEnd, 0, true);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) SetAction(sig, OnEnd, 0, true);
  SetAction(SIGTSTP, OnStop, SA_RESTART);
  SetAction(SIGCONT, OnContinue, SA_RESTART);
  SetAction(SIGWINCH, OnResize, SA_RESTART);
  for (int sig : kFaultSignals) SetAction(sig, OnCrash, SA_RESETHAND, true);
  // A write over the file size limit, or to a pipe nobody reads, fails instead.
  SetAction(SIGXFSZ, SIG_IGN, 0);
  SetAction(SIGPIPE, SIG_IGN, 0);
}

void TerminalSignals::RestorePreviousHandlers() {
  if (!g_previous_saved) return;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_previous_known[sig]) sigaction(sig, &g_previous_actions[sig], nullptr);
    g_previous_known[sig] = false;
  }
  std::set_terminate(g_previous_terminate);
  g_previous_saved = false;
}

bool TerminalSignals::BreakPending() {
  return g_break != 0;
}

bool TerminalSignals::TakeBreak() {
  const bool was = g_break != 0;
  g_break = 0;
  return was;
}

bool TerminalSignals::TakeRedraw() {
  return g_redraw.exchange(0) != 0;
}

int TerminalSignals::WakeFd() {
  return g_wake_read;
}

void TerminalSignals::DrainWake() {
  DrainPipe(g_wake_read);
}

int TerminalSignals::OutputWakeFd() {
  return g_output_wake_read;
}

void TerminalSignals::DrainOutputWake() {
  DrainPipe(g_output_wake_read);
}

void TerminalSignals::WakeOutput() {
  WakePipe(g_output_wake_write);
}

void TerminalSignals::SetOutputThread(bool running) {
  g_output_thread = running;
}

int TerminalSignals::EndingSignal() {
  return g_ending.load();
}

void TerminalSignals::BlockSignalsOfMainThread(sigset_t* old) {
  sigset_t set;
  sigfillset(&set);
  for (int sig : kFaultSignals) sigdelset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, old);
}

void TerminalSignals::AddHandledAsynchronously(sigset_t* set) {
  for (int sig : {SIGINT, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(set, sig);
  for (int sig : kEndSignals) sigaddset(set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(set, sig);
}

}  // namespace mv::terminal
