// The unattended installation (mvinstall --accept) on a host without a terminal: real files
// in a temporary directory, the listing read back from the file it was written to, Ctrl-C
// and ending signals arriving while a given file is being written.

#include "installer/unattended_install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos_file_system.h"
#include "platform/line_output.h"
#include "tests/support/ignored_signal.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"

namespace mv {
namespace {

using test::PackageBytes;

// A host whose Ctrl-C or ending signal arrives once a given host file exists (that is, while
// it is being written), as a signal arrives in the middle of a run.
class FakeHost : public UnattendedHost {
 public:
  explicit FakeHost(std::string own_path) : own_path_(std::move(own_path)) {}

  // The Ctrl-C arrives once `path` exists (its first test after that finds it pending).
  void break_when_exists(std::string path) { break_file_ = std::move(path); }
  // SIGTERM arrives once `path` exists.
  void terminate_when_exists(std::string path) { terminate_file_ = std::move(path); }

  std::string own_path() const override { return own_path_; }
  // Reports the break once: the path is cleared, so later calls return false even though the file
  // still exists.
  bool take_break() override {
    if (!break_file_.empty() && Exists(break_file_)) {
      break_file_.clear();
      return true;
    }
    return false;
  }
  // Unlike the break, the signal is not used up: it is reported for as long as the file exists.
  int ending_signal() const override {
    return !terminate_file_.empty() && Exists(terminate_file_) ? SIGTERM : 0;
  }

 private:
  static bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }
  std::string own_path_;
  std::string break_file_;
  std::string terminate_file_;
};

// A distribution directory with the package beside the installer's own path, drive C:, and
// the listing as a file in memory.
class Unattended {
 public:
  // The host's path is made from dir, so dir must stay declared before host. Only "dist" and an
  // empty "C" are created; directories below drive C: are left to the installation.
  Unattended() : host(dir / "dist/mvinstall"), listing_fd_(memfd_create("listing", MFD_CLOEXEC)) {
    ::mkdir((dir / "dist").c_str(), 0755);
    ::mkdir(drive_c().c_str(), 0755);
  }
  ~Unattended() {
    if (listing_fd_ >= 0) close(listing_fd_);
  }
  // The object owns the descriptor of the listing, and a copy would close it a second time.
  Unattended(const Unattended&) = delete;
  Unattended& operator=(const Unattended&) = delete;

  std::string drive_c() const { return dir / "C"; }
  std::string package_path() const { return dir / "dist/progdata.mv"; }
  void write_package(const std::string& bytes) { dir.write_file("dist/progdata.mv", bytes); }
  // C:\UIT, a link to the directory "buiten" beside drive C:.
  void link_out_of_drive() {
    // The target lies beside drive C:, not under it, so anything written through the link would
    // land outside the drive.
    std::filesystem::create_directory(dir / "buiten");
    std::filesystem::create_directory_symlink(dir / "buiten", drive_c() + "/UIT");
  }

