// The built mvinstall where its terminal host meets a limit: a terminal that stopped
// reading, too few descriptors, too little address space. Every run ends within seconds,
// with the line settings as they were before it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/distribution.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/support/package_bytes.h"

namespace mv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr Milliseconds kRunTimeout{10000};

std::string ReadFirstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Whether a thread of `pid` is blocked in write(1, ...): the system call's number and first
// argument as the kernel shows them.
bool BlockedWritingTheScreen(pid_t pid) {
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    if (ReadFirstLine(task.path() / "syscall").rfind("1 0x1 ", 0) == 0) return true;
  }
  return false;
}

// Whether `pid` has ended (a zombie not reaped yet, or gone).
bool Ended(pid_t pid) {
  const std::string stat = ReadFirstLine("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t state = stat.rfind(')');
  return state == std::string::npos || stat.compare(state, 3, ") Z") == 0;
}

// Polls `done` (never reading the terminal meanwhile) until it holds or `timeout` passes.
bool WaitWithoutReading(const std::function<bool()>& done, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(Milliseconds(5));
  }
  return true;
}

// A terminal that stops reading while a flood of keys redraws the information text: the
// output thread blocks in its write, the main thread in its flush. An ending signal then
// still ends the run at once (the terminal is not read again until it has), and gives the
// line settings back.
TEST(InstallerStalledTerminal, EndingSignalGivesTheLineSettingsBackWithoutWaitingForTheReader) {
  std::string text = std::string(kInfoFirstLine) + "\r\n";
  for (int i = 1; i <= 400; ++i) {
    text += "Regel " + std::to_string(i) + " " + std::string(60, static_cast<char>('a' + i % 26)) +
            "\r\n";
  }
  const std::string package = test::PackageBytes({{"C:\\MV\\A.TXT", "a"}});
  Distribution dist(&package, text);
  auto t = dist.start();
  ASSERT_TRUE(t->wait_for_text(2, kInfoFirstLine)) << t->describe();
  const pid_t program = t->program_pid();
  ASSERT_GT(program, 0);

  // From here on nothing reads the terminal.
  std::string keys;
  for (int i = 0; i < 600; ++i) keys += "\x1b[6~\x1b[5~";  // PgDn, PgUp
  t->send(keys);
  ASSERT_TRUE(WaitWithoutReading([&] { return BlockedWritingTheScreen(program); }, kRunTimeout))
      << "the output never blocked";

  ASSERT_EQ(kill(program, SIGTERM), 0);
  EXPECT_TRUE(WaitWithoutReading([&] { return Ended(program); }, kRunTimeout))
      << "the run waits for a terminal that does not read";

  // Read again.
  const std::optional<int> status = t->wait_exit();
  ASSERT_TRUE(status.has_value()) << t->describe();
  EXPECT_EQ(*status, 128 + SIGTERM);
  EXPECT_FALSE(t->stty_before().empty());
  EXPECT_EQ(t->stty_before(), t->stty_after());
}

// How a run under a limit ends.
enum class End {
  kRefused,  // status 1 and one line on standard error: the terminal host was not set up
  kReport,   // the failure report and error line, the status the DOS error number
  kNormal,   // the whole installation, status 0
};

struct LimitCase {
  const char* name;
  std::vector<std::string> ulimits;  // as the shell's ulimit takes them
  End end;
  int status;          // for kReport
  const char* reason;  // for kRefused: what the line on standard error ends with
};

void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << c.name;
}

// Drives a run as far as it goes: the browser left, the prompt answered Ja, the final key.
// Returns the exit status, or nothing when the run does not end in time.
std::optional<int> RunAsFarAsItGoes(PtyTerminal& t) {
  const auto ended_or_shows = [&](const char* text) {
    return t.wait_until([&] { return t.shell_ended() || t.find_text(text).has_value(); },
                        kRunTimeout);
  };
  if (ended_or_shows(kInfoFirstLine) && !t.shell_ended()) {
    t.send("\x1b");
    if (ended_or_shows("Installatie voortzetten?") && !t.shell_ended()) t.send("\r");
    if (ended_or_shows("Installatie voltooid!") && !t.shell_ended()) t.send("x");
  }
  return t.wait_exit(kRunTimeout);
}

