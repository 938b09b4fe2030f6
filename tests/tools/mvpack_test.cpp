// The mvpack tool, run as a program: packages it writes, decoded with the installer's
// header code, its listing, and what it refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "package/package_entry_header.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The built mvpack, named by the build.
constexpr const char* kMvpack = MVPACK_BINARY;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

struct Decoded {
  PackageEntryHeader header;
  std::string data;
};

class MvpackTest : public ::testing::Test {
 protected:
  Result Run(const std::vector<std::string>& args) {
    const std::string out_file = work / "stdout";
    const std::string err_file = work / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {kMvpack};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    Result result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kMvpack, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot run " << kMvpack;
      return result;
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    TempDir::read_file(out_file, result.out);
    TempDir::read_file(err_file, result.err);
    return result;
  }

  // The entries of a package, read with the installer's header decoder.
  static std::vector<Decoded> Decode(const std::string& package_file) {
    std::string bytes;
    EXPECT_TRUE(TempDir::read_file(package_file, bytes)) << package_file;
    std::vector<Decoded> entries;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      HeaderBytes header{};
      if (bytes.size() - pos < header.size()) {
        ADD_FAILURE() << "package cut inside a header";
        break;
      }
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), header.size(), header.begin());
      pos += header.size();
      Decoded entry;
      EXPECT_EQ(DecodeHeader(header, entry.header), HeaderStatus::kValid);
      const auto size = static_cast<std::size_t>(std::max(entry.header.size, 0));
      entry.data = bytes.substr(pos, size);
      pos += size;
      entries.push_back(entry);
    }
    return entries;
  }
  static std::vector<std::string> Paths(const std::vector<Decoded>& entries) {
    std::vector<std::string> paths;
    for (const Decoded& entry : entries) paths.push_back(entry.header.path);
    return paths;
  }

  std::string package() const { return work / "progdata.mv"; }

  TempDir tree;  // host files to pack
  TempDir work;  // the package and the tool's output
};

TEST_F(MvpackTest, CreateFromATreePutsEachDirectorysFilesBeforeItsSubdirectories) {
  tree.write_file("LEESMIJ.TXT", "Lees mij.\r\n");
  tree.write_file("config.ini", "[mv]\r\n");
  tree.write_file("B/X.DAT", std::string("\0\x01\xFF", 3));
  tree.write_file("A/SUB/Z.TXT", "z");
  tree.write_file("A/Y.TXT", "y");
  tree.write_file("LEEG.TXT", "");

  const Result result = Run({"create", package(), "--prefix", "C:\\MV", tree.path()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");

  const std::vector<Decoded> entries = Decode(package());
  EXPECT_EQ(Paths(entries), (std::vector<std::string>{
                                "C:\\MV\\LEEG.TXT", "C:\\MV\\LEESMIJ.TXT", "C:\\MV\\config.ini",
                                "C:\\MV\\A\\Y.TXT", "C:\\MV\\A\\SUB\\Z.TXT", "C:\\MV\\B\\X.DAT"}));
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].header.size, 0);
  EXPECT_EQ(entries[1].data, "Lees mij.\r\n");
  EXPECT_EQ(entries[1].header.size, 11);
  EXPECT_EQ(entries[5].data, std::string("\0\x01\xFF", 3));

  const Result list = Run({"list", package()});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("          0  C:\\MV\\LEEG.TXT\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("         11  C:\\MV\\LEESMIJ.TXT\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("          3  C:\\MV\\B\\X.DAT\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("6 entries, 22 bytes of data"), std::string::npos) << list.out;
}

TEST_F(MvpackTest, CreateFromPairsKeepsTheGivenOrderAndTurnsUtf8IntoCodePage437) {
  const std::string first = tree.write_file("one", "first file");
  const std::string second = tree.write_file("caf\xC3\xA9.txt", std::string(70000, 'x'));
  const std::string third = tree.write_file("a=b", "equals in the host name");

  const Result result = Run({"create", package(), first + "=C:\\MV\\EEN.TXT",
                             second + "=C:\\MV\\CAF\xC3\x89.TXT", third + "=WORTEL.TXT"});
  ASSERT_EQ(result.status, 0) << result.err;

  const std::vector<Decoded> entries = Decode(package());
  EXPECT_EQ(Paths(entries),
            (std::vector<std::string>{"C:\\MV\\EEN.TXT", "C:\\MV\\CAF\x90.TXT", "WORTEL.TXT"}));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].data, std::string(70000, 'x'));
  EXPECT_EQ(entries[2].data, "equals in the host name");

  const Result list = Run({"list", package()});
  EXPECT_NE(list.out.find("C:\\MV\\CAF\xC3\x89.TXT"), std::string::npos) << list.out;
}

