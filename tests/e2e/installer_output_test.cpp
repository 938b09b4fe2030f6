// The built mvinstall on a pseudo-terminal: what it draws reaches the terminal while it is
// busy, and signals that end a run leave the terminal as it was, with what was drawn.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/distribution.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/terminal_checks.h"
#include "tests/support/installation_window.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"

namespace mv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The installation window's interior: columns 11 to 69, rows 6 to 19.
constexpr int kInteriorLeft = test::kInstallationInterior.left;
constexpr int kInteriorTop = test::kInstallationInterior.top;
constexpr int kInteriorBottom = test::kInstallationInterior.bottom;
constexpr int kInteriorWidth = test::kInstallationInterior.width();

// The window's opening animation: 29 steps of 10 ms (the rectangle grows from the centre to
// columns 10-70), before the frame and the title appear.
constexpr Milliseconds kAnimation{29 * 10};

constexpr int64_t kGiB = int64_t{1} << 30;

// A package of one entry of `size` bytes, written sparsely: the header, then a hole.
void WriteSparsePackage(const Distribution& dist, const std::string& dos_path, int64_t size,
                        const std::string& before = "") {
  const std::string path = dist.dir().write_file(
      "progdata.mv", before + test::HeaderBytesOf(dos_path, static_cast<int32_t>(size)));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(before.size() + 65 + size)), 0);
}

// Starts the installer and takes it to its installation window: writes the files it needs on
// the way there beside it and types the keys that lead there. Returns the terminal and the
// moment from which the installation window's own drawing starts: the answer Ja.
std::pair<std::unique_ptr<PtyTerminal>, Clock::time_point> StartAtInstallationWindow(
    const Distribution& dist, const std::string& program = "",
    const std::vector<std::string>& args = {}) {
  PtyOptions options;
  options.working_dir = dist.drive_c();
  auto t =
      std::make_unique<PtyTerminal>(program.empty() ? dist.installer() : program, args, options);
  EXPECT_TRUE(ReachInstallation(*t));
  return {std::move(t), Clock::now()};
}

std::string InteriorRow(const PtyTerminal& t, int row) {
  return t.text_at(kInteriorLeft, row, kInteriorWidth);
}

