/*
 * Checks a drive C: that lives in a host directory: how DOS paths become host paths, which DOS
 * error number a failure gives, and how an open file reads, writes, moves and closes. The
 * fixture's tests each start from a freshly filled directory and go through one DosFileSystem, so
 * what it learned about a directory carries over between the steps of a test but not between
 * tests. DOS paths go through resolve, open_read, create and make_directory, while open_host_read
 * takes host paths. The remaining tests need no fixture. Tests that change the working directory
 * or the SIGUSR1 handler put it back, since both belong to the whole process.
 */
#include "platform/dos/dos_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_error.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// A drive C: in a fresh temporary directory, holding:
//   Mv/Setup.Exe       "setup"
//   readme.txt         "lower"
//   README.TXT         "upper"
//   FILE.TXT           "0123456789"
//   RO.TXT             "keep me", mode 0444
//   Dir/
//   Link -> Mv         (a symbolic link that was there before)
class DosFileSystemTest : public testing::Test {
 protected:
  // The drive is a member and so is constructed before this runs, on a directory that is still
  // empty. The tests therefore rely on names being looked up when a path is used, not when the
  // drive is made.
  void SetUp() override {
    dir_.write_file("Mv/Setup.Exe", "setup");
    // Two names that differ only in case need a host file system that tells them apart; the lookup
    // tests use the pair to see which one is chosen.
    dir_.write_file("readme.txt", "lower");
    dir_.write_file("README.TXT", "upper");
    dir_.write_file("FILE.TXT", "0123456789");
    ASSERT_EQ(::chmod(dir_.write_file("RO.TXT", "keep me").c_str(), 0444), 0);
    fs::create_directory(dir_ / "Dir");
    fs::create_directory_symlink("Mv", dir_ / "Link");
  }

  // An empty path gives the directory itself, which is what the "C:" case expects as its host
  // path.
  std::string Host(const std::string& relative) const {
    return relative.empty() ? dir_.path() : dir_ / relative;
  }
  // Meant for a file just opened: it asks for size() bytes in one read_exact from the current
  // position. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
  // value.
  static std::string ReadAll(DosFile& file) {
    std::string content(static_cast<std::size_t>(file.size()), '\0');
    EXPECT_EQ(file.read_exact(content.data(), content.size()), 0);
    return content;
  }
  // The count is compared only after success, since a failed write may have stored part of the
  // text. The error goes back to the caller to be checked there.
  static uint16_t WriteText(DosFile& file, const std::string& text) {
    std::size_t written = 0;
    uint16_t error = file.write(text.data(), text.size(), written);
    if (error == 0) {
      EXPECT_EQ(written, text.size());
    }
    return error;
  }

  // Must stay declared before drive_, whose initializer uses its path. Members are destroyed in
  // reverse order, so the drive also goes before its directory.
  test::TempDir dir_;
  DosFileSystem drive_{dir_.path()};
};

// One path and what resolve must say about it. A null host_relative marks a refused path, for
// which host_path and exists are not compared; an empty one means the drive's root.
struct ResolveCase {
  const char* label;
  // A std::string with an explicit length where needed, because one case has a NUL inside: 8 bytes
  // of name, the NUL and 8 more bytes make 17. A plain C string would end at FILE.TXT and test
  // something else.
  std::string dos_path;
  uint16_t error;
  const char* host_relative;  // expected host path below the drive's directory
  bool exists;
};

