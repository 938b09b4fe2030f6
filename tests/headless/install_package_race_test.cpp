// The extractor against a second thread that changes drive C: while it unpacks: names
// swapped between a hard link of an outside file and a fresh file, and the directory
// being written moved out of the drive. Each run is repeated while a deadline allows;
// after each, what lies outside the drive is compared with what it held.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "package/install_package.h"
#include "platform/run_end.h"
#include "tests/support/drive_runs.h"
#include "tests/support/package_bytes.h"
#include "tests/support/resolver_test.h"
#include "tests/support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::PackageBytes;
using test::TestEntry;

// How long the repeated runs of one test may take, and how many are enough.
constexpr auto kTimeForRuns = std::chrono::seconds(8);
constexpr int kRuns = 6;

class CountingProgress : public InstallProgress {
 public:
  void entry_started(std::string_view) override { started.fetch_add(1); }
  std::atomic<int> started{0};
};

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(dir);
  return names;
}

// Runs `install` while `race` runs beside it in another thread until the install is over,
// kRuns times or until the time for the runs is up, and calls `check` after each run.
// `race` is given the flag that tells it to stop.
template <typename Install, typename Race, typename Check>
void RaceRepeatedly(Install install, Race race, Check check) {
  const auto deadline = Clock::now() + kTimeForRuns;
  for (int run = 1; run <= kRuns && (run == 1 || Clock::now() < deadline); ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    std::atomic<bool> over{false};
    std::thread racer([&] { race(over); });
    install();
    over = true;
    racer.join();
    check();
    if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure()) return;
  }
}

class InstallPackageRace : public test::ResolverTest {
 protected:
  void SetUp() override {
    ResolverTest::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(base_ / "C/MV");
    fs::create_directories(base_ / "out");
  }
  test::TempDir base_;
};

TEST_P(InstallPackageRace, HardLinkSwappedInNeverReceivesThePackage) {
  // Every entry names C:\MV\X.TXT; the racer keeps renaming over that name either a hard
  // link of the outside file or a fresh regular file of its own.
  const std::string secret = base_.write_file("out/secret.txt", "the outside file");
  const std::string package = base_.write_file(
      "progdata.mv", PackageBytes(std::vector<TestEntry>(2000, {"C:\\MV\\X.TXT", "package"})));
  const std::string name = base_ / "C/MV/X.TXT";
  const std::string hard = base_ / "C/MV/hard";
  const std::string fresh = base_ / "C/MV/fresh";
  long swaps = 0;

  RaceRepeatedly(
      [&] {
        DosFileSystem drive(base_ / "C", GetParam());
        CountingProgress progress;
        const std::optional<RunEnd> end = test::RunInstall(package, drive, progress);
        EXPECT_FALSE(end.has_value()) << "error " << end->exit_code;
      },
      [&](const std::atomic<bool>& over) {
        for (bool link_out = true; !over; link_out = !link_out) {
          if (link_out) {
            if (::link(secret.c_str(), hard.c_str()) == 0 &&
                ::rename(hard.c_str(), name.c_str()) == 0) {
              ++swaps;
            }
          } else {
            const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) ::close(fd);
            if (fd >= 0 && ::rename(fresh.c_str(), name.c_str()) == 0) ++swaps;
          }
        }
      },
      [&] { ASSERT_EQ(test::FileContent(secret), "the outside file"); });
  EXPECT_GT(swaps, 0) << "the racer never got to swap";
}

TEST_P(InstallPackageRace, DirectoryMovedOutReceivesNothingMore) {
  // The racer, every five entries, swaps C:\MV with a fresh empty directory outside the
  // drive in one step, so that C:\MV is always there, and notes which names the old one
  // held when it left. Those are all it may hold afterwards, and every file holds the
  // bytes of its entry.
  std::vector<TestEntry> entries;
  for (int i = 0; i < 1000; ++i) {
    entries.emplace_back("C:\\MV\\F" + std::to_string(i) + ".TXT", "entry " + std::to_string(i));
  }
  const std::string package = base_.write_file("progdata.mv", PackageBytes(entries));
  {
    // Swapping two directories in one step needs the file system's support.
    fs::create_directory(base_ / "probe");
    if (::renameat2(AT_FDCWD, (base_ / "C/MV").c_str(), AT_FDCWD, (base_ / "probe").c_str(),
                    RENAME_EXCHANGE) != 0) {
      GTEST_SKIP() << "renameat2 RENAME_EXCHANGE: " << std::strerror(errno);
    }
    fs::remove(base_ / "probe");
  }
  std::map<std::string, std::set<std::string>> moved_out;  // directory -> names as it left
  CountingProgress progress;
  int run_number = 0;

  RaceRepeatedly(
      [&] {
        DosFileSystem drive(base_ / "C", GetParam());
        const std::optional<RunEnd> end = test::RunInstall(package, drive, progress);
        EXPECT_FALSE(end.has_value()) << "error " << end->exit_code;
      },
      [&](const std::atomic<bool>& over) {
        // Moves the directory every five entries: a state of the run, not a time.
        int next_move = 5;
        for (int move = 0; !over; ++move) {
          while (!over && progress.started.load() < next_move) std::this_thread::yield();
          if (over) break;
          next_move = progress.started.load() + 5;
          const std::string out =
              base_ / ("out/moved-" + std::to_string(run_number) + "-" + std::to_string(move));
          if (::mkdir(out.c_str(), 0777) != 0) continue;
          if (::renameat2(AT_FDCWD, (base_ / "C/MV").c_str(), AT_FDCWD, out.c_str(),
                          RENAME_EXCHANGE) != 0) {
            continue;
          }
          moved_out[out] = Names(out);
        }
      },
      [&] {
        progress.started = 0;
        ++run_number;
        ASSERT_FALSE(moved_out.empty()) << "the racer never moved the directory";
        std::map<std::string, std::string> data;
        for (const TestEntry& entry : entries) data[entry.path.substr(6)] = entry.data;
        for (const auto& [directory, names_then] : moved_out) {
          SCOPED_TRACE(directory);
          for (const std::string& name : Names(directory)) {
            ASSERT_EQ(names_then.count(name), 1u) << name << " came after the move";
            ASSERT_EQ(test::FileContent(directory + "/" + name), data[name]) << name;
          }
        }
        for (const std::string& name : Names(base_ / "C/MV")) {
          ASSERT_EQ(test::FileContent(base_ / ("C/MV/" + name)), data[name]) << name;
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Resolvers, InstallPackageRace, testing::ValuesIn(test::kBothResolvers),
                         test::ResolverTestName);

}  // namespace
}  // namespace mv