// The last path shown in the window (a line that starts with "C:\"), or nothing.
std::optional<std::string> LastPathShown(const PtyTerminal& t) {
  for (int row = kInteriorBottom; row >= kInteriorTop; --row) {
    std::string text = InteriorRow(t, row);
    if (text.rfind("C:\\", 0) == 0) {
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    }
  }
  return std::nullopt;
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// ---------------------------------------------------------------------------------------
// Output while the installer is busy.

TEST(InstallerOutput, AFirstEntryOf1GiBIsListedWhileItIsCopied) {
  Distribution dist(nullptr);
  WriteSparsePackage(dist, "C:\\MV\\GROOT.DAT", kGiB);
  auto [t, start] = StartAtInstallationWindow(dist);
  const std::string header = "Installatie vanuit " + dist.source_dir() + "progdata.mv :";
  const std::string output = dist.drive_c() + "/MV/GROOT.DAT";
  int64_t size_when_seen = -1;
  const bool seen = t->wait_until(
      [&] {
        if (t->text_at(31, 5, 19) != "Morvane Installatie" || t->text_at(10, 5, 1) != "┌" ||
            InteriorRow(*t, kInteriorTop + 2).rfind(header, 0) != 0 ||
            InteriorRow(*t, kInteriorTop + 4).rfind("C:\\MV\\GROOT.DAT", 0) != 0) {
          return false;
        }
        size_when_seen = FileSize(output);
        return true;
      },
      Milliseconds(10000));
  const auto elapsed = std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
  ASSERT_TRUE(seen) << t->describe();
  // What shows that the path is listed while the file is copied is the file's size below;
  // the time is only a bound on a stall, loose enough for a loaded machine.
  EXPECT_LE(elapsed, kAnimation + Milliseconds(3000)) << "the window and the path came late";
  // The copy was still going on.
  EXPECT_FALSE(t->shell_ended());
  EXPECT_LT(size_when_seen, kGiB);
  EXPECT_EQ(t->find_text("Installatie voltooid!"), std::nullopt);

  ASSERT_TRUE(t->send_signal(SIGTERM));
  EXPECT_EQ(t->wait_exit(), 128 + SIGTERM) << t->describe();
  ExpectTerminalGivenBack(*t);
  EXPECT_LT(FileSize(output), kGiB);
}

// ---------------------------------------------------------------------------------------
// Signals during a run.

// A signal that ends the run while the 1 GiB entry is copied: the terminal is given back and
// the window stays standing.
TEST(InstallerSignals, UserSignalDuringTheCopyGivesTheTerminalBack) {
  Distribution dist(nullptr);
  WriteSparsePackage(dist, "C:\\MV\\GROOT.DAT", kGiB);
  auto [t, start] = StartAtInstallationWindow(dist);
  ASSERT_TRUE(t->wait_for_text(kInteriorTop + 4, "C:\\MV\\GROOT.DAT")) << t->describe();
  ASSERT_TRUE(t->send_signal(SIGUSR1));
  EXPECT_EQ(t->wait_exit(), 128 + SIGUSR1) << t->describe();
  ExpectTerminalGivenBack(*t);
  EXPECT_EQ(t->text_at(31, 5, 19), "Morvane Installatie");
  EXPECT_EQ(InteriorRow(*t, kInteriorTop + 4).rfind("C:\\MV\\GROOT.DAT", 0), 0u);
}

// A file size limit: the write that meets it fails (SIGXFSZ is ignored), and the run ends
// with the failure report and error 101.
TEST(InstallerSignals, FileSizeLimitEndsWithTheFailureReportAnd101) {
  Distribution dist(nullptr);
  dist.dir().write_file("progdata.mv",
                        test::PackageBytes({{"C:\\MV\\KLEIN.TXT", "klein"},
                                            {"C:\\MV\\GROOT.DAT", std::string(1 << 20, 'g')}}));
  // A limit of 100 blocks (of 512 or 1024 bytes, as the shell counts them) for the installer.
  auto [t, start] = StartAtInstallationWindow(
      dist, "/bin/sh", {"-c", "ulimit -f 100 && exec \"$0\"", dist.installer()});
  EXPECT_EQ(t->wait_exit(Milliseconds(10000)), 101) << t->describe();
  EXPECT_EQ(t->text_at(kInteriorLeft, kInteriorTop, 46),
            "Er is wat mis gegaan tijdens de installatie...")
      << t->describe();
  const std::optional<TermPosition> error_line = t->find_text("Runtime error 101 at ");
  EXPECT_TRUE(error_line.has_value()) << t->describe();
  ExpectTerminalGivenBack(*t);
  std::string content;
  ASSERT_TRUE(test::TempDir::read_file(dist.drive_c() + "/MV/KLEIN.TXT", content));
  EXPECT_EQ(content, "klein");
  EXPECT_LT(FileSize(dist.drive_c() + "/MV/GROOT.DAT"), 1 << 20);
}

// SIGTERM or SIGHUP while entries stream past: the terminal shows the last path drawn before
// the end, not one from a frame before it.
TEST(InstallerSignals, EndingSignalShowsTheLastPathDrawn) {
  constexpr int kEntries = 20000;
  auto entry_path = [](int i) {
    return "C:\\D" + std::to_string(i / 1000) + "\\F" + std::to_string(i) + ".DAT";
  };
  auto host_path = [](const Distribution& dist, int i) {
    return dist.drive_c() + "/D" + std::to_string(i / 1000) + "/F" + std::to_string(i) + ".DAT";
  };
  std::string entries;
  for (int i = 0; i < kEntries; ++i) entries += test::HeaderBytesOf(entry_path(i), 0);

  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGHUP");
    Distribution dist(nullptr);
    // The empty entries, then one that takes long, in case the signal comes late.
    WriteSparsePackage(dist, "C:\\GROOT.DAT", kGiB, entries);
    auto [t, start] = StartAtInstallationWindow(dist);
    ASSERT_TRUE(t->wait_until([&] { return LastPathShown(*t).has_value(); })) << t->describe();
    ASSERT_TRUE(t->send_signal(signal_number));
    ASSERT_EQ(t->wait_exit(), 128 + signal_number) << t->describe();
    ExpectTerminalGivenBack(*t);

    // Entries are written in order: the files there are the first ones.
    int written = 0;
    while (written < kEntries && FileSize(host_path(dist, written)) >= 0) ++written;
    const bool big_started = FileSize(dist.drive_c() + "/GROOT.DAT") >= 0;
    // The last path drawn is the entry in progress: the last one created, or the next one
    // when the signal came between drawing its path and creating it.
    const std::string last_created = big_started   ? "C:\\MV\\GROOT.DAT"
                                     : written > 0 ? entry_path(written - 1)
                                                   : "";
    const std::string next = written < kEntries ? entry_path(written) : "C:\\MV\\GROOT.DAT";
    const std::optional<std::string> shown = LastPathShown(*t);
    ASSERT_TRUE(shown.has_value()) << t->describe();
    EXPECT_TRUE(*shown == last_created || (!big_started && *shown == next))
        << "shown: " << *shown << ", last created: " << last_created << "\n"
        << t->describe();
  }
}