// A missing last name is no error: the result is 0 with exists false, so that a create can use the
// path. A missing directory before it is error 3. For "Readme.Txt" neither spelling matches
// exactly, and README.TXT wins because 'R' (0x52) sorts before 'r' (0x72). Byte 0x82 is an e with
// acute accent in code page 437, hence C3 A9 in the UTF-8 host name. A followed link stays in the
// host path under its own name.
TEST_F(DosFileSystemTest, ResolvesLikeDosWithoutRegardToCase) {
  const uint16_t k3 = dos_error::kPathNotFound;
  const std::vector<ResolveCase> cases = {
      {"exact", "Mv\\Setup.Exe", 0, "Mv/Setup.Exe", true},
      {"upper case", "MV\\SETUP.EXE", 0, "Mv/Setup.Exe", true},
      {"lower case", "mv\\setup.exe", 0, "Mv/Setup.Exe", true},
      {"drive, leading separator", "C:\\MV\\SETUP.EXE", 0, "Mv/Setup.Exe", true},
      {"lower-case drive, slashes, repeated", "c:/mv//\\setup.exe", 0, "Mv/Setup.Exe", true},
      {"dots", ".\\MV\\.\\SETUP.EXE", 0, "Mv/Setup.Exe", true},
      {"dot-dot inside", "\\MV\\..\\FILE.TXT", 0, "FILE.TXT", true},
      {"exact match preferred (lower)", "readme.txt", 0, "readme.txt", true},
      {"exact match preferred (upper)", "README.TXT", 0, "README.TXT", true},
      {"no exact match: first in byte order", "Readme.Txt", 0, "README.TXT", true},
      {"missing last name keeps its spelling", "MV\\New.Txt", 0, "Mv/New.Txt", false},
      {"cp437 name", "CAF\x82.TXT", 0, "CAF\xC3\xA9.TXT", false},
      {"symbolic link followed", "LINK\\SETUP.EXE", 0, "Link/Setup.Exe", true},
      {"drive only is the root", "C:", 0, "", true},
      {"dot-dot above root", "..\\FILE.TXT", k3, nullptr, false},
      {"dot-dot above root from a directory", "MV\\..\\..\\FILE.TXT", k3, nullptr, false},
      {"other drive", "D:\\FILE.TXT", k3, nullptr, false},
      {"missing directory on the way", "NODIR\\FILE.TXT", k3, nullptr, false},
      {"file as directory on the way", "FILE.TXT\\X", k3, nullptr, false},
      {"NUL with an escape behind it", std::string("FILE.TXT\0/../../x", 17), k3, nullptr, false},
      {"wildcard", "*.TXT", k3, nullptr, false},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.label);
    DosFileSystem::Resolution r = drive_.resolve(c.dos_path);
    EXPECT_EQ(r.error, c.error);
    if (c.host_relative != nullptr) {
      EXPECT_EQ(r.host_path, Host(c.host_relative));
      EXPECT_EQ(r.exists, c.exists);
    }
  }
}

TEST_F(DosFileSystemTest, AbsoluteHostPathStaysOnTheDrive) {
  // A host path given as a DOS path is taken from the drive's root, not the host's.
  dir_.write_file("etc/passwd", "inside");
  DosFile file;
  ASSERT_EQ(drive_.open_read("/etc/passwd", file), 0);
  EXPECT_EQ(ReadAll(file), "inside");
  // For a directory /a/b this looks for a/b/FILE.TXT below the drive, where no such directory
  // exists, so the result is 3 although the host path itself is valid.
  EXPECT_EQ(drive_.resolve(dir_.path() + "/FILE.TXT").error, dos_error::kPathNotFound);
}

enum class Op { kOpen, kCreate, kMakeDirectory };

// The expected numbers are written out rather than taken from dos_error, so the table also pins
// the values: 2 for a missing file, 3 for a bad path, 5 for access denied, 0 for success.
struct ErrorCase {
  const char* label;
  Op op;
  std::string dos_path;
  uint16_t expected;
};