TEST_F(MvpackTest, SixtyCharacterPathIsPackedAndSixtyOneRefused) {
  const std::string file = tree.write_file("f", "data");
  const std::string sixty = "C:\\MV\\" + std::string(50, 'D') + "\\A.B";
  ASSERT_EQ(sixty.size(), 60u);
  const Result fits = Run(
      {"create", package(), file + "=C:\\MV\\" + std::string(50, 'D') + ".X", file + "=" + sixty});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(Paths(Decode(package())).back(), sixty);

  const Result refused = Run({"create", work / "other.mv", file + "=" + sixty + "C"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("61 characters"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(work / "other.mv"));
}

TEST_F(MvpackTest, RefusesPathsTheInstallerWouldRejectAndLeavesTheOldPackageAlone) {
  const std::string file = tree.write_file("f", "data");
  struct Case {
    std::string dos_path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "empty"},
      {"D:\\MV\\A.TXT", "rejects"},
      {"C:\\MV\\A+B.TXT", "rejects"},
      {"C:\\MV\\*.TXT", "rejects"},
      {"C:\\MV\\...", "rejects"},
      {"C:\\..\\A.TXT", "rejects"},
      {"C:\\MV\\TAB\tX", "rejects"},
      {"C:\\MV\\", "names a directory"},
      {"C:", "names a directory"},
      {"C:\\MV\\\xE6\x97\xA5.TXT", "code page 437 lacks"},
      {"C:\\MV\\\xFF.TXT", "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    work.write_file("progdata.mv", "old");
    const Result result = Run({"create", package(), file + "=" + c.dos_path});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    std::string content;
    TempDir::read_file(package(), content);
    EXPECT_EQ(content, "old");
  }
  // Nothing but the package and the captured output is left in its directory.
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(work.path())) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"progdata.mv", "stderr", "stdout"}));
}