// Every other signal whose default ends the process ends the run with 128 + the signal and
// gives the terminal back; SIGPIPE and SIGXFSZ are ignored.
struct SignalCase {
  const char* name;
  int signal_number;
  bool ends;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name;
}

class InstallerSignalAtKeyWait : public testing::TestWithParam<SignalCase> {};

TEST_P(InstallerSignalAtKeyWait, EndsWith128PlusTheSignalOrIsIgnored) {
  const SignalCase& c = GetParam();
  Distribution dist(nullptr);
  dist.dir().write_file("progdata.mv", test::PackageBytes({{"C:\\MV\\A.TXT", "a"}}));
  auto [t, start] = StartAtInstallationWindow(dist);
  ASSERT_TRUE(t->wait_for_text("Installatie voltooid!")) << t->describe();
  ASSERT_TRUE(t->send_signal(c.signal_number));
  if (!c.ends) {
    // Still waiting for its key: it ends normally.
    t->send("x");
    ASSERT_TRUE(t->wait_for_text(1, test::kClosingLine)) << t->describe();
  }
  EXPECT_EQ(t->wait_exit(), c.ends ? 128 + c.signal_number : 0) << t->describe();
  ExpectTerminalGivenBack(*t);
  if (!c.ends) {
    EXPECT_TRUE(ShowsClosingScreen(*t)) << t->describe();
  } else {
    EXPECT_EQ(t->find_text("Installatie voltooid!").value_or(TermPosition{}).row, kInteriorTop + 6)
        << "the window stays standing\n"
        << t->describe();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InstallerSignalAtKeyWait,
    testing::Values(SignalCase{"usr1", SIGUSR1, true}, SignalCase{"usr2", SIGUSR2, true},
                    SignalCase{"alrm", SIGALRM, true}, SignalCase{"vtalrm", SIGVTALRM, true},
                    SignalCase{"prof", SIGPROF, true}, SignalCase{"pwr", SIGPWR, true},
                    SignalCase{"stkflt", SIGSTKFLT, true}, SignalCase{"io", SIGIO, true},
                    SignalCase{"xcpu", SIGXCPU, true}, SignalCase{"rtmin", SIGRTMIN, true},
                    SignalCase{"rtmax", SIGRTMAX, true}, SignalCase{"pipe", SIGPIPE, false},
                    SignalCase{"xfsz", SIGXFSZ, false}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mv::e2e