// The order of the cases matters at the end: "mkdir inside a new one" needs the NEWDIR made two
// cases earlier, and reaches it in lower case. A trailing separator is refused with 3 for files
// but accepted for a new directory.
TEST_F(DosFileSystemTest, ErrorNumbers) {
  const std::vector<ErrorCase> cases = {
      {"open existing", Op::kOpen, "FILE.TXT", 0},
      {"open missing file", Op::kOpen, "MISSING.TXT", 2},
      {"open in missing directory", Op::kOpen, "NODIR\\FILE.TXT", 3},
      {"open with a file as directory", Op::kOpen, "FILE.TXT\\X", 3},
      {"open a directory", Op::kOpen, "DIR", 5},
      {"open with trailing separator", Op::kOpen, "FILE.TXT\\", 3},
      {"open the drive", Op::kOpen, "C:", 3},
      {"open on another drive", Op::kOpen, "A:\\FILE.TXT", 3},
      {"create read-only file", Op::kCreate, "ro.txt", 5},
      {"create over a directory", Op::kCreate, "dir", 5},
      {"create in missing directory", Op::kCreate, "NODIR\\NEW.TXT", 3},
      {"create with a file as directory", Op::kCreate, "FILE.TXT\\NEW.TXT", 3},
      {"create with trailing separator", Op::kCreate, "NEW.TXT\\", 3},
      {"create the root", Op::kCreate, "C:\\", 3},
      {"create with a bad character", Op::kCreate, "A+B.TXT", 3},
      {"create above the root", Op::kCreate, "..\\NEW.TXT", 3},
      {"mkdir existing directory", Op::kMakeDirectory, "DIR", 5},
      {"mkdir over a file", Op::kMakeDirectory, "file.txt", 5},
      {"mkdir with missing parent", Op::kMakeDirectory, "NODIR\\SUB", 3},
      {"mkdir drive only", Op::kMakeDirectory, "C:", 5},
      {"mkdir root", Op::kMakeDirectory, "C:\\", 5},
      {"mkdir above the root", Op::kMakeDirectory, "..\\X", 3},
      {"mkdir new", Op::kMakeDirectory, "NEWDIR", 0},
      {"mkdir new with trailing separator", Op::kMakeDirectory, "C:\\NEWDIR2\\", 0},
      {"mkdir inside a new one", Op::kMakeDirectory, "newdir\\SUB", 0},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new object for each case, so that a file opened by an earlier case cannot make the is_open
    // check below pass or fail.
    DosFile file;
    uint16_t got = 0;
    switch (c.op) {
      case Op::kOpen:
        got = drive_.open_read(c.dos_path, file);
        break;
      case Op::kCreate:
        got = drive_.create(c.dos_path, file);
        break;
      case Op::kMakeDirectory:
        got = drive_.make_directory(c.dos_path);
        break;
    }
    EXPECT_EQ(got, c.expected);
    // Only a successful open or create may leave the file open; a failure or a make_directory must
    // leave it closed.
    EXPECT_EQ(file.is_open(), c.op != Op::kMakeDirectory && c.expected == 0);
  }
  EXPECT_TRUE(fs::is_directory(Host("NEWDIR")));
  EXPECT_TRUE(fs::is_directory(Host("NEWDIR2")));
  // The path given was newdir\SUB, so finding SUB here shows that the lower-case name met the
  // existing NEWDIR.
  EXPECT_TRUE(fs::is_directory(Host("NEWDIR/SUB")));
}

TEST_F(DosFileSystemTest, ReadOnlyFileIsRefusedAndLeftWhole) {
  // Runs as root in CI, where the host itself would allow the write.
  DosFile file;
  EXPECT_EQ(drive_.create("C:\\RO.TXT", file), dos_error::kAccessDenied);
  EXPECT_FALSE(file.is_open());
  // The error alone would not show whether the file was emptied before the refusal; the content
  // does.
  EXPECT_EQ(test::FileContent(Host("RO.TXT")), "keep me");
}