TEST_F(MvpackTest, RefusesHostNamesWithoutCodePage437Form) {
  for (const std::string name : {"\xE6\x97\xA5\xE6\x9C\xAC.TXT", "BAD\xFF.TXT"}) {
    TempDir dir;
    dir.write_file("GOED.TXT", "fine");
    dir.write_file("SUB/" + name, "x");
    const Result result = Run({"create", package(), "--prefix", "C:\\MV", dir.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the name"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(package()));
  }
}

TEST_F(MvpackTest, RefusesAFileTooLargeForAnEntry) {
  const std::string big = tree.write_file("big.bin", "");
  fs::resize_file(big, uint64_t{1} << 31);  // sparse: INT32_MAX + 1 bytes
  const Result result = Run({"create", package(), big + "=C:\\MV\\BIG.BIN"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("more than a package entry holds"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(package()));
}

TEST_F(MvpackTest, RefusesPairsWhereASubdirectoryComesBeforeItsParentsFirstFile) {
  const std::string file = tree.write_file("f", "data");
  const Result wrong =
      Run({"create", package(), file + "=C:\\MV\\SUB\\A.TXT", file + "=C:\\MV\\B.TXT"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("comes before C:\\MV\\B.TXT"), std::string::npos) << wrong.err;
  EXPECT_FALSE(fs::exists(package()));

  const Result right =
      Run({"create", package(), file + "=C:\\MV\\B.TXT", file + "=C:\\MV\\SUB\\A.TXT"});
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(right.err, "");
}

TEST_F(MvpackTest, RefusesAFileWhereAnotherEntryNeedsADirectory) {
  const std::string file = tree.write_file("f", "data");
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{"C:\\MV\\A", "C:\\MV\\A\\X.TXT"},
        std::vector<std::string>{"C:\\MV\\B.TXT", "C:\\MV\\A\\X.TXT", "C:\\MV\\a"}}) {
    std::vector<std::string> args = {"create", package()};
    for (const std::string& path : order) args.push_back(file + "=" + path);
    const Result result = Run(args);
    EXPECT_EQ(result.status, 1) << order.back();
    EXPECT_NE(result.err.find("directory"), std::string::npos) << result.err;
  }
}

TEST_F(MvpackTest, WarnsButPacksNamesThatAreNot83AndDirectoriesNoEntryCreates) {
  tree.write_file("LangeNaam.tekst", "long");
  tree.write_file("LEEG/DIEP/IN.TXT", "below a directory without files");
  const Result result = Run({"create", package(), "--prefix", "C:\\MV", tree.path()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("'LangeNaam.tekst' is not an 8.3 name"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("C:\\MV\\LEEG is created by no entry"), std::string::npos)
      << result.err;
  EXPECT_EQ(Paths(Decode(package())),
            (std::vector<std::string>{"C:\\MV\\LangeNaam.tekst", "C:\\MV\\LEEG\\DIEP\\IN.TXT"}));
}

TEST_F(MvpackTest, WarnsAboutTwoEntriesForTheSameFile) {
  const std::string file = tree.write_file("f", "data");
  const Result result =
      Run({"create", package(), file + "=C:\\MV\\A.TXT", file + "=c:\\mv\\a.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("the later entry overwrites it"), std::string::npos) << result.err;
}

TEST_F(MvpackTest, ListSaysWhereAPackageIsCutOrInvalid) {
  auto entry = [](const std::string& path, const std::string& data, int32_t size) {
    const HeaderBytes header = EncodeHeader({path, size});
    return std::string(header.begin(), header.end()) + data;
  };
  const std::string good = entry("C:\\MV\\A.TXT", "abc", 3);  // 68 bytes
  std::string too_long = entry("C:\\MV\\B.TXT", "", 0);
  too_long[0] = 61;
  struct Case {
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {good + entry("C:\\MV\\B.TXT", "", 0).substr(0, 20),
       "cut inside the header of entry 2 at offset 68: 20 of 65 bytes there, 45 missing"},
      {good + entry("C:\\MV\\B.TXT", "12345", 10),
       "entry 2 (C:\\MV\\B.TXT) is cut inside its data at offset 138: 5 of 10 bytes there, 5 "
       "missing"},
      {good + too_long, "invalid header of entry 2 at offset 68: path length byte 61 is over 60"},
      {good + entry("", "xyz", 3), "invalid header of entry 2 at offset 68: empty path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    work.write_file("progdata.mv", c.bytes);
    const Result result = Run({"list", package()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("C:\\MV\\A.TXT"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }

  work.write_file("progdata.mv", "");
  const Result empty = Run({"list", package()});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "0 entries, 0 bytes of data\n");
}

TEST_F(MvpackTest, UsageErrorsExitWith2AndHelpWith0) {
  const std::string file = tree.write_file("f", "data");
  const std::vector<std::vector<std::string>> usage_errors = {
      {},
      {"pack"},
      {"create"},
      {"create", package()},
      {"create", package(), "--prefix"},
      {"create", package(), "--prefix", "C:\\MV"},
      {"create", package(), "--prefix", "C:\\MV", tree.path(), tree.path()},
      {"create", package(), tree.path()},
      {"create", package(), "--level=9", file + "=A.TXT"},
      {"list"},
      {"list", package(), package()},
  };
  for (const auto& args : usage_errors) {
    const Result result = Run(args);
    EXPECT_EQ(result.status, 2) << testing::PrintToString(args);
    EXPECT_NE(result.err.find("mvpack --help"), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(package()));

  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("mvpack create PACKAGE --prefix DOSDIR HOSTDIR"), std::string::npos);
}

TEST_F(MvpackTest, MissingInputsFailWith1) {
  EXPECT_EQ(Run({"create", package(), tree / "missing=C:\\MV\\A.TXT"}).status, 1);
  EXPECT_EQ(Run({"create", package(), "--prefix", "C:\\MV", tree / "missing"}).status, 1);
  EXPECT_EQ(Run({"list", package()}).status, 1);
  EXPECT_EQ(Run({"create", package(), "--prefix", "D:\\MV", tree.path()}).status, 1);
}

}  // namespace
}  // namespace mv
