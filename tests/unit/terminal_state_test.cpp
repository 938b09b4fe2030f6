#include "platform/terminal/terminal_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace mv::terminal {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRestore[] = "\x1b[0m\x1b[?25h\x1b[?7h";

// A pseudo-terminal of 100 x 40 as the process's standard input and output for the length
// of `body`. Nothing may be asserted inside `body` (the test's own output would go to the
// pseudo-terminal): it records what it sees, the test asserts afterwards.
class TerminalStateTest : public testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 100;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  void AsTerminal(const std::function<void()>& body) {
    std::fflush(stdout);
    const int saved_in = dup(kInFd);
    const int saved_out = dup(kOutFd);
    dup2(slave_, kInFd);
    dup2(slave_, kOutFd);
    body();
    dup2(saved_in, kInFd);
    dup2(saved_out, kOutFd);
    close(saved_in);
    close(saved_out);
  }

  // What the terminal received: at least `length` bytes unless two seconds pass first, and
  // whatever else came with them.
  std::string Received(std::size_t length) {
    std::string out;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    for (;;) {
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (out.size() >= length || Clock::now() >= deadline) break;
      pollfd pfd{master_, POLLIN, 0};
      poll(&pfd, 1, 10);
    }
    return out;
  }

  // The terminal stops taking output, as after Ctrl-S: a write blocks, and the terminal has
  // no room as poll sees it, until StartReading.
  void StopReading() { tcflow(slave_, TCOOFF); }
  void StartReading() { tcflow(slave_, TCOON); }

  bool Cooked() {
    termios now{};
    tcgetattr(slave_, &now);
    return (now.c_lflag & (ICANON | ECHO)) == (cooked_.c_lflag & (ICANON | ECHO));
  }

  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
};

// With the terminal no longer reading, the line settings are back at once (they need no
// output), the restore bytes are given up within the wait, and a second give-back waits for
// the first instead of going past it.
TEST_F(TerminalStateTest, GiveBackPutsTheLineSettingsFirstAndWaitsABoundedTime) {
  bool raw_while_taken = false;
  bool cooked_while_bytes_wait = false;
  bool second_returned_before_first = true;
  Clock::duration took{};
  AsTerminal([&] {
    TerminalState::PrepareLineSettings();
    TerminalState::PrepareRestore(kRestore);
    TerminalState::Take();
    raw_while_taken = !Cooked();
    StopReading();
    const auto started = Clock::now();
    std::atomic<bool> first_done{false};
    std::thread first([&] {
      TerminalState::GiveBack();
      first_done = true;
    });
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!(Cooked() && TerminalState::GivingBack()) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cooked_while_bytes_wait = Cooked() && TerminalState::GivingBack();
    TerminalState::GiveBack();  // the second
    second_returned_before_first = TerminalState::GivingBack() && !first_done;
    first.join();
    took = Clock::now() - started;
    StartReading();
  });
  EXPECT_TRUE(raw_while_taken);
  EXPECT_TRUE(cooked_while_bytes_wait) << "the line settings wait for the restore bytes";
  EXPECT_FALSE(second_returned_before_first);
  EXPECT_LT(took, std::chrono::seconds(3)) << "the give-back waits for a terminal that stopped";
  EXPECT_TRUE(Cooked());
}

// The terminal reads: the restore bytes arrive, once.
TEST_F(TerminalStateTest, GiveBackWritesTheRestoreBytesOnce) {
  std::string taken;
  std::string given_back;
  std::string again;
  AsTerminal([&] {
    TerminalState::PrepareLineSettings();
    TerminalState::PrepareRestore(kRestore);
    TerminalState::Take();
    taken = Received(sizeof kAutowrapOff - 1);
    TerminalState::GiveBack();
    given_back = Received(sizeof kRestore - 1);
    TerminalState::GiveBack();
    again = Received(0);
  });
  EXPECT_EQ(taken, kAutowrapOff);
  EXPECT_EQ(given_back, kRestore);
  EXPECT_EQ(again, "");
  EXPECT_TRUE(Cooked());
}

// For a stop: after the restore, column 1 of the terminal's own last row (40, not the
// screen's 25) and a new line there.
TEST_F(TerminalStateTest, GiveBackBelowScreenEndsOnANewLineAtTheFootOfTheTerminal) {
  std::string given_back;
  AsTerminal([&] {
    TerminalState::PrepareLineSettings();
    TerminalState::PrepareRestore(kRestore);
    TerminalState::Take();
    Received(sizeof kAutowrapOff - 1);
    TerminalState::GiveBackBelowScreen();
    const std::string expected = std::string(kRestore) + "\x1b[40;1H\r\n";
    given_back = Received(expected.size());
  });
  EXPECT_EQ(given_back, std::string(kRestore) + "\x1b[40;1H\r\n");
  EXPECT_TRUE(Cooked());
}

}  // namespace
}  // namespace mv::terminal
