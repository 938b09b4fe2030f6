#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

#include "platform/ending_signals.h"

namespace mv::terminal {

namespace {

constexpr char kAutowrapOff[] = "\x1b[?7l";
constexpr char kAutowrapOn[] = "\x1b[?7h";

// How long an ending signal leaves the last frame and the give-back to the output thread.
constexpr int kEndHandOverMs = 500;
// How long a handler waits for a frame being written before it writes itself.
constexpr int kHandlerWriteWaitMs = 1000;

// Shared with the signal handlers, which use only async-signal-safe calls on data prepared
// in advance and lock-free atomics.
volatile sig_atomic_t g_break = 0;  // Ctrl-C arrived (read by the main thread)
std::atomic<int> g_redraw{0};       // resized, or continued after a stop (the output thread)
std::atomic<int> g_taken{0};        // the terminal is in the installer's modes
std::atomic<int> g_ending{0};       // the signal that is ending the run
std::atomic<bool> g_output_thread{false};
// The thread (kernel thread id) that writes to the terminal now; 0 when none.
std::atomic<pid_t> g_writer{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

// Self-pipes: a handler writes a byte so that a wait wakes up.
int g_wake_read = -1;  // the key waits of the main thread
int g_wake_write = -1;
int g_output_wake_read = -1;  // the output thread
int g_output_wake_write = -1;

bool g_have_termios = false;
termios g_saved_termios{};
termios g_raw_termios{};

// SGR 0, the default cursor style and visibility, autowrap on.
char g_restore[512];
std::size_t g_restore_length = 0;

std::atomic<bool> g_claimed{false};

// The signals that a fault raises in the thread that caused it; every thread takes these.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// The signals whose default action ends the process and that end the run.
constexpr const auto& kEndSignals = kEndingSignals;

struct sigaction g_previous_actions[NSIG];
bool g_previous_known[NSIG] = {};
bool g_previous_saved = false;
std::terminate_handler g_previous_terminate = nullptr;

pid_t ThisThread() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

void SleepOneMillisecond() {
  timespec step{0, 1000 * 1000};
  nanosleep(&step, nullptr);
}

// Takes the terminal's output for this thread. False when this thread holds it already (a
// handler that interrupted its own thread's writer, which cannot go on meanwhile) or when
// `wait_ms` passed first (then the caller writes all the same: the other writer is stuck).
// A negative wait waits as long as it takes. Async-signal-safe.
bool AcquireWriter(int wait_ms) {
  const pid_t self = ThisThread();
  if (g_writer.load() == self) return false;
  for (int waited = 0;; ++waited) {
    pid_t expected = 0;
    if (g_writer.compare_exchange_strong(expected, self)) return true;
    if (wait_ms >= 0 && waited >= wait_ms) return false;
    SleepOneMillisecond();
  }
}

void ReleaseWriter(bool taken) {
  if (taken) g_writer.store(0);
}

void SetTermios(const termios& settings) {
  while (tcsetattr(kInFd, TCSANOW, &settings) < 0 && errno == EINTR) {
  }
}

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

void AddAsyncSignals(sigset_t* set) {
  for (int sig : {SIGINT, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(set, sig);
  for (int sig : kEndSignals) sigaddset(set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(set, sig);
}

void SetAction(int sig, void (*handler)(int), int flags, bool block_async = false) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (block_async) AddAsyncSignals(&action.sa_mask);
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
  if (g_output_thread.load() && g_writer.load() != ThisThread()) {
    int none = 0;
    if (g_ending.compare_exchange_strong(none, sig)) {
      WakePipe(g_output_wake_write);
      // The output thread sends the last frame, gives the terminal back and ends the process.
      for (int waited = 0; waited < kEndHandOverMs; ++waited) SleepOneMillisecond();
    }
  }
  AcquireWriter(kHandlerWriteWaitMs);
  TerminalState::GiveBack();
  _exit(128 + sig);
}

void OnStop(int) {
  const int saved_errno = errno;
  const bool taken = AcquireWriter(kHandlerWriteWaitMs);
  const bool was_taken = g_taken.load() != 0;
  TerminalState::GiveBack();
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
  ReleaseWriter(taken);
  g_redraw = 1;
  Wake();
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  // Stopped from outside (SIGSTOP) with the terminal still ours: someone else may have used it.
  if (g_taken.load() != 0) {
    const bool taken = AcquireWriter(kHandlerWriteWaitMs);
    TerminalState::Take();
    ReleaseWriter(taken);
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
  AcquireWriter(kHandlerWriteWaitMs);
  TerminalState::GiveBack();
  SetAction(sig, SIG_DFL, 0);
  raise(sig);  // taken with the default action once this handler returns (or at once)
}

void OnTerminate() {
  AcquireWriter(kHandlerWriteWaitMs);
  TerminalState::GiveBack();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void SaveAction(int sig) {
  if (sig <= 0 || sig >= NSIG || g_previous_known[sig]) return;
  g_previous_known[sig] = sigaction(sig, nullptr, &g_previous_actions[sig]) == 0;
}

}  // namespace

bool WriteAll(int fd, const char* data, std::size_t length) {
  int stalls = 0;
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      stalls = 0;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && stalls < 100) {
      // Someone made the terminal non-blocking: wait until it takes more.
      ++stalls;
      pollfd pfd{fd, POLLOUT, 0};
      poll(&pfd, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

bool TerminalState::Claim() {
  if (g_claimed.exchange(true)) return false;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_wake_read = pipe_fds[0];
    g_wake_write = pipe_fds[1];
  }
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_output_wake_read = pipe_fds[0];
    g_output_wake_write = pipe_fds[1];
  }
  g_break = 0;
  g_redraw = 0;
  g_ending = 0;
  return true;
}

void TerminalState::Release() {
  for (int* fd : {&g_wake_read, &g_wake_write, &g_output_wake_read, &g_output_wake_write}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  g_claimed = false;
}

void TerminalState::PrepareLineSettings() {
  g_have_termios = tcgetattr(kInFd, &g_saved_termios) == 0;
  if (!g_have_termios) return;
  g_raw_termios = g_saved_termios;
  // Without the kernel throwing away typed-ahead keys or output not yet sent on Ctrl-C
  // (which would leave the terminal showing something else than what was drawn).
  g_raw_termios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  g_raw_termios.c_lflag |= ISIG | NOFLSH;
  g_raw_termios.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  g_raw_termios.c_cc[VMIN] = 1;
  g_raw_termios.c_cc[VTIME] = 0;
}

void TerminalState::PrepareRestore(std::string_view restore) {
  std::string_view text =
      restore.size() < sizeof g_restore ? restore : std::string_view(kAutowrapOn);
  std::memcpy(g_restore, text.data(), text.size());
  g_restore_length = text.size();
}

void TerminalState::InstallHandlers(bool break_handling) {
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

void TerminalState::RestorePreviousHandlers() {
  if (!g_previous_saved) return;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_previous_known[sig]) sigaction(sig, &g_previous_actions[sig], nullptr);
    g_previous_known[sig] = false;
  }
  std::set_terminate(g_previous_terminate);
  g_previous_saved = false;
}

void TerminalState::Take() {
  if (g_have_termios) SetTermios(g_raw_termios);
  WriteAll(kOutFd, kAutowrapOff, sizeof kAutowrapOff - 1);
  g_taken = 1;
}

void TerminalState::GiveBack() {
  if (g_taken.exchange(0) == 0) return;
  WriteAll(kOutFd, g_restore, g_restore_length);
  if (g_have_termios) SetTermios(g_saved_termios);
}

void TerminalState::HangUp() {
  AcquireWriter(kHandlerWriteWaitMs);
  GiveBack();
  _exit(128 + SIGHUP);
}

bool TerminalState::BreakPending() {
  return g_break != 0;
}

bool TerminalState::TakeBreak() {
  const bool was = g_break != 0;
  g_break = 0;
  return was;
}

bool TerminalState::TakeRedraw() {
  return g_redraw.exchange(0) != 0;
}

int TerminalState::WakeFd() {
  return g_wake_read;
}

void TerminalState::DrainWake() {
  DrainPipe(g_wake_read);
}

int TerminalState::OutputWakeFd() {
  return g_output_wake_read;
}

void TerminalState::DrainOutputWake() {
  DrainPipe(g_output_wake_read);
}

void TerminalState::WakeOutput() {
  WakePipe(g_output_wake_write);
}

void TerminalState::SetOutputThread(bool running) {
  g_output_thread = running;
}

int TerminalState::EndingSignal() {
  return g_ending.load();
}

void TerminalState::EndBySignal(int signal_number) {
  GiveBack();
  _exit(128 + signal_number);
}

void TerminalState::BlockSignalsOfMainThread(sigset_t* old) {
  sigset_t set;
  sigfillset(&set);
  for (int sig : kFaultSignals) sigdelset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, old);
}

TerminalWriteLock::TerminalWriteLock() {
  sigset_t set;
  sigemptyset(&set);
  AddAsyncSignals(&set);
  pthread_sigmask(SIG_BLOCK, &set, &old_mask_);
  taken_ = AcquireWriter(-1);
}

TerminalWriteLock::~TerminalWriteLock() {
  ReleaseWriter(taken_);
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace mv::terminal