  // Runs with the listing (kept back until the end, so that the run's own flush is what
  // puts it out), or without one (--quiet).
  UnattendedEnd run(bool quiet = false) {
    // The file system and the listing last for one run only, while the directory and the
    // descriptor stay for the checks that follow.
    DosFileSystem fs(drive_c());
    LineOutput listing(listing_fd_, std::chrono::hours(1));
    return RunUnattendedInstall(host, fs, quiet ? nullptr : &listing);
  }
  UnattendedEnd run_with_listing_on(int fd) {
    DosFileSystem fs(drive_c());
    LineOutput listing(fd, std::chrono::milliseconds(0));
    return RunUnattendedInstall(host, fs, &listing);
  }
  std::string listing() const {
    std::string out;
    char buffer[4096];
    ssize_t n;
    off_t at = 0;
    // pread leaves the file position alone, so reading the listing back does not move the place
    // where a later run would write.
    while ((n = pread(listing_fd_, buffer, sizeof buffer, at)) > 0) {
      out.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return out;
  }
  std::string installed(const std::string& relative) const {
    std::string content;
    // Keeps a missing file apart from an empty one, which gives "".
    return test::TempDir::read_file(drive_c() + "/" + relative, content) ? content : "(absent)";
  }

  test::TempDir dir;
  FakeHost host;

 private:
  int listing_fd_;
};

// For tests that need one installation. The failure test makes plain Unattended objects itself,
// because each of its cases needs a new drive.
class UnattendedInstall : public ::testing::Test, public Unattended {};

TEST_F(UnattendedInstall, UnpacksEveryEntryAndListsItsPath) {
  // The entries differ on purpose: a plain one, one with a byte above 127 and more data than two
  // chunks of 32000 hold, and an empty one without a drive letter. Byte 0x82 is é in code page
  // 437, hence C3 A9 in the listing and in the host file name. The order matters as well: MV
  // exists by the time DATA is needed under it.
  write_package(PackageBytes({{"C:\\MV\\LEESMIJ.TXT", "lees mij"},
                              {"C:\\MV\\DATA\\CAF\x82.DAT", std::string(70000, 'd')},
                              {"MV\\LEEG.TXT", ""}}));
  const UnattendedEnd end = run();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(UnattendedFailureLine(end), "");
  EXPECT_EQ(listing(),
            "C:\\MV\\LEESMIJ.TXT\n"
            "C:\\MV\\DATA\\CAF\xC3\xA9.DAT\n"
            "MV\\LEEG.TXT\n")
      << "each DOS path as UTF-8 of its code page 437 glyphs";
  EXPECT_EQ(installed("MV/LEESMIJ.TXT"), "lees mij");
  EXPECT_EQ(installed("MV/DATA/CAF\xC3\xA9.DAT"), std::string(70000, 'd'));
  EXPECT_EQ(installed("MV/LEEG.TXT"), "");
}

TEST_F(UnattendedInstall, QuietListsNothing) {
  write_package(PackageBytes({{"C:\\MV\\A.TXT", "a"}, {"C:\\MV\\B.TXT", "b"}}));
  const UnattendedEnd end = run(true);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(listing(), "");
  EXPECT_EQ(installed("MV/A.TXT"), "a");
  EXPECT_EQ(installed("MV/B.TXT"), "b");
}

TEST(UnattendedInstallFailure, EndsWithItsErrorNumberAndLineKeepingWhatWasDone) {
  // A good entry put before the faulty part in all cases but the first, to show that earlier work
  // is kept. Entries simply follow one another, so packages can be joined as strings.
  const std::string first = PackageBytes({{"C:\\MV\\EERSTE.TXT", "een"}});
  // A function and not a string, because the package path is known only once the case has its
  // temporary directory.
  const auto cut_line = [](const Unattended& t) {
    return "mvinstall: error 100 (read error: package cut short or damaged): " +
           t.package_path() + "\n";
  };
  // The inner lambda copies the line, since the parameter is gone by the time the line is
  // compared.
  const auto fixed = [](std::string line) { return [line](const Unattended&) { return line; }; };
  struct Case {
    const char* name;
    std::function<void(Unattended&)> prepare;  // writes the package, or not
    int status;
    std::function<std::string(const Unattended&)> line;
    const char* listed;
  };
  const Case cases[] = {
      {"missing package", [](Unattended&) {}, 2,
       [](const Unattended& t) {
         return "mvinstall: error 2 (file not found): " + t.package_path() + "\n";
       },
       ""},
      {"package cut inside a header",
       [&](Unattended& t) { t.write_package(first + std::string(30, 'h')); }, 100, cut_line,
       "C:\\MV\\EERSTE.TXT\n"},
      {"package cut inside data",
       [&](Unattended& t) {
         // The header announces 100 bytes but only the 4 of "kort" follow. The path is listed all
         // the same, as listing comes before the data is read.
         t.write_package(first + test::HeaderBytesOf("C:\\MV\\KORT.TXT", 100) + "kort");
       },
       100, cut_line, "C:\\MV\\EERSTE.TXT\nC:\\MV\\KORT.TXT\n"},
      {"a link leading out of drive C:",
       [&](Unattended& t) {
         t.link_out_of_drive();
         t.write_package(first + PackageBytes({{"C:\\UIT\\X.TXT", "x"}}));
       },
       5, fixed("mvinstall: error 5 (access denied): C:\\UIT\\X.TXT\n"),
       "C:\\MV\\EERSTE.TXT\nC:\\UIT\\X.TXT\n"},
      {"a missing directory two levels down",
       [&](Unattended& t) {
         // Neither NIET nor DIEP exists. One missing level is created, as MV is for the first
         // entry, but two give error 3.
         t.write_package(first + PackageBytes({{"C:\\NIET\\DIEP\\F.TXT", "f"}}));
       },
       3, fixed("mvinstall: error 3 (path not found): C:\\NIET\\DIEP\\F.TXT\n"),
       "C:\\MV\\EERSTE.TXT\nC:\\NIET\\DIEP\\F.TXT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unattended t;
    c.prepare(t);
    const UnattendedEnd end = t.run();
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(UnattendedFailureLine(end), c.line(t));
    EXPECT_EQ(t.listing(), c.listed) << "the listing is flushed before the failure line";
    // The missing package installs nothing, so there is no first file to look for.
    if (std::string(c.listed).empty()) continue;
    EXPECT_EQ(t.installed("MV/EERSTE.TXT"), "een") << "what was done stays";
  }
  // Nothing leaves drive C: through the link.
  Unattended t;
  // Repeated with the link entry alone on a new drive, so that the directory outside can be
  // checked after the run.
  t.link_out_of_drive();
  t.write_package(PackageBytes({{"C:\\UIT\\X.TXT", "x"}}));
  EXPECT_EQ(t.run().status, 5);
  EXPECT_TRUE(std::filesystem::is_empty(t.dir / "buiten"));
}

TEST_F(UnattendedInstall, CtrlCEndsTheRunAfterTheNextListedPath) {
  write_package(PackageBytes({{"C:\\MV\\A.TXT", "a"}, {"C:\\MV\\B.TXT", "b"}, {"C:\\MV\\C.TXT", "c"}}));
  // The break is looked at after a path is listed and before its file is made. A is already being
  // written when the key comes, so it is completed; B is listed, the break is found, and B is
  // never created.
  host.break_when_exists(drive_c() + "/MV/A.TXT");  // pressed while A is written
  const UnattendedEnd end = run();
  EXPECT_EQ(end.status, 255);
  EXPECT_EQ(UnattendedFailureLine(end), "mvinstall: interrupted (255)\n");
  EXPECT_EQ(listing(), "C:\\MV\\A.TXT\nC:\\MV\\B.TXT\n");
  EXPECT_EQ(installed("MV/A.TXT"), "a");
  EXPECT_EQ(installed("MV/B.TXT"), "(absent)") << "the entry whose path was listed last";
}

TEST_F(UnattendedInstall, CtrlCDuringTheLastEntryStillEndsTheRun) {
  write_package(PackageBytes({{"C:\\MV\\A.TXT", "a"}, {"C:\\MV\\B.TXT", "b"}}));
  // No path is listed after B, so the break has to be looked at once more at the end. B itself is
  // complete, yet the status is 255.
  host.break_when_exists(drive_c() + "/MV/B.TXT");
  const UnattendedEnd end = run();
  EXPECT_EQ(end.status, 255) << "a run that was broken off never reports success";
  EXPECT_EQ(installed("MV/B.TXT"), "b");
}

TEST_F(UnattendedInstall, AnEndingSignalEndsTheRunAfterTheChunkBeingWritten) {
  write_package(PackageBytes({{"C:\\MV\\A.TXT", "a"},
                              {"C:\\MV\\B.DAT", std::string(100000, 'b')},
                              {"C:\\MV\\C.TXT", "c"}}));
  // The signal is looked at between chunks and not just between entries. B.DAT exists once its
  // writing starts, so the run stops after the first 32000 of its 100000 bytes.
  host.terminate_when_exists(drive_c() + "/MV/B.DAT");
  const UnattendedEnd end = run();
  // The shell's convention for a process ended by a signal: 128 + 15 = 143.
  EXPECT_EQ(end.status, 128 + SIGTERM);
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_EQ(UnattendedFailureLine(end), "") << "nothing is written for a signal";
  EXPECT_EQ(listing(), "C:\\MV\\A.TXT\nC:\\MV\\B.DAT\n") << "the listing still goes out";
  EXPECT_EQ(installed("MV/A.TXT"), "a");
  EXPECT_EQ(installed("MV/B.DAT"), std::string(32000, 'b')) << "as far as it got: one chunk";
  EXPECT_EQ(installed("MV/C.TXT"), "(absent)");
}

TEST_F(UnattendedInstall, AListingThatCannotBeWrittenStopsNothingButFailsTheRun) {
  // By default SIGPIPE would end the test process at the first write; ignored, it lets the write
  // fail with EPIPE.
  const test::IgnoredSignal no_sigpipe(SIGPIPE);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);  // the reader has gone

  write_package(PackageBytes({{"C:\\MV\\A.TXT", "a"}, {"C:\\MV\\B.TXT", "b"}}));
  UnattendedEnd end = run_with_listing_on(fds[1]);
  // The write error is remembered while the files are still unpacked, and becomes the status only
  // because nothing else failed.
  EXPECT_EQ(end.status, 101);
  EXPECT_EQ(end.listing_error, EPIPE);
  EXPECT_EQ(UnattendedFailureLine(end),
            "mvinstall: error 101 (write error): standard output: Broken pipe\n");
  EXPECT_EQ(installed("MV/A.TXT"), "a");
  EXPECT_EQ(installed("MV/B.TXT"), "b") << "the installation went on to its end";

  // A failure of the installation itself is what the run reports.
  write_package(PackageBytes({{"C:\\MV\\C.TXT", "c"}, {"C:\\NIET\\DIEP\\F.TXT", "f"}}));
  // Both failures occur in this run: the listing still has no reader and F.TXT has no directory.
  // Status 3 must win over 101, and the line names the file, not standard output.
  end = run_with_listing_on(fds[1]);
  EXPECT_EQ(end.status, 3);
  EXPECT_EQ(UnattendedFailureLine(end),
            "mvinstall: error 3 (path not found): C:\\NIET\\DIEP\\F.TXT\n");

  close(fds[1]);
}

}  // namespace
}  // namespace mv
