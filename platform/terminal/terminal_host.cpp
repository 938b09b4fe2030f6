#include "platform/terminal/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/process_paths.h"
#include "platform/terminal/deadline.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/serial_ports.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_state.h"
#include "platform/terminal/terminfo.h"

namespace mv {

using terminal::Clock;
using terminal::kAutowrapOn;
using terminal::kInFd;
using terminal::kOutFd;
using terminal::MillisecondsUntil;
using terminal::TerminalSignals;
using terminal::TerminalState;
using terminal::TerminalWriteLock;

namespace {

// How long a lone Esc (or the start of a key sequence) waits for the rest of a sequence:
// held bytes are taken as they stand only after a wait this long in which no input came.
constexpr auto kSequenceWait = std::chrono::milliseconds(25);

// Why descriptors could not be had, as the line on standard error says it.
const char* DescriptorFailure(int error) {
  if (error == EMFILE || error == ENFILE) {
    return "the terminal cannot be set up: too many open files";
  }
  return "the terminal cannot be set up: no descriptor for its wake-up pipes";
}

std::string Printable(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0' && out.size() < 40; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return out;
}

}  // namespace

struct TerminalHost::Impl final : ScreenWatcher {
  explicit Impl(TerminalCapabilities caps)
      : output(std::move(caps)), decoder(TerminfoKeySequences()) {}

  // Every change of the screen is handed to the output thread.
  void screen_changed(const TextScreen& screen) override {
    if (!finished) output.submit(screen);
  }

  DisplayKind display = DisplayKind::kColour;
  // What is drawn goes out through the output thread, at most every 50 ms while the screen
  // keeps changing and at once at a flush.
  TerminalOutput output;
  KeyDecoder decoder;
  bool finished = false;
  bool output_failure_reported = false;
};

std::optional<std::string> TerminalHost::Refusal() {
  if (!isatty(kInFd)) return "standard input is not a terminal";
  if (!isatty(kOutFd)) return "standard output is not a terminal";
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return "the terminal type is not set (TERM)";
  int error = 0;
  if (!terminal::LoadTerminfo(&error)) {
    if (error == -1)
      return "no terminfo database found for terminal type \"" + Printable(term) + "\"";
    return "unknown terminal type \"" + Printable(term) + "\"";
  }
  const terminal::TerminfoFacts facts = terminal::ReadTerminfo();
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
  // The terminal's modes and signal handlers are the process's: one host at a time.
  if (!TerminalState::Claim()) throw std::logic_error("a terminal host exists already");
  const char* failure = nullptr;
  try {
    take_terminal();
  } catch (const TerminalSetupError& error) {
    failure = error.what();
  } catch (const std::bad_alloc&) {
    failure = "the terminal cannot be set up: out of memory";
  } catch (const std::system_error&) {
    // std::thread's: no memory for the stack, or the limit on threads reached.
    failure = "the terminal cannot be set up: no thread can be started for its output";
  }
  if (failure == nullptr) return;
  give_back_after_failed_set_up();
  throw TerminalSetupError(failure);
}

// Everything that can fail comes before the terminal is taken; the first frame (the cleared
// screen) after it.
void TerminalHost::take_terminal() {
  if (!TerminalSignals::OpenWakePipes()) throw TerminalSetupError(DescriptorFailure(errno));
  std::setlocale(LC_CTYPE, "");
  int error = 0;
  terminal::LoadTerminfo(&error);  // without an entry the terminal gets plain ECMA-48
  TerminalCapabilities caps = terminal::CapabilitiesOfTerminal();
  // The normal character set too, where frames may use the alternate one.
  TerminalState::PrepareRestore("\x1b[0m" + caps.exit_acs + caps.default_cursor_style +
                                caps.show_cursor + std::string(kAutowrapOn));
  const bool colour = caps.colours != TerminalColours::kMonochrome;
  impl_ = std::make_unique<Impl>(std::move(caps));
  impl_->display = colour ? DisplayKind::kColour : DisplayKind::kMonochrome;
  screen_.set_mode(colour ? kModeColourText : kModeMonoText, false);
  screen_.set_watcher(impl_.get());

  TerminalState::PrepareLineSettings();
  TerminalSignals::InstallHandlers(false);
  impl_->output.start();
  {
    TerminalWriteLock lock;
    TerminalState::Take();
  }
  flush();  // clears the terminal and shows the blank screen
}

void TerminalHost::give_back_after_failed_set_up() {
  screen_.set_watcher(nullptr);
  impl_.reset();  // the output thread ends first: it may be writing
  {
    TerminalWriteLock lock;
    TerminalState::GiveBack();
  }
  TerminalSignals::RestorePreviousHandlers();
  TerminalSignals::CloseWakePipes();
  TerminalState::Release();
}

void TerminalHost::end_if_output_failed() {
  if (!impl_->output.failed() || impl_->output_failure_reported) return;
  impl_->output_failure_reported = true;
  throw std::bad_alloc();
}

TerminalHost::~TerminalHost() {
  finish();
  screen_.set_watcher(nullptr);
  TerminalSignals::CloseWakePipes();
  TerminalState::Release();
}

void TerminalHost::finish() {
  if (impl_->finished) return;
  impl_->output.stop(screen_);  // the final screen, then the thread ends
  impl_->finished = true;
  {
    TerminalWriteLock lock;
    TerminalState::GiveBack();
  }
  TerminalSignals::RestorePreviousHandlers();
}

void TerminalHost::install_handlers() {
  TerminalSignals::InstallHandlers(true);
}

DisplayKind TerminalHost::display_kind() const {
  return impl_->display;
}

void TerminalHost::set_video_mode(uint8_t mode, bool more_rows) {
  impl_->output.invalidate();  // setting a mode clears the terminal
  Host::set_video_mode(mode, more_rows);
}

void TerminalHost::flush() {
  if (!impl_->finished) impl_->output.flush(screen_);
}

void TerminalHost::pause(int ms) {
  flush();
  end_if_output_failed();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const int left = MillisecondsUntil(deadline);
    if (left <= 0) break;
    // A handler's wake (a break, a redraw for the output thread) does not end the pause.
    pollfd pfd{TerminalSignals::WakeFd(), POLLIN, 0};
    if (poll(&pfd, 1, left) > 0) TerminalSignals::DrainWake();
  }
}

