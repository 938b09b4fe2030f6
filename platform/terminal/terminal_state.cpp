#include "platform/terminal/terminal_state.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/terminal/terminal_signals.h"

namespace mv::terminal {

namespace {

// Where the terminal stands: given back (or never taken), in the installer's modes, or
// being given back.
constexpr int kGivenBack = 0;
constexpr int kTaken = 1;
constexpr int kGivingBack = 2;

// Shared with the signal handlers, which use only async-signal-safe calls on data prepared
// in advance and lock-free atomics.
std::atomic<int> g_state{kGivenBack};
// The thread (kernel thread id) that writes to the terminal now; 0 when none.
std::atomic<pid_t> g_writer{0};
std::atomic<bool> g_claimed{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

bool g_have_termios = false;
termios g_saved_termios{};
termios g_raw_termios{};

// SGR 0, the default cursor style and visibility, autowrap on.
char g_restore[512];
std::size_t g_restore_length = 0;

pid_t ThisThread() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

void SleepOneMillisecond() {
  timespec step{0, 1000 * 1000};
  nanosleep(&step, nullptr);
}

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / (1000 * 1000);
}

void SetTermios(const termios& settings) {
  while (tcsetattr(kInFd, TCSANOW, &settings) < 0 && errno == EINTR) {
  }
}

// Writes `length` bytes, giving up when the terminal takes none for `wait_ms` (a slow one
// gets them all, one that stopped reading does not hold the process). One byte per write,
// each once the terminal has room and no other writer is inside a write, so that no write
// blocks. Async-signal-safe.
void WriteWithin(const char* data, std::size_t length, int wait_ms) {
  long long deadline = NowMs() + wait_ms;
  while (length > 0) {
    const long long left = deadline - NowMs();
    pollfd pfd{kOutFd, POLLOUT, 0};
    const int ready = poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (pfd.revents & POLLOUT) == 0) return;
    const ssize_t n = write(kOutFd, data, 1);
    if (n == 1) {
      ++data;
      --length;
      deadline = NowMs() + wait_ms;
    } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return;
    }
  }
}

// Appends the decimal digits of `value` (positive) at `out`; returns the end.
char* AppendNumber(char* out, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 11);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// Gives the terminal back, `extra` bytes after the restore bytes. Async-signal-safe.
void GiveBackWith(const char* extra, std::size_t extra_length) {
  int expected = kTaken;
  if (!g_state.compare_exchange_strong(expected, kGivingBack)) {
    // Another give-back is under way (another thread, or the code this handler interrupted):
    // it has put the line settings back; wait for its bytes, but not for ever (at most as
    // long as a terminal that stopped reading holds it).
    const long long deadline = NowMs() + kGiveBackWaitMs + 100;
    while (g_state.load() == kGivingBack && NowMs() < deadline) SleepOneMillisecond();
    return;
  }
  if (g_have_termios) SetTermios(g_saved_termios);
  char bytes[sizeof g_restore + 32];
  std::memcpy(bytes, g_restore, g_restore_length);
  if (extra_length > 0) std::memcpy(bytes + g_restore_length, extra, extra_length);
  WriteWithin(bytes, g_restore_length + extra_length, kGiveBackWaitMs);
  g_state.store(kGivenBack);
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

bool AcquireTerminalWriter(int wait_ms) {
  const pid_t self = ThisThread();
  if (g_writer.load() == self) return false;
  for (int waited = 0;; ++waited) {
    pid_t expected = 0;
    if (g_writer.compare_exchange_strong(expected, self)) return true;
    if (wait_ms >= 0 && waited >= wait_ms) return false;
    SleepOneMillisecond();
  }
}

void ReleaseTerminalWriter(bool taken) {
  if (taken) g_writer.store(0);
}

bool ThisThreadWrites() {
  return g_writer.load() == ThisThread();
}

bool TerminalState::Claim() {
  return !g_claimed.exchange(true);
}

void TerminalState::Release() {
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

void TerminalState::Take() {
  if (g_have_termios) SetTermios(g_raw_termios);
  WriteAll(kOutFd, kAutowrapOff, sizeof kAutowrapOff - 1);
  g_state = kTaken;
}

bool TerminalState::Taken() {
  return g_state.load() == kTaken;
}

void TerminalState::GiveBack() {
  GiveBackWith(nullptr, 0);
}

void TerminalState::GiveBackBelowScreen() {
  // The terminal's own size, which may be more than the screen's 25 rows.
  winsize size{};
  int rows = 0;
  if (ioctl(kOutFd, TIOCGWINSZ, &size) == 0) rows = size.ws_row;
  char move[32];
  char* end = move;
  if (rows > 0) {
    *end++ = '\x1b';
    *end++ = '[';
    end = AppendNumber(end, rows);
    *end++ = ';';
    *end++ = '1';
    *end++ = 'H';
  } else {
    *end++ = '\r';
  }
  *end++ = '\n';  // with the line settings given back, as the terminal's own new line
  GiveBackWith(move, static_cast<std::size_t>(end - move));
}

bool TerminalState::GivingBack() {
  return g_state.load() == kGivingBack;
}

void TerminalState::HangUp() {
  AcquireTerminalWriter(kWriterWaitMs);
  GiveBack();
  _exit(128 + SIGHUP);
}

void TerminalState::EndBySignal(int signal_number) {
  GiveBack();
  _exit(128 + signal_number);
}

TerminalWriteLock::TerminalWriteLock() {
  sigset_t set;
  sigemptyset(&set);
  TerminalSignals::AddHandledAsynchronously(&set);
  pthread_sigmask(SIG_BLOCK, &set, &old_mask_);
  taken_ = AcquireTerminalWriter(-1);
}

TerminalWriteLock::~TerminalWriteLock() {
  ReleaseTerminalWriter(taken_);
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace mv::terminal
