#include "platform/terminal/terminal_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/serial_ports.h"
#include "platform/terminal/terminal_presenter.h"

namespace mv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInFd = STDIN_FILENO;
constexpr int kOutFd = STDOUT_FILENO;

// While the screen keeps changing without a wait, it goes out at most this often.
constexpr auto kFlushInterval = std::chrono::milliseconds(50);
// How long a lone Esc (or the start of a key sequence) waits for the rest of a sequence.
constexpr auto kSequenceWait = std::chrono::milliseconds(25);

constexpr char kAutowrapOff[] = "\x1b[?7l";
constexpr char kAutowrapOn[] = "\x1b[?7h";

// ---------------------------------------------------------------------------------------------
// Terminal state shared with the signal handlers. The handlers use only async-signal-safe calls
// on data prepared in advance.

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

constexpr int kHandledSignals[] = {SIGINT,   SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT,
                                   SIGWINCH, SIGSEGV, SIGBUS, SIGFPE,  SIGILL,  SIGABRT};
struct sigaction g_previous_actions[std::size(kHandledSignals)];
bool g_previous_saved = false;
std::terminate_handler g_previous_terminate = nullptr;

// Writes all of `length` bytes, through interruptions and partial writes. Async-signal-safe.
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

void SetTermios(const termios& settings) {
  while (tcsetattr(kInFd, TCSANOW, &settings) < 0 && errno == EINTR) {
  }
}

// Puts the terminal into the installer's modes: single keys, autowrap off. Async-signal-safe.
void TakeTerminal() {
  if (g_have_termios) SetTermios(g_raw_termios);
  WriteAll(kOutFd, kAutowrapOff, sizeof kAutowrapOff - 1);
  g_taken = 1;
}

// Gives the terminal back its modes, once. Async-signal-safe.
void GiveBackTerminal() {
  if (!g_taken) return;
  g_taken = 0;
  WriteAll(kOutFd, g_restore, g_restore_length);
  if (g_have_termios) SetTermios(g_saved_termios);
}

void Wake() {
  if (g_wake_write < 0) return;
  const char byte = 0;
  const ssize_t ignored = write(g_wake_write, &byte, 1);  // a full pipe is awake already
  (void)ignored;
}

void DrainWake() {
  if (g_wake_read < 0) return;
  char buffer[64];
  while (read(g_wake_read, buffer, sizeof buffer) > 0) {
  }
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
  GiveBackTerminal();
  _exit(128 + sig);
}

void OnStop(int) {
  const int saved_errno = errno;
  const bool was_taken = g_taken != 0;
  GiveBackTerminal();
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
  if (was_taken) TakeTerminal();
  g_redraw = 1;
  Wake();
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  // Stopped from outside (SIGSTOP) with the terminal still ours: someone else may have used it.
  if (g_taken) TakeTerminal();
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
  GiveBackTerminal();
  SetAction(sig, SIG_DFL, 0);
  raise(sig);  // taken with the default action once this handler returns (or at once)
}