TEST_F(DosFileSystemTest, CreateUsesTheExistingSpellingOrTheNameAsGiven) {
  DosFile file;
  ASSERT_EQ(drive_.create("MV\\SETUP.EXE", file), 0);
  // The old five bytes are gone as soon as create returns, before anything is written.
  EXPECT_EQ(file.size(), 0);
  EXPECT_EQ(WriteText(file, "replaced"), 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(test::FileContent(Host("Mv/Setup.Exe")), "replaced");
  // A lookup that missed the existing spelling would have made this second file beside Setup.Exe.
  EXPECT_FALSE(fs::exists(Host("Mv/SETUP.EXE")));

  ASSERT_EQ(drive_.create("mv\\NewFile.Txt", file), 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_TRUE(fs::exists(Host("Mv/NewFile.Txt")));

  ASSERT_EQ(drive_.create("CAF\x82.TXT", file), 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_TRUE(fs::exists(Host("CAF\xC3\xA9.TXT")));
}

// Names made through the drive must join what it already knows of a directory. If they did not, a
// later create in other letters would make a second file beside the first.
TEST_F(DosFileSystemTest, CacheSeesNewNamesAndOldOnes) {
  dir_.write_file("Dir/Old.txt", "old");
  DosFile file;
  // The first lookup reads the directory.
  ASSERT_EQ(drive_.open_read("DIR\\OLD.TXT", file), 0);
  EXPECT_EQ(ReadAll(file), "old");

  // The object still holds Old.txt open here; the create puts the new file in its place.
  ASSERT_EQ(drive_.create("DIR\\New.Txt", file), 0);
  EXPECT_EQ(WriteText(file, "first"), 0);
  EXPECT_EQ(file.close(), 0);
  // The same name in other letters is the file just made, not a second one.
  ASSERT_EQ(drive_.create("dir\\NEW.TXT", file), 0);
  EXPECT_EQ(WriteText(file, "second"), 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(drive_.resolve("DIR\\new.txt").host_path, Host("Dir/New.Txt"));
  EXPECT_EQ(test::FileContent(Host("Dir/New.Txt")), "second");
  // Old.txt and New.Txt make two entries; a third would be a NEW.TXT made beside New.Txt.
  EXPECT_EQ(std::distance(fs::directory_iterator(Host("Dir")), fs::directory_iterator()), 2);

  // A directory made here is known at once, and so is what is made in it.
  ASSERT_EQ(drive_.make_directory("DIR\\SubDir"), 0);
  ASSERT_EQ(drive_.create("dir\\SUBDIR\\a.txt", file), 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_TRUE(fs::exists(Host("Dir/SubDir/a.txt")));
  ASSERT_EQ(drive_.open_read("DIR\\SUBDIR\\A.TXT", file), 0);
  // The directory is on disk as SubDir, so the refusal shows that an existing name is found in
  // other letters here too.
  EXPECT_EQ(drive_.make_directory("DIR\\SUBDIR"), dos_error::kAccessDenied);

  ASSERT_EQ(drive_.open_read("dir\\old.txt", file), 0);
  EXPECT_EQ(ReadAll(file), "old");
}

TEST_F(DosFileSystemTest, FileThatAppearsAfterTheDirectoryWasReadIsTreatedAsExisting) {
  DosFile file;
  // This failure must not be remembered: the same path has to work once the directory has been
  // made.
  ASSERT_EQ(drive_.create("LATER\\FIRST.TXT", file), dos_error::kPathNotFound);
  ASSERT_EQ(drive_.make_directory("LATER"), 0);
  ASSERT_EQ(drive_.create("LATER\\FIRST.TXT", file), 0);  // the directory is known now
  EXPECT_EQ(file.close(), 0);
  // Made behind the file system's back, after it read the directory.
  dir_.write_file("LATER/SECOND.TXT", "old content");
  dir_.write_file("LATER/LOCKED.TXT", "locked");
  ::chmod(Host("LATER/LOCKED.TXT").c_str(), 0444);

  ASSERT_EQ(drive_.create("LATER\\SECOND.TXT", file), 0);
  EXPECT_EQ(WriteText(file, "new"), 0);
  EXPECT_EQ(file.close(), 0);
  // Writing three bytes over "old content" without emptying it first would leave "new content".
  EXPECT_EQ(test::FileContent(Host("LATER/SECOND.TXT")), "new") << "truncated, not appended to";
  // The read-only mode has to be honoured even for a name that was not there when the directory
  // was read.
  EXPECT_EQ(drive_.create("LATER\\LOCKED.TXT", file), dos_error::kAccessDenied);
  EXPECT_EQ(test::FileContent(Host("LATER/LOCKED.TXT")), "locked");
}

// The ten bytes are taken as 4, then 5, then the last 1, with the position at 4, 9 and 10. A read
// that comes up short succeeds and tells the count in got, while read_exact turns the same
// shortage into kReadError.
TEST_F(DosFileSystemTest, ReadsAdvanceThePositionAndShortFixedReadsFail) {
  DosFile file;
  ASSERT_EQ(drive_.open_read("FILE.TXT", file), 0);
  EXPECT_EQ(file.size(), 10);
  EXPECT_EQ(file.position(), 0);
  EXPECT_FALSE(file.at_end());

  char buffer[16] = {};
  std::size_t got = 0;
  ASSERT_EQ(file.read(buffer, 4, got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file.position(), 4);

  ASSERT_EQ(file.read_exact(buffer, 5), 0);
  EXPECT_EQ(std::string(buffer, 5), "45678");
  EXPECT_EQ(file.position(), 9);
  EXPECT_FALSE(file.at_end());

  // One byte is left: a read of more delivers it, then the end gives 0 bytes.
  ASSERT_EQ(file.read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 1u);
  EXPECT_TRUE(file.at_end());
  ASSERT_EQ(file.read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file.read_exact(buffer, 1), dos_error::kReadError);
  EXPECT_EQ(file.close(), 0);

  ASSERT_EQ(drive_.open_read("FILE.TXT", file), 0);
  // One byte more than the file holds: the call fails, yet the ten bytes there are have been
  // consumed, as the position shows.
  EXPECT_EQ(file.read_exact(buffer, 11), dos_error::kReadError);
  EXPECT_EQ(file.position(), 10);
}

TEST_F(DosFileSystemTest, FilesMoveAndCloseOnce) {
  DosFile first;
  ASSERT_EQ(drive_.open_read("FILE.TXT", first), 0);
  DosFile second(std::move(first));
  // Looks at the moved-from object on purpose: it must have given up its descriptor, or both
  // objects would close the same one.
  EXPECT_FALSE(first.is_open());
  EXPECT_TRUE(second.is_open());
  EXPECT_EQ(second.size(), 10);
  EXPECT_EQ(second.close(), 0);
  EXPECT_FALSE(second.is_open());
  // A second close is reported as an error instead of being passed over.
  EXPECT_EQ(second.close(), dos_error::kGeneralFailure);
}

TEST_F(DosFileSystemTest, WriteThatComesUpShortIsWriteError) {
  DosFile file;
  ASSERT_EQ(drive_.create("big.dat", file), 0);
  const std::string data(100, 'x');
  // Starts at a value that is neither 0 nor 40, so a count left unset would show.
  std::size_t written = 1;
  {
    // The inner block destroys the limit object before the count is checked. Of the 100 bytes 40
    // fit, and written must say so although the write as a whole fails.
    test::FileSizeLimit limit(40);  // fills up as a disk does
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(file.write(data.data(), data.size(), written), dos_error::kWriteError);
  }
  EXPECT_EQ(written, 40u);
}

// The input files must be regular files: a FIFO (even one without a writer, which would
// block a plain open), a device, or a link to one is refused with 5 at once.
TEST_F(DosFileSystemTest, HostFilesThatAreNoRegularFilesAreRefusedWithoutBlocking) {
  // Each kind is made under its own label, so the names do not collide and nothing has to be
  // removed between rounds.
  for (const test::NonRegularFile& kind : test::NonRegularFiles()) {
    SCOPED_TRACE(kind.label);
    if (!kind.make(dir_ / kind.label)) continue;  // not to be made by this process
    DosFile file;
    EXPECT_EQ(drive_.open_host_read(dir_ / kind.label, file), dos_error::kAccessDenied);
    EXPECT_FALSE(file.is_open());
  }
}

TEST_F(DosFileSystemTest, HostFilesAreMatchedWithoutRegardToCase) {
  dir_.write_file("DemoInf.TXT", "info");
  dir_.write_file("progdata.mv", "lower");
  dir_.write_file("PROGDATA.MV", "upper");
  const std::string source_dir = dir_.path() + "/";

  DosFile file;
  ASSERT_EQ(drive_.open_host_read(source_dir + "demoinf.txt", file), 0);
  EXPECT_EQ(ReadAll(file), "info");
  ASSERT_EQ(drive_.open_host_read(source_dir + "progdata.mv", file), 0);
  EXPECT_EQ(ReadAll(file), "lower");
  ASSERT_EQ(drive_.open_host_read(source_dir + "PROGDATA.MV", file), 0);
  EXPECT_EQ(ReadAll(file), "upper");

  // A missing last name is 2, a missing directory or a file used as one is 3, and a directory in
  // place of the file is 5.
  EXPECT_EQ(drive_.open_host_read(source_dir + "missing.txt", file), dos_error::kFileNotFound);
  EXPECT_EQ(drive_.open_host_read(source_dir + "nodir/demoinf.txt", file),
            dos_error::kPathNotFound);
  EXPECT_EQ(drive_.open_host_read(source_dir + "DemoInf.TXT/x", file), dos_error::kPathNotFound);
  EXPECT_EQ(drive_.open_host_read(source_dir + "Dir", file), dos_error::kAccessDenied);

  // A relative directory, or none, is the working directory.
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  // Goes back to the old working directory in its destructor, because a failing ASSERT below
  // returns from the test early. It also runs before the fixture removes the temporary directory.
  struct Restore {
    fs::path path;
    ~Restore() { fs::current_path(path); }
  } restore{previous};
  ASSERT_EQ(drive_.open_host_read("DEMOINF.txt", file), 0);
  EXPECT_EQ(ReadAll(file), "info");
  // The directory is used as given; only the last name is matched.
  ASSERT_EQ(drive_.open_host_read("Mv/setup.exe", file), 0);
  EXPECT_EQ(ReadAll(file), "setup");
  EXPECT_EQ(drive_.open_host_read("mv/setup.exe", file), dos_error::kPathNotFound);
}

TEST_F(DosFileSystemTest, InputFilesMustBeRegularFilesAndAreRefusedWithoutBlocking) {
  // The installer's two input files; a FIFO of either name would block an open that
  // waits for a writer.
  for (const char* name : {"progdata.mv", "demoinf.txt"}) {
    SCOPED_TRACE(name);
    // A directory of its own, not the drive's: open_host_read is not bound to drive C:.
    test::TempDir source;
    const std::string path = source / name;
    for (const test::NonRegularFile& kind : test::NonRegularFiles()) {
      SCOPED_TRACE(kind.label);
      if (!kind.make(path)) continue;  // not to be made by this process
      DosFile file;
      // Looked up as the installer looks its files up, in another case too.
      EXPECT_EQ(drive_.open_host_read(source / FoldAsciiCase(name), file),
                dos_error::kAccessDenied);
      EXPECT_FALSE(file.is_open());
      // Every kind is made under the same name here, so the last one has to go before the next can
      // be made.
      fs::remove(path);
    }
  }
}

namespace {
// Does nothing, but has to be installed: by default SIGUSR1 would end the process, and an ignored
// signal would not break off the read.
extern "C" void IgnoreSignal(int) {}
}  // namespace

TEST(DosFileTest, ReadBrokenOffBySignalIsTheUserBreak) {
  // A handler without SA_RESTART, as the installer's Ctrl-C handler is installed: a
  // blocking read fails with EINTR instead of going on.
  struct sigaction action {};
  // The structure was zeroed above, so sa_flags has no SA_RESTART and the system does not restart
  // the read by itself.
  action.sa_handler = IgnoreSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Kept open until the test ends. With no writer left, the read would see the end of the pipe and
  // return at once instead of blocking.
  const UniqueFd write_end(ends[1]);
  DosFile file = DosFile::FromDescriptor(UniqueFd(ends[0]));  // nothing is ever written

  // Atomic because this thread sets it while the other one polls it.
  std::atomic<bool> returned{false};
  // Taken before the second thread starts, so that the signal goes to the thread that reads and
  // not to the sender itself.
  const pthread_t reader = ::pthread_self();
  // The signal is sent until the read has returned: one that comes before the read blocks
  // is simply handled, the first after it breaks the read off.
  std::thread interrupter([&] {
    // Bounds the sending: at one signal every 5 ms, ten seconds allow about 2000 at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
      ::pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  char buffer[16];
  // Starts at 99 to show that a broken-off read sets the count to 0 itself.
  std::size_t got = 99;
  const uint16_t error = file.read(buffer, sizeof buffer, got);
  returned = true;
  // The flag must be set before this, or the join would last until the deadline. The old handler
  // may come back only after it, since a late signal would then meet the default action and end
  // the process.
  interrupter.join();
  ::sigaction(SIGUSR1, &saved, nullptr);

  EXPECT_EQ(error, dos_error::kUserBreak);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file.position(), 0);
}

// The root is made absolute and normalized, so "//Sub/..//" behind the directory falls away
// entirely. Only "/" keeps its slash, being nothing else, and an empty name means the working
// directory.
TEST(DosFileSystemRootTest, DriveDirectoryIsAbsoluteWithoutTrailingSlash) {
  test::TempDir dir;
  fs::create_directory(dir / "Sub");
  EXPECT_EQ(DosFileSystem(dir.path() + "/").root(), dir.path());
  EXPECT_EQ(DosFileSystem(dir.path() + "//Sub/..//").root(), dir.path());
  EXPECT_EQ(DosFileSystem("/").root(), "/");

  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  // Read back from the system rather than taken from dir.path(), because the two can differ when a
  // link lies on the way to the temporary directory.
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(DosFileSystem("Sub").root(), cwd + "/Sub");
  EXPECT_EQ(DosFileSystem(".").root(), cwd);
  EXPECT_EQ(DosFileSystem("").root(), cwd);
  // Reached even when a check above fails, since those are EXPECTs, and it runs before dir is
  // destroyed.
  fs::current_path(previous);
}

TEST(DosFileSystemRootTest, HostRootWorksAsDrive) {
  // Joining names to "/" must not give "//name".
  DosFileSystem drive("/");
  // Only resolves, so nothing is made in the host's root. The name is missing, which for a last
  // name means error 0 and exists false.
  DosFileSystem::Resolution r = drive.resolve("\\NO-SUCH-NAME-HERE");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.host_path, "/NO-SUCH-NAME-HERE");
  EXPECT_FALSE(r.exists);
}

struct ErrnoCase {
  int err;
  FileOp op;
  uint16_t expected;
};

// One errno can give different numbers, depending on the operation. ENOENT is 2 for an open, but 3
// for a create, where it is the directory that is missing. ENOSPC is 101 for a write or close and
// 5 for a create, and EIO is 161 for a read or open and 160 for a write or close. EINTR is 255 for
// every operation.
TEST(DosErrorFromErrnoTest, Table) {
  const std::vector<ErrnoCase> cases = {
      {ENOENT, FileOp::kOpen, 2},          {ENOENT, FileOp::kCreate, 3},
      {ENOENT, FileOp::kMakeDirectory, 3}, {ENOTDIR, FileOp::kOpen, 3},
      {ENAMETOOLONG, FileOp::kCreate, 3},  {ELOOP, FileOp::kOpen, 3},
      {EMFILE, FileOp::kOpen, 4},          {ENFILE, FileOp::kCreate, 4},
      {EACCES, FileOp::kOpen, 5},          {EPERM, FileOp::kCreate, 5},
      {EISDIR, FileOp::kCreate, 5},        {ETXTBSY, FileOp::kCreate, 5},
      {EEXIST, FileOp::kMakeDirectory, 5}, {EROFS, FileOp::kCreate, 150},
      {ENXIO, FileOp::kOpen, 152},         {ENODEV, FileOp::kOpen, 152},
      {ENOMEDIUM, FileOp::kRead, 152},     {EIO, FileOp::kRead, 161},
      {EIO, FileOp::kOpen, 161},           {EIO, FileOp::kWrite, 160},
      {EIO, FileOp::kClose, 160},          {ENOSPC, FileOp::kWrite, 101},
      {EDQUOT, FileOp::kWrite, 101},       {EFBIG, FileOp::kWrite, 101},
      {ENOSPC, FileOp::kClose, 101},       {ENOSPC, FileOp::kCreate, 5},
      {EDQUOT, FileOp::kMakeDirectory, 5}, {ENOMEM, FileOp::kOpen, 203},
      {EXDEV, FileOp::kOpen, 5},           {EXDEV, FileOp::kCreate, 5},
      {EINTR, FileOp::kOpen, 255},         {EINTR, FileOp::kCreate, 255},
      {EINTR, FileOp::kRead, 255},         {EINTR, FileOp::kWrite, 255},
      {EINTR, FileOp::kClose, 255},        {EINTR, FileOp::kMakeDirectory, 255},
      {EINVAL, FileOp::kWrite, 162},       {EBADF, FileOp::kClose, 162},
      {EOVERFLOW, FileOp::kOpen, 162},
  };
  for (const ErrnoCase& c : cases) {
    // The cast is needed because an enum class has no stream output of its own.
    SCOPED_TRACE(testing::Message() << "errno " << c.err << " op " << static_cast<int>(c.op));
    EXPECT_EQ(DosErrorFromErrno(c.err, c.op), c.expected);
  }
}

}  // namespace
}  // namespace mv
