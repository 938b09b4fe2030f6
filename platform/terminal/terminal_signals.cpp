#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

namespace mv::terminal {

namespace {

constexpr char kAutowrapOff[] = "\x1b[?7l";
constexpr char kAutowrapOn[] = "\x1b[?7h";

// Shared with the signal handlers, which use only async-signal-safe calls on data prepared
// in advance.
volatile sig_atomic_t g_break = 0;   // Ctrl-C arrived
volatile sig_atomic_t g_redraw = 0;  // resized, or continued after a stop
volatile sig_atomic_t g_taken = 0;   // the terminal is in the installer's modes

int g_wake_read = -1;  // self-pipe: a handler writes a byte so that a wait wakes up
int g_wake_write = -1;

bool g_have_termios = false;
termios g_saved_termios{};
termios g_raw_termios{};

// SGR 0, the default cursor style and visibility, autowrap on.
char g_restore[512];
std::size_t g_restore_length = 0;

std::atomic<bool> g_claimed{false};

constexpr int kHandledSignals[] = {SIGINT,   SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT,
                                   SIGWINCH, SIGSEGV, SIGBUS, SIGFPE,  SIGILL,  SIGABRT};
struct sigaction g_previous_actions[std::size(kHandledSignals)];
bool g_previous_saved = false;
std::terminate_handler g_previous_terminate = nullptr;

void SetTermios(const termios& settings) {
  while (tcsetattr(kInFd, TCSANOW, &settings) < 0 && errno == EINTR) {
  }
}

void Wake() {
  if (g_wake_write < 0) return;
  const char byte = 0;
  const ssize_t ignored = write(g_wake_write, &byte, 1);  // a full pipe is awake already
  (void)ignored;
}

void SetAction(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

void OnBreak(int) {
  const int saved_errno = errno;
  g_break = 1;
  Wake();
  errno = saved_errno;
}

// SIGTERM, SIGHUP, SIGQUIT (and SIGINT before the break handling is installed): end at once.
void OnEnd(int sig) {
  TerminalState::GiveBack();
  _exit(128 + sig);
}

void OnStop(int) {
  const int saved_errno = errno;
  const bool was_taken = g_taken != 0;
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
  g_redraw = 1;
  Wake();
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  // Stopped from outside (SIGSTOP) with the terminal still ours: someone else may have used it.
  if (g_taken) TerminalState::Take();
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
  TerminalState::GiveBack();
  SetAction(sig, SIG_DFL, 0);
  raise(sig);  // taken with the default action once this handler returns (or at once)
}

void OnTerminate() {
  TerminalState::GiveBack();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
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
  g_break = 0;
  g_redraw = 0;
  return true;
}

void TerminalState::Release() {
  if (g_wake_read >= 0) close(g_wake_read);
  if (g_wake_write >= 0) close(g_wake_write);
  g_wake_read = -1;
  g_wake_write = -1;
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
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
      sigaction(kHandledSignals[i], nullptr, &g_previous_actions[i]);
    }
    g_previous_terminate = std::set_terminate(OnTerminate);
    g_previous_saved = true;
  }
  SetAction(SIGINT, break_handling ? OnBreak : OnEnd, SA_RESTART);
  SetAction(SIGTERM, OnEnd, 0);
  SetAction(SIGHUP, OnEnd, 0);
  SetAction(SIGQUIT, OnEnd, 0);
  SetAction(SIGTSTP, OnStop, SA_RESTART);
  SetAction(SIGCONT, OnContinue, SA_RESTART);
  SetAction(SIGWINCH, OnResize, SA_RESTART);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    SetAction(sig, OnCrash, SA_RESETHAND);
  }
}

void TerminalState::RestorePreviousHandlers() {
  if (!g_previous_saved) return;
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
    sigaction(kHandledSignals[i], &g_previous_actions[i], nullptr);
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
  if (!g_taken) return;
  g_taken = 0;
  WriteAll(kOutFd, g_restore, g_restore_length);
  if (g_have_termios) SetTermios(g_saved_termios);
}

void TerminalState::HangUp() {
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
  const bool was = g_redraw != 0;
  g_redraw = 0;
  return was;
}

int TerminalState::WakeFd() {
  return g_wake_read;
}

void TerminalState::DrainWake() {
  if (g_wake_read < 0) return;
  char buffer[64];
  while (read(g_wake_read, buffer, sizeof buffer) > 0) {
  }
}

OutputSignalBlock::OutputSignalBlock() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  sigprocmask(SIG_BLOCK, &set, &old_);
}

OutputSignalBlock::~OutputSignalBlock() {
  sigprocmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace mv::terminal