void OnTerminate() {
  GiveBackTerminal();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

// Everything that gives the terminal back on the way out. SIGINT ends the run like SIGTERM until
// the break handling is installed.
void InstallTerminalHandlers(bool break_handling) {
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

void RestorePreviousHandlers() {
  if (!g_previous_saved) return;
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
    sigaction(kHandledSignals[i], &g_previous_actions[i], nullptr);
  }
  std::set_terminate(g_previous_terminate);
  g_previous_saved = false;
}

// The terminal is gone (end of input, I/O error): end as for a hang-up.
[[noreturn]] void HangUp() {
  GiveBackTerminal();
  _exit(128 + SIGHUP);
}

// Holds back the signals whose handlers write to the terminal while a frame goes out, so that
// no escape sequence is cut in two.
class OutputSignalBlock {
 public:
  OutputSignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~OutputSignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  OutputSignalBlock(const OutputSignalBlock&) = delete;
  OutputSignalBlock& operator=(const OutputSignalBlock&) = delete;

 private:
  sigset_t old_;
};

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Terminfo access lives at the end of this file, after <term.h>.
struct TerminfoFacts {
  int colours = -1;
  bool is_hard_copy = false;
  bool cursor_addressing = false;
  std::string hide_cursor;
  std::string show_cursor;
  std::string cursor_style_format;  // Ss, empty when absent
  int width = -1;                   // cols and lines: the size when the kernel does not know it
  int height = -1;
};
bool LoadTerminfo(int* error);
TerminfoFacts ReadTerminfo();
std::string FormatCursorStyle(const std::string& format, int style);

std::string Printable(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0' && out.size() < 40; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return out;
}

// Terminal types that understand DECSCUSR though their terminfo entry may not say so.
bool IsXtermLike(const char* term) {
  if (term == nullptr) return false;
  for (const char* prefix : {"xterm", "tmux", "rxvt-unicode", "alacritty", "foot", "kitty",
                             "wezterm", "vte", "gnome", "konsole"}) {
    if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

TerminalCapabilities CapabilitiesOfTerminal() {
  const TerminfoFacts facts = ReadTerminfo();
  TerminalCapabilities caps;
  const char* codeset = nl_langinfo(CODESET);
  caps.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') {
    caps.colours = TerminalColours::Monochrome;
  } else if (facts.colours >= 16) {
    caps.colours = TerminalColours::Sixteen;
  } else if (facts.colours >= 8) {
    caps.colours = TerminalColours::Eight;
  } else {
    caps.colours = TerminalColours::Monochrome;
  }
  caps.hide_cursor = facts.hide_cursor;
  caps.show_cursor = facts.show_cursor;
  if (caps.show_cursor.empty() && !caps.hide_cursor.empty()) caps.show_cursor = "\x1b[?25h";
  std::string format = facts.cursor_style_format;
  if (format.empty() && IsXtermLike(std::getenv("TERM"))) format = "\x1b[%p1%d q";
  if (!format.empty()) {
    caps.default_cursor_style = FormatCursorStyle(format, 0);
    caps.block_cursor_style = FormatCursorStyle(format, 2);
    caps.underline_cursor_style = FormatCursorStyle(format, 4);
  }
  return caps;
}

void PrepareRestore(const TerminalCapabilities& caps) {
  const std::string restore =
      "\x1b[0m" + caps.default_cursor_style + caps.show_cursor + std::string(kAutowrapOn);
  const std::string& text = restore.size() < sizeof g_restore ? restore : std::string(kAutowrapOn);
  std::memcpy(g_restore, text.data(), text.size());
  g_restore_length = text.size();
}

}  // namespace

struct TerminalHost::Impl {
  explicit Impl(TerminalCapabilities caps)
      : presenter(std::move(caps)), decoder(TerminfoKeySequences()) {}

  DisplayKind display = DisplayKind::Colour;
  TerminalPresenter presenter;
  KeyDecoder decoder;
  Clock::time_point last_flush{};
  Clock::time_point last_input{};
  bool finished = false;
};

std::optional<std::string> TerminalHost::Refusal() {
  if (!isatty(kInFd)) return "standard input is not a terminal";
  if (!isatty(kOutFd)) return "standard output is not a terminal";
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return "the terminal type is not set (TERM)";
  int error = 0;
  if (!LoadTerminfo(&error)) {
    if (error == -1)
      return "no terminfo database found for terminal type \"" + Printable(term) + "\"";
    return "unknown terminal type \"" + Printable(term) + "\"";
  }
  const TerminfoFacts facts = ReadTerminfo();
  if (facts.is_hard_copy || !facts.cursor_addressing) {
    return "terminal type \"" + Printable(term) + "\" cannot place the cursor";
  }
  int columns = -1;
  int rows = -1;
  winsize size{};
  if (ioctl(kOutFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  } else {
    columns = facts.width;
    rows = facts.height;
  }
  if (columns <= 0 || rows <= 0) return "the size of the terminal cannot be told";
  if (columns < kScreenColumns || rows < kScreenRows) {
    return "the terminal has " + std::to_string(columns) + " columns and " + std::to_string(rows) +
           " rows; at least " + std::to_string(kScreenColumns) + " x " +
           std::to_string(kScreenRows) + " are needed";
  }
  return std::nullopt;
}

TerminalHost::TerminalHost() {
  std::setlocale(LC_CTYPE, "");
  int error = 0;
  LoadTerminfo(&error);  // without an entry the terminal gets the plain ECMA-48 sequences
  TerminalCapabilities caps = CapabilitiesOfTerminal();
  PrepareRestore(caps);
  const bool colour = caps.colours != TerminalColours::Monochrome;
  impl_ = new Impl(std::move(caps));
  impl_->display = colour ? DisplayKind::Colour : DisplayKind::Monochrome;
  screen_.mode = colour ? kModeColourText : kModeMonoText;
  screen_.cursor_shape = DefaultCursorShape(screen_.mode);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_wake_read = pipe_fds[0];
    g_wake_write = pipe_fds[1];
  }
  g_break = 0;
  g_redraw = 0;

  g_have_termios = tcgetattr(kInFd, &g_saved_termios) == 0;
  if (g_have_termios) {
    g_raw_termios = g_saved_termios;
    // Single keys, no echo, Ctrl-S and Ctrl-Q as keys, Enter as 13; Ctrl-C and Ctrl-Z keep
    // their signals, without the kernel throwing away typed-ahead keys or output not yet sent
    // (which would leave the terminal showing something else than what was drawn).
    g_raw_termios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    g_raw_termios.c_lflag |= ISIG | NOFLSH;
    g_raw_termios.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    g_raw_termios.c_cc[VMIN] = 1;
    g_raw_termios.c_cc[VTIME] = 0;
  }
  InstallTerminalHandlers(false);
  {
    OutputSignalBlock block;
    TakeTerminal();
  }
  flush();  // clears the terminal and shows the blank screen
}

TerminalHost::~TerminalHost() {
  finish();
  if (g_wake_read >= 0) close(g_wake_read);
  if (g_wake_write >= 0) close(g_wake_write);
  g_wake_read = -1;
  g_wake_write = -1;
  delete impl_;
}

void TerminalHost::finish() {
  if (impl_->finished) return;
  flush();
  impl_->finished = true;
  {
    OutputSignalBlock block;
    GiveBackTerminal();
  }
  RestorePreviousHandlers();
}

void TerminalHost::install_handlers() {
  InstallTerminalHandlers(true);
}

DisplayKind TerminalHost::display_kind() const {
  return impl_->display;
}

void TerminalHost::set_video_mode(uint8_t mode, bool more_rows) {
  impl_->presenter.invalidate();  // setting a mode clears the terminal
  Host::set_video_mode(mode, more_rows);
}

void TerminalHost::screen_changed() {
  if (Clock::now() - impl_->last_flush >= kFlushInterval) flush();
}

void TerminalHost::flush() {
  if (impl_->finished) return;
  if (g_redraw) {
    g_redraw = 0;
    impl_->presenter.invalidate();
  }
  const std::string out = impl_->presenter.update(screen_);
  if (!out.empty()) {
    OutputSignalBlock block;
    WriteAll(kOutFd, out.data(), out.size());  // a terminal that went away hangs up as well
  }
  impl_->last_flush = Clock::now();
}

void TerminalHost::pause(int ms) {
  flush();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const int left = MillisecondsUntil(deadline);
    if (left <= 0) break;
    pollfd pfd{g_wake_read, POLLIN, 0};
    if (poll(&pfd, 1, left) > 0) DrainWake();
    if (g_redraw) flush();
  }
}