void ExpectEndUnderLimit(const LimitCase& c) {
  const std::string package = test::PackageBytes({{"C:\\MV\\A.TXT", "a"}});
  Distribution dist(&package);
  PtyOptions options;
  options.ulimits = c.ulimits;
  auto t = dist.start({}, options);
  const auto started = Clock::now();
  const std::optional<int> status = RunAsFarAsItGoes(*t);
  ASSERT_TRUE(status.has_value()) << "no end in time\n" << t->describe();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  EXPECT_FALSE(t->stty_before().empty());
  EXPECT_EQ(t->stty_before(), t->stty_after());
  EXPECT_EQ(t->last_private_mode(7).value_or(true), true) << "autowrap left off";

  const std::string error_output = t->stderr_text();
  switch (c.end) {
    case End::kRefused:
      EXPECT_EQ(*status, 1) << t->describe();
      EXPECT_EQ(error_output,
                std::string("mvinstall: the terminal cannot be set up: ") + c.reason + "\n");
      EXPECT_FALSE(t->find_text(kInfoFirstLine).has_value()) << "nothing drawn";
      break;
    case End::kReport: {
      EXPECT_EQ(*status, c.status) << t->describe();
      char error_line[32];
      std::snprintf(error_line, sizeof error_line, "Runtime error %03d at ", c.status);
      EXPECT_TRUE(t->find_text(error_line).has_value()) << t->describe();
      EXPECT_TRUE(t->find_text("Er is wat mis gegaan tijdens de installatie...").has_value())
          << t->describe();
      break;
    }
    case End::kNormal:
      EXPECT_EQ(*status, 0) << t->describe();
      EXPECT_TRUE(std::filesystem::exists(dist.drive_c() + "/MV/A.TXT"));
      break;
  }
}

class InstallerUnderDescriptorLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(InstallerUnderDescriptorLimit, EndsAtOnceWithTheTerminalGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (UndefinedBehavior"
                  "Sanitizer's type check reads memory through a pipe), so it fails first";
#endif
  ExpectEndUnderLimit(GetParam());
}

const auto kCaseName = [](const testing::TestParamInfo<LimitCase>& info) {
  return std::string(info.param.name);
};

// Descriptors 0-2 are the terminal's. Below 4 the dynamic loader itself cannot open the
// libraries, before the installer runs. The host needs two self-pipes (and terminfo opens
// its entry first); the run then opens the information text, the package and each file.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, InstallerUnderDescriptorLimit,
    testing::Values(LimitCase{"n4", {"-n 4"}, End::kRefused, 0, "too many open files"},
                    LimitCase{"n5", {"-n 5"}, End::kRefused, 0, "too many open files"},
                    LimitCase{"n6", {"-n 6"}, End::kRefused, 0, "too many open files"},
                    LimitCase{"n7", {"-n 7"}, End::kRefused, 0, "too many open files"},
                    LimitCase{"n8", {"-n 8"}, End::kReport, 4, nullptr},
                    LimitCase{"n9", {"-n 9"}, End::kReport, 4, nullptr},
                    LimitCase{"n16", {"-n 16"}, End::kNormal, 0, nullptr}),
    kCaseName);

// The address space in KiB, with the stack limit (and so the output thread's stack) fixed:
// the program and its libraries take most of the first 8 MiB, the output thread's stack the
// next 8, then comes the information text's block. AddressSanitizer reserves terabytes of
// shadow memory, so its builds cannot run under such a limit at all.
class InstallerUnderAddressSpaceLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(InstallerUnderAddressSpaceLimit, EndsAtOnceWithTheTerminalGivenBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
  ExpectEndUnderLimit(GetParam());
}

LimitCase MemoryCase(const char* name, int kib, End end, const char* reason) {
  return {name, {"-s 8192", "-v " + std::to_string(kib)}, end, end == End::kReport ? 203 : 0,
          reason};
}

constexpr char kNoThread[] = "no thread can be started for its output";

INSTANTIATE_TEST_SUITE_P(
    AddressSpace, InstallerUnderAddressSpaceLimit,
    testing::Values(MemoryCase("mb6", 6 * 1024, End::kRefused, "out of memory"),
                    MemoryCase("mb8", 8 * 1024, End::kRefused, kNoThread),
                    MemoryCase("mb10", 10 * 1024, End::kRefused, kNoThread),
                    MemoryCase("mb12", 12 * 1024, End::kRefused, kNoThread),
                    MemoryCase("mb14", 14 * 1024, End::kRefused, kNoThread),
                    MemoryCase("mb16", 16 * 1024, End::kReport, nullptr),
                    MemoryCase("mb24", 24 * 1024, End::kNormal, nullptr)),
    kCaseName);

}  // namespace
}  // namespace mv::e2e