int TerminalHost::wait_key() {
  flush();
  end_if_output_failed();
  return next_key(true);
}

int TerminalHost::wait_key_keeping_break() {
  flush();
  end_if_output_failed();
  return next_key(false);
}

int TerminalHost::next_key(bool break_ends_wait) {
  flush();
  KeyDecoder& decoder = impl_->decoder;
  // The wait for the rest of a held sequence starts here, once every key decoded so far
  // has been taken (the time spent acting on them is no wait), and starts again with every
  // read. Input that came in the meantime is read first: it is still waiting on the
  // terminal, so only a wait that ends with nothing to read cuts a sequence short.
  bool sequence_wait = false;
  Clock::time_point sequence_deadline{};
  for (;;) {
    if (break_ends_wait && TerminalSignals::BreakPending()) return kNoKey;
    if (std::optional<int> key = decoder.next()) return *key;
    int timeout = -1;
    if (decoder.waiting()) {
      if (!sequence_wait) {
        sequence_wait = true;
        sequence_deadline = Clock::now() + kSequenceWait;
      }
      timeout = MillisecondsUntil(sequence_deadline);
    }
    pollfd fds[2] = {{kInFd, POLLIN, 0}, {TerminalSignals::WakeFd(), POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      TerminalState::HangUp();
    }
    if (ready == 0) {
      if (sequence_wait && MillisecondsUntil(sequence_deadline) == 0) {
        decoder.expire();
        sequence_wait = false;
      }
      continue;
    }
    if (fds[1].revents != 0) TerminalSignals::DrainWake();
    if (fds[0].revents != 0) {
      char buffer[256];
      const ssize_t n = read(kInFd, buffer, sizeof buffer);
      if (n > 0) {
        decoder.feed(buffer, static_cast<std::size_t>(n));
        sequence_wait = false;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        TerminalState::HangUp();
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
  return TerminalSignals::BreakPending();
}

bool TerminalHost::take_break() {
  return TerminalSignals::TakeBreak();
}

void TerminalHost::write_port(uint16_t port, uint8_t value) {
  WriteModemControlPort(port, value);
}

std::string TerminalHost::own_path() const {
  return OwnProgramPath();
}

}  // namespace mv