int TerminalHost::wait_key() {
  flush();
  KeyDecoder& decoder = impl_->decoder;
  for (;;) {
    if (g_break) return kNoKey;
    if (g_redraw) flush();
    if (std::optional<int> key = decoder.next()) return *key;
    int timeout = -1;
    if (decoder.waiting()) {
      timeout = MillisecondsUntil(impl_->last_input + kSequenceWait);
      if (timeout == 0) {
        decoder.expire();
        continue;
      }
    }
    pollfd fds[2] = {{kInFd, POLLIN, 0}, {g_wake_read, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      HangUp();
    }
    if (ready == 0) continue;
    if (fds[1].revents != 0) DrainWake();
    if (fds[0].revents != 0) {
      char buffer[256];
      const ssize_t n = read(kInFd, buffer, sizeof buffer);
      if (n > 0) {
        decoder.feed(buffer, static_cast<std::size_t>(n));
        impl_->last_input = Clock::now();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        HangUp();
      }
    }
  }
}

void TerminalHost::drain_keys() {
  impl_->decoder.clear();
  for (;;) {
    pollfd pfd{kInFd, POLLIN, 0};
    const int ready = poll(&pfd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (pfd.revents & POLLIN) == 0) break;
    char buffer[256];
    const ssize_t n = read(kInFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
}

bool TerminalHost::break_pending() const {
  return g_break != 0;
}

bool TerminalHost::take_break() {
  const bool was = g_break != 0;
  g_break = 0;
  return was;
}

void TerminalHost::write_port(uint16_t port, uint8_t value) {
  WriteModemControlPort(port, value);
}

std::string TerminalHost::own_path() const {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace mv

// ---------------------------------------------------------------------------------------------
// Terminfo. <term.h> defines a macro for every capability name (lines, columns, tab, ...), so it
// comes last.
#include <term.h>

namespace mv {
namespace {

std::string StringCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  // Drop padding ("$<5>"): a terminal emulator needs none.
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

bool LoadTerminfo(int* error) {
  if (cur_term != nullptr) return true;
  return setupterm(nullptr, kOutFd, error) == 0;
}

TerminfoFacts ReadTerminfo() {
  TerminfoFacts facts;
  if (cur_term == nullptr) return facts;
  facts.colours = tigetnum(const_cast<char*>("colors"));
  facts.is_hard_copy = tigetflag(const_cast<char*>("hc")) > 0;
  facts.cursor_addressing = !StringCapability("cup").empty();
  facts.hide_cursor = StringCapability("civis");
  facts.show_cursor = StringCapability("cnorm");
  facts.cursor_style_format = StringCapability("Ss");
  facts.width = tigetnum(const_cast<char*>("cols"));
  facts.height = tigetnum(const_cast<char*>("lines"));
  return facts;
}

std::string FormatCursorStyle(const std::string& format, int style) {
  const char* text = tiparm(format.c_str(), style);
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace
}  // namespace mv
