/*
 * Starts the built mvpack as a child process and gives tests its exit status, its two output
 * streams and the contents of the packages it writes. A test puts host files in `tree`, calls Run,
 * and then compares the Result or passes the package to Decode and Paths. Run captures output
 * through files in `work`, and each run overwrites those of the last.
 */
#pragma once

// The fixture of the tests that run mvpack as a program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "package/package_entry_header.h"
#include "package/package_reader.h"
#include "platform/dos/dos_file_system.h"
#include "tests/support/temp_dir.h"

// The program has to declare this itself under POSIX; it hands the test's environment on to
// mvpack.
extern char** environ;

namespace mv {

// The built mvpack, named by the build.
constexpr const char* kMvpack = MVPACK_BINARY;

// A status of -1 means that the program did not start or did not exit by itself, as when a signal
// ended it.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// One entry with its data gathered into a single string, kept after the reader has moved on.
struct Decoded {
  PackageEntryHeader header;
  std::string data;
};

class MvpackTest : public ::testing::Test {
 protected:
  // Runs mvpack with `args`; `input`, when given, is its standard input (else it inherits
  // the test's).
  Result Run(const std::vector<std::string>& args, const std::string* input = nullptr) {
    // Files instead of pipes: the child cannot block on a full pipe while the test waits for it to
    // end.
    const std::string out_file = work / "stdout";
    const std::string err_file = work / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input != nullptr) {
      const std::string in_file = work.write_file("stdin", *input);
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in_file.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // `argv` points into these strings, so the vector must not change from here until the spawn.
    std::vector<std::string> all = {kMvpack};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);

    Result result;
    pid_t pid = 0;
    // The path is used as given, without a search through PATH. The call returns an error number
    // and 0 on success.
    const int spawned = posix_spawn(&pid, kMvpack, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot run " << kMvpack;
      return result;
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    test::TempDir::read_file(out_file, result.out);
    test::TempDir::read_file(err_file, result.err);
    if (input != nullptr) ::unlink((work / "stdin").c_str());
    return result;
  }

  // The entries of a package, read with the installer's package reader.
  static std::vector<Decoded> Decode(const std::string& package_file) {
    DosFileSystem fs(".");
    DosFile package;
    EXPECT_EQ(fs.open_host_read(package_file, package), 0) << package_file;
    std::vector<Decoded> entries;
    PackageReader reader(package);
    // Data larger than these 64 KiB arrives in several pieces, which the loop below joins.
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const PackageReader::Next next = reader.next_entry();
      if (next == PackageReader::Next::kEnd) break;
      if (next != PackageReader::Next::kEntry) {
        ADD_FAILURE() << "package cut or invalid at entry " << reader.entry_number();
        break;
      }
      Decoded entry{reader.header(), ""};
      while (reader.data_remaining() > 0) {
        std::size_t got = 0;
        EXPECT_EQ(reader.read_data(buffer.data(), buffer.size(), got), 0);
        // No progress with data still due means that the package is cut; without this break the
        // loop would not end.
        if (got == 0) break;
        entry.data.append(buffer.data(), got);
      }
      EXPECT_FALSE(reader.data_cut()) << "package cut inside the data of " << entry.header.path;
      entries.push_back(entry);
    }
    return entries;
  }
  // Paths are returned as the headers hold them, in code page 437: É is the byte 0x90.
  static std::vector<std::string> Paths(const std::vector<Decoded>& entries) {
    std::vector<std::string> paths;
    for (const Decoded& entry : entries) paths.push_back(entry.header.path);
    return paths;
  }

  std::string package() const { return work / "progdata.mv"; }

  // Kept apart from `work`, so that packing the whole tree does not take in the package, a
  // manifest or captured output.
  test::TempDir tree;  // host files to pack
  test::TempDir work;  // the package and the tool's output
};

}  // namespace mv
