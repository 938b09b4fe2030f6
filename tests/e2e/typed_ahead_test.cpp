// Keys typed ahead on the terminal: thousands written at once (a paste, key repeat on a
// loaded machine, a slow link), with Alt keys, control strings and sequences cut short among
// them. Every key arrives, in order; nothing turns into Esc and leaves the browser or
// answers the prompt with Nee.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/distribution.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/terminal_checks.h"

namespace mv::e2e {
namespace {

// Drawing thousands of keys takes a while on a loaded machine.
constexpr Milliseconds kFloodTimeout{60000};

constexpr char kDown[] = "\x1b[B";
constexpr char kPromptQuestion[] = "Installatie voortzetten?";

std::string Repeated(const std::string& bytes, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += bytes;
  return out;
}

// "Regel 1" .. "Regel 3100", one a line.
std::string NumberedText() {
  std::string text;
  for (int i = 1; i <= 3100; ++i) text += "Regel " + std::to_string(i) + "\r\n";
  return text;
}

std::string TopLine(int line) {
  return "Regel " + std::to_string(line) + " ";
}

// Holds a process up now and then, as a loaded machine does: stopped for 40 ms every
// 20 ms, from construction to destruction. A stop that falls between the program's read of
// the flood and its next look at the terminal makes the time the program takes over the
// keys it has much longer than the wait for the rest of a sequence.
class HeldUpNowAndThen {
 public:
  explicit HeldUpNowAndThen(pid_t pid)
      : thread_([this, pid] {
          while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(pid, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            kill(pid, SIGCONT);
          }
        }) {}
  ~HeldUpNowAndThen() {
    done_ = true;
    thread_.join();
  }
  HeldUpNowAndThen(const HeldUpNowAndThen&) = delete;
  HeldUpNowAndThen& operator=(const HeldUpNowAndThen&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct Flood {
  const char* name;
  std::string bytes;
  int downs;  // the Downs among them
};

// Each flood is written to the terminal at once, while the installer is held up now and
// then; the browser's top line afterwards is the line below as many lines as there were
// Downs, and the browser still takes keys.
TEST(TypedAhead, EveryKeyOfAFloodReachesTheBrowserInOrder) {
  const std::string digits(600, '7');
  const Flood floods[] = {
      {"3,000 Downs", Repeated(kDown, 3000), 3000},
      {"3,000 Downs, application cursor keys", Repeated("\x1bOB", 3000), 3000},
      {"Downs and Alt+J, Alt+N, Alt+X", Repeated("\x1bj\x1b[B\x1bn\x1bX\x1b[B", 1000), 2000},
      {"Downs and Alt+Up", Repeated("\x1b\x1b[A\x1b[B", 1500), 1500},
      {"Downs and cut sequences", Repeated("\x1b[1;5\x1b[B\x1b[\x1bOB\x1bO\x1b[B\x1b[[\x1b[B", 500),
       2000},
      {"Downs and control strings",
       Repeated("\x1b]11;rgb:0000/0000/0000\x07\x1b[B\x1bP1$r0m\x1b\\\x1b[B", 1000), 2000},
      {"Downs and 600-digit sequences",
       Repeated("\x1b[" + digits + "~\x1b[B\x1b[" + digits + "\x1b[B", 100), 200},
      {"Downs, then a sequence cut short", Repeated(kDown, 2000) + "\x1b[1;5", 2000},
      {"Downs, then a control string cut short", Repeated(kDown, 2000) + "\x1b]0;ti", 2000},
  };
  for (const Flood& flood : floods) {
    SCOPED_TRACE(flood.name);
    Distribution dist(nullptr, NumberedText());
    auto t = dist.start();
    ASSERT_TRUE(t->wait_for_text(2, TopLine(1))) << t->describe();
    const pid_t pid = t->program_pid();
    ASSERT_GT(pid, 0);
    const std::string top_line = TopLine(flood.downs + 1);
    {
      HeldUpNowAndThen held_up(pid);
      t->send(flood.bytes);
      // Until the flood is through, or it made an Esc that left the browser.
      t->wait_until(
          [&] {
            return t->text_at(2, 2, static_cast<int>(top_line.size())) == top_line ||
                   t->find_text(kPromptQuestion).has_value();
          },
          kFloodTimeout);
    }
    ASSERT_TRUE(t->wait_for_text(2, top_line)) << t->describe();
    // Still browsing: one more Down moves one more line (a cut sequence at the end of the
    // flood was dropped after the wait, not taken for Esc).
    t->send(kDown);
    ASSERT_TRUE(t->wait_for_text(2, TopLine(flood.downs + 2))) << t->describe();
    EXPECT_EQ(t->find_text(kPromptQuestion), std::nullopt);
    t->send("\x1b");
    ASSERT_TRUE(AnswerPrompt(*t, false));
    const std::optional<int> status = t->wait_exit();
    ASSERT_TRUE(status.has_value()) << t->describe();
    EXPECT_EQ(*status, 0);
    ExpectTerminalGivenBack(*t);
  }
}

// The prompt ignores the keys that are not its own, however many come at once (and while
// the installer is held up now and then): the Enter
// behind a flood answers Ja (the run goes on to the installation, which finds no package),
// where an Esc made of the flood would have answered Nee (the closing line, status 0).
TEST(TypedAhead, AFloodAtThePromptDoesNotAnswerNee) {
  const Flood floods[] = {
      {"3,000 Downs", Repeated(kDown, 3000), 0},
      {"Alt+J, Alt+N and Downs", Repeated("\x1bj\x1b[B\x1bN", 1500), 0},
      {"cut sequences and control strings",
       Repeated("\x1b[1;5\x1b[B\x1bO\x1b[B\x1b]0;t\x07\x1b[" + std::string(600, '1') + "\x1b[B",
                200),
       0},
  };
  for (const Flood& flood : floods) {
    SCOPED_TRACE(flood.name);
    Distribution dist(nullptr);
    auto t = dist.start();
    ASSERT_TRUE(LeaveInfoBrowser(*t));
    ASSERT_TRUE(t->wait_for_text(13, kPromptQuestion)) << t->describe();
    const pid_t pid = t->program_pid();
    ASSERT_GT(pid, 0);
    {
      HeldUpNowAndThen held_up(pid);
      t->send(flood.bytes + "\r");
      // Until the prompt is answered either way: the report of the missing package (Ja)
      // or the closing line (Nee).
      t->wait_until(
          [&] {
            return t->find_text("Er is wat mis gegaan").has_value() ||
                   t->find_text("Einde installatie").has_value();
          },
          kFloodTimeout);
    }
    const std::optional<int> status = t->wait_exit();
    ASSERT_TRUE(status.has_value()) << t->describe();
    EXPECT_EQ(*status, 2) << "answered Nee\n" << t->describe();
    ExpectTerminalGivenBack(*t);
  }
}

}  // namespace
}  // namespace mv::e2e
