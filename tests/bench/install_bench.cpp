// mvbench: times the unattended installation (`mvinstall --accept --quiet`, a process of its
// own, and `mvinstall --accept` with its listing to /dev/null) and the installer's extractor
// in this process (InstallPackage) against `tar -xf` on the same payloads, side by side in
// one run, on one file system.
//
// For each payload the files are generated once (deterministic pseudo-random content) into
// a source tree; a package file is written from them with EncodeHeader, with a copy of the
// built mvinstall beside it, and an uncompressed tar is made of the same tree with
// `tar -cf`. Every repetition then extracts with each of the four, each into a fresh empty
// directory (the working directory of mvinstall, its drive C:), in an order that turns. The archives are read once before
// every timed extraction so that both come from the page cache; neither extractor syncs its
// output. Outside the timed region the output is checked against the source and removed,
// and sync() is called so that no write-back of an earlier step runs into the next one.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "package/install_package.h"
#include "package/package_entry_header.h"
#include "platform/dos/dos_file_system.h"
#include "platform/run_end.h"
#include "platform/unique_fd.h"
#include "tests/bench/bench_support.h"

extern char** environ;

namespace {

using namespace mv::bench;  // BenchError, ScratchDir, Seconds, Median, ...

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------
// Failures and interruption

// ---------------------------------------------------------------------------------
// Scratch directory, removed with its contents on every way out of main

void MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) FailErrno("mkdir " + path);
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) throw BenchError("cannot remove " + path + ": " + ec.message());
}

// ---------------------------------------------------------------------------------
// Files

class OutFile {
 public:
  explicit OutFile(const std::string& path)
      : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
    if (!fd_.valid()) FailErrno("create " + path);
  }

  void write(const void* data, std::size_t count) { WriteAll(fd_.get(), data, count, path_); }
  void close() {
    if (int err = fd_.close(); err != 0) {
      errno = err;
      FailErrno("close " + path_);
    }
  }

 private:
  std::string path_;
  mv::UniqueFd fd_;
};

// Reads a whole file into `content`, or (with no `content`) just through the page cache.
void ReadFile(const std::string& path, std::vector<uint8_t>* content) {
  const mv::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) FailErrno("open " + path);
  std::vector<uint8_t> chunk(1 << 20);
  if (content != nullptr) content->clear();
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno("read " + path);
    if (n == 0) break;
    if (content != nullptr) content->insert(content->end(), chunk.begin(), chunk.begin() + n);
  }
}

// Deterministic content: splitmix64 seeded by the payload and the file.
void FillPseudoRandom(uint64_t seed, std::vector<uint8_t>& data) {
  uint64_t state = seed;
  std::size_t i = 0;
  while (i < data.size()) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::size_t n = std::min<std::size_t>(8, data.size() - i);
    std::memcpy(data.data() + i, &z, n);
    i += n;
  }
}

// ---------------------------------------------------------------------------------
// Payloads

struct PayloadShape {
  std::string label;
  int files = 0;
  int directories = 0;
  std::size_t file_size = 0;
};

struct Entry {
  std::string relative;  // host path under the extraction root, '/' separated
  std::size_t size = 0;
};

struct Payload {
  PayloadShape shape;
  std::string source_dir;
  std::string package_path;
  std::string installer_path;  // a copy of mvinstall beside the package
  std::string tar_path;
  std::vector<Entry> entries;
  std::vector<std::string> top_names;  // the directories directly under the root
};

std::string Numbered(char letter, int number, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%0*d", letter, digits, number);
  return text;
}

// Files are numbered through the whole payload and spread evenly over the directories,
// in order: with 20,000 files in 200 directories, D000 holds F00000 to F00099.
Payload Generate(const PayloadShape& shape, const std::string& scratch, int index) {
  Payload payload;
  payload.shape = shape;
  const std::string base = scratch + "/p" + std::to_string(index);
  MakeDirectory(base);
  payload.source_dir = base + "/src";
  MakeDirectory(payload.source_dir);
  // The archives sit in a directory of their own: the installer lists the directory its
  // package is in, and that should not be the one with the payload's files.
  MakeDirectory(base + "/archives");
  payload.package_path = base + "/archives/PROGDATA.MV";
  payload.installer_path = base + "/archives/mvinstall";
  payload.tar_path = base + "/archives/progdata.tar";
  std::error_code copy_error;
  fs::copy_file(MV_INSTALLER, payload.installer_path, copy_error);
  if (copy_error || ::chmod(payload.installer_path.c_str(), 0755) != 0) {
    throw BenchError(std::string("cannot copy ") + MV_INSTALLER + " to " + payload.installer_path);
  }

  OutFile package(payload.package_path);
  std::vector<uint8_t> data(shape.file_size);
  const int per_directory = (shape.files + shape.directories - 1) / shape.directories;
  for (int d = 0; d < shape.directories; ++d) {
    const std::string dir_name = Numbered('D', d, 3);
    MakeDirectory(payload.source_dir + "/" + dir_name);
    payload.top_names.push_back(dir_name);
  }
  for (int f = 0; f < shape.files; ++f) {
    if (f % 256 == 0) CheckInterrupted();
    const std::string dir_name = payload.top_names[static_cast<std::size_t>(f / per_directory)];
    const std::string file_name = Numbered('F', f, 5) + ".DAT";
    FillPseudoRandom((static_cast<uint64_t>(index) << 32) | static_cast<uint64_t>(f), data);

    OutFile source(payload.source_dir + "/" + dir_name + "/" + file_name);
    source.write(data.data(), data.size());
    source.close();

    mv::PackageEntryHeader header;
    header.path = "C:\\" + dir_name + "\\" + file_name;
    header.size = static_cast<int32_t>(data.size());
    const mv::HeaderBytes bytes = mv::EncodeHeader(header);
    package.write(bytes.data(), bytes.size());
    package.write(data.data(), data.size());

    payload.entries.push_back({dir_name + "/" + file_name, data.size()});
  }
  package.close();

  // The same names and layout under the extraction root, in the package's order.
  std::vector<std::string> args = {"tar", "--sort=name",     "-cf", payload.tar_path,
                                   "-C",  payload.source_dir};
  args.insert(args.end(), payload.top_names.begin(), payload.top_names.end());
  RunProgram(args);
  return payload;
}

// ---------------------------------------------------------------------------------
// Checking an extraction against the source

void CheckOutput(const Payload& payload, const std::string& out_dir, bool compare_content,
                 const char* tool) {
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out_dir)) {
    if (entry.is_regular_file()) ++files;
  }
  if (files != payload.entries.size()) {
    throw BenchError(std::string(tool) + " produced " + std::to_string(files) + " files, not " +
                     std::to_string(payload.entries.size()));
  }
  std::vector<uint8_t> expected;
  std::vector<uint8_t> actual;
  for (const Entry& entry : payload.entries) {
    const std::string path = out_dir + "/" + entry.relative;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) != entry.size) {
      throw BenchError(std::string(tool) + ": " + entry.relative + " missing or of wrong size");
    }
    if (compare_content) {
      ReadFile(payload.source_dir + "/" + entry.relative, &expected);
      ReadFile(path, &actual);
      if (expected != actual) {
        throw BenchError(std::string(tool) + ": " + entry.relative + " differs from its source");
      }
    }
  }
}

// ---------------------------------------------------------------------------------
// The two extractors, timed

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

// The user-mode CPU time of this thread so far: the extractor's own work, without what the
// kernel and the file system do for it.
double ThreadUserSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

// The user CPU time of the last InstallPackage run.
double g_last_user_seconds = 0;

// Counts the entries the extractor reports, as the installation window would list them.
class CountingProgress : public mv::InstallProgress {
 public:
  void entry_started(std::string_view dos_path) override {
    if (!dos_path.empty()) ++entries_;
  }
  std::size_t entries() const { return entries_; }

 private:
  std::size_t entries_ = 0;
};

// The extractor with drive C: as the destination directory.
double TimeInstallPackage(const Payload& payload, const std::string& out_dir) {
  const double user_start = ThreadUserSeconds();
  const Clock::time_point start = Clock::now();
  CountingProgress progress;
  mv::DosFileSystem drive_c(out_dir);
  try {
    mv::InstallPackage(payload.package_path, drive_c, progress);
  } catch (const mv::RunEnd& end) {
    char text[96];
    std::snprintf(text, sizeof text, "InstallPackage ended with DOS error %u at %04X:%04X",
                  static_cast<unsigned>(end.exit_code), static_cast<unsigned>(end.place.module),
                  static_cast<unsigned>(end.place.site));
    throw BenchError(text);
  }
  const double seconds = Seconds(Clock::now() - start);
  if (progress.entries() != payload.entries.size()) {
    throw BenchError("InstallPackage reported " + std::to_string(progress.entries()) +
                     " entries, the package holds " + std::to_string(payload.entries.size()));
  }
  g_last_user_seconds = ThreadUserSeconds() - user_start;
  return seconds;
}

double TimeTar(const Payload& payload, const std::string& out_dir) {
  const Clock::time_point start = Clock::now();
  RunProgram({"tar", "-xf", payload.tar_path, "-C", out_dir});
  return Seconds(Clock::now() - start);
}

// mvinstall --accept (with `quiet`, --quiet too) started in `out_dir`, its drive C:, with
// standard output to /dev/null and standard error left to this program's.
double TimeUnattended(const Payload& payload, const std::string& out_dir, bool quiet) {
  std::vector<std::string> args = {payload.installer_path, "--accept"};
  if (quiet) args.push_back("--quiet");
  const Clock::time_point start = Clock::now();
  RunProgram(args, {out_dir, true});
  return Seconds(Clock::now() - start);
}

enum class Tool { kUnattendedQuiet, kUnattendedListing, kInstallPackage, kTar };
constexpr Tool kTools[] = {Tool::kUnattendedQuiet, Tool::kUnattendedListing, Tool::kInstallPackage,
                           Tool::kTar};
constexpr std::size_t kToolCount = sizeof kTools / sizeof kTools[0];

const char* ToolName(Tool tool) {
  switch (tool) {
    case Tool::kUnattendedQuiet:
      return "mvinstall --accept --quiet";
    case Tool::kUnattendedListing:
      return "mvinstall --accept >/dev/null";
    case Tool::kInstallPackage:
      return "InstallPackage";
    case Tool::kTar:
      return "tar";
  }
  return "";
}

const char* ShortName(Tool tool) {
  switch (tool) {
    case Tool::kUnattendedQuiet:
      return "quiet";
    case Tool::kUnattendedListing:
      return "listing";
    case Tool::kInstallPackage:
      return "IP";
    case Tool::kTar:
      return "tar";
  }
  return "";
}

struct Timings {
  std::vector<double> seconds[kToolCount];  // by tool
  std::vector<double> install_package_user;  // the in-process extractor's user CPU time
};

double RunOnce(const Payload& payload, Tool tool, const std::string& out_dir, bool check_content) {
  CheckInterrupted();
  MakeDirectory(out_dir);
  ReadFile(tool == Tool::kTar ? payload.tar_path : payload.package_path, nullptr);
  ::sync();
  double seconds = 0;
  switch (tool) {
    case Tool::kUnattendedQuiet:
      seconds = TimeUnattended(payload, out_dir, true);
      break;
    case Tool::kUnattendedListing:
      seconds = TimeUnattended(payload, out_dir, false);
      break;
    case Tool::kInstallPackage:
      seconds = TimeInstallPackage(payload, out_dir);
      break;
    case Tool::kTar:
      seconds = TimeTar(payload, out_dir);
      break;
  }
  CheckOutput(payload, out_dir, check_content, ToolName(tool));
  RemoveTree(out_dir);
  return seconds;
}

Timings Measure(const Payload& payload, const std::string& scratch, int index, int reps) {
  Timings timings;
  for (int rep = 0; rep < reps; ++rep) {
    std::printf("  rep %d:", rep + 1);
    // Each repetition starts one tool further on, so none is always first or last.
    for (std::size_t k = 0; k < kToolCount; ++k) {
      const std::size_t t = (k + static_cast<std::size_t>(rep)) % kToolCount;
      const Tool tool = kTools[t];
      const std::string out_dir = scratch + "/p" + std::to_string(index) + "/out";
      const double seconds = RunOnce(payload, tool, out_dir, rep == 0);
      timings.seconds[t].push_back(seconds);
      if (tool == Tool::kInstallPackage) timings.install_package_user.push_back(g_last_user_seconds);
      std::printf("  %s %.3f s", ShortName(tool), seconds);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return timings;
}

// ---------------------------------------------------------------------------------
// Report

std::string FileSystemName(const std::string& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) FailErrno("statfs " + path);
  const auto type = static_cast<unsigned long>(info.f_type);
  const char* name = "unknown";
  switch (type) {
    case 0xEF53:
      name = "ext2/ext3/ext4";
      break;
    case 0x01021994:
      name = "tmpfs";
      break;
    case 0x58465342:
      name = "xfs";
      break;
    case 0x9123683E:
      name = "btrfs";
      break;
    case 0x794C7630:
      name = "overlayfs";
      break;
    case 0x6969:
      name = "nfs";
      break;
    case 0x2FC12FC1:
      name = "zfs";
      break;
    case 0xF2F52010:
      name = "f2fs";
      break;
    case 0x65735546:
      name = "fuse";
      break;
    case 0x858458F6:
      name = "ramfs";
      break;
    case 0x4D44:
      name = "vfat";
      break;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s (f_type 0x%lX)", name, type);
  return text;
}

struct Result {
  std::string label;
  std::size_t entries = 0;
  double median[kToolCount] = {};   // seconds, by tool
  double install_package_user = 0;  // median user CPU seconds
  double of(Tool tool) const { return median[static_cast<std::size_t>(tool)]; }
  double ratio(Tool tool) const { return of(tool) / of(Tool::kTar); }
  double per_entry_us(Tool tool) const { return of(tool) * 1e6 / static_cast<double>(entries); }
  double ip_user_per_entry_us() const {
    return install_package_user * 1e6 / static_cast<double>(entries);
  }
};

// "a / b" to two places, "n/a" when b is 0 (a user time below the clock's resolution).
std::string RatioText(double a, double b) {
  if (b <= 0) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", a / b);
  return text;
}

void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--quick] [--reps N] [--dir DIR]\n"
               "  --quick    smaller payloads (8 x 16 MiB; 2,000 files of 1 KiB)\n"
               "  --reps N   repetitions per payload and extractor (default 3)\n"
               "  --dir DIR  where the scratch directory is made (default $TMPDIR, else the\n"
               "             build directory)\n",
               program);
}

int Run(int argc, char** argv) {
  CommonOptions options;
  options.reps = 3;
  if (!TakeCommonOptions(argc, argv, options, 1000)) {
    Usage(argv[0]);
    return 2;
  }
  const bool quick = options.quick;
  const int reps = options.reps;
  const std::string parent = options.parent.empty() ? DefaultParent() : options.parent;

  const int small_files = quick ? 2000 : 20000;
  const int small_dirs = quick ? 20 : 200;  // 100 files a directory either way
  const std::vector<PayloadShape> shapes = {
      {std::to_string(quick ? 8 : 64) + " files of 16 MiB", quick ? 8 : 64, 1, 16u << 20},
      {std::to_string(small_files) + " files of 1 KiB in " + std::to_string(small_dirs) +
           " directories",
       small_files, small_dirs, 1024},
      {std::to_string(small_files) + " files of 1 KiB in one directory", small_files, 1, 1024},
  };

  InstallSignalHandlers();
  ScratchDir scratch(parent, "mvbench");
  std::printf(
      "mvbench: mvinstall --accept (quiet, and listing to /dev/null) and InstallPackage\n"
      "         vs `tar -xf` (uncompressed tar of the same files)\n");
  std::printf("scratch directory: %s\n", scratch.path().c_str());
  std::printf("file system: %s\n", FileSystemName(scratch.path()).c_str());
  std::printf("repetitions: %d per payload and extractor, the order turning by one each time\n",
              reps);
  std::printf(
      "timed: monotonic clock; archives read once before each run; no fsync; sync()\n"
      "       and removal of the output outside the timed region\n\n");
  std::fflush(stdout);

  std::vector<Result> results;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const PayloadShape& shape = shapes[i];
    std::printf("payload %zu: %s\n", i + 1, shape.label.c_str());
    std::fflush(stdout);
    const int index = static_cast<int>(i + 1);
    Payload payload = Generate(shape, scratch.path(), index);
    const Timings timings = Measure(payload, scratch.path(), index, reps);
    Result result;
    result.label = shape.label;
    result.entries = payload.entries.size();
    for (std::size_t t = 0; t < kToolCount; ++t) result.median[t] = Median(timings.seconds[t]);
    result.install_package_user = Median(timings.install_package_user);
    results.push_back(result);
    // The payload's files and archives go before the next one is made.
    RemoveTree(scratch.path() + "/p" + std::to_string(index));
  }

  std::printf("\nmedians (s) and per-entry cost (us):\n");
  std::printf("%-44s %8s %9s %9s %9s %9s\n", "payload", "entries", "quiet", "listing", "IP", "tar");
  for (const Result& r : results) {
    std::printf("%-44s %8zu %9.3f %9.3f %9.3f %9.3f\n", r.label.c_str(), r.entries,
                r.of(Tool::kUnattendedQuiet), r.of(Tool::kUnattendedListing),
                r.of(Tool::kInstallPackage), r.of(Tool::kTar));
    std::printf("%-44s %8s %9.1f %9.1f %9.1f %9.1f\n", "  us/entry", "", r.per_entry_us(Tool::kUnattendedQuiet),
                r.per_entry_us(Tool::kUnattendedListing), r.per_entry_us(Tool::kInstallPackage),
                r.per_entry_us(Tool::kTar));
  }
  std::printf("quiet: mvinstall --accept --quiet; listing: mvinstall --accept >/dev/null;\n"
              "IP: InstallPackage in this process; tar: tar -xf\n");

  const Result& many_dirs = results[1];
  const Result& one_dir = results[2];
  const double linearity = one_dir.per_entry_us(Tool::kUnattendedQuiet) /
                           many_dirs.per_entry_us(Tool::kUnattendedQuiet);
  const double tar_linearity =
      one_dir.per_entry_us(Tool::kTar) / many_dirs.per_entry_us(Tool::kTar);
  std::printf("\none directory vs %d directories, per-entry cost: mvinstall --accept --quiet %.2f,"
              " tar %.2f\n",
              small_dirs, linearity, tar_linearity);
  std::printf(
      "  InstallPackage's own work (user CPU per entry): %.2f us vs %.2f us, ratio %s;\n"
      "  the rest is the kernel's and the file system's\n",
      one_dir.ip_user_per_entry_us(), many_dirs.ip_user_per_entry_us(),
      RatioText(one_dir.install_package_user, many_dirs.install_package_user).c_str());

  std::printf("\ngoals (reported, not enforced), against tar:\n");
  std::printf("  %-44s %9s %9s %9s\n", "payload", "quiet", "listing", "IP");
  for (const Result& r : results) {
    const double quiet = r.ratio(Tool::kUnattendedQuiet);
    std::printf("  %-44s %9.2f %9.2f %9.2f   quiet <= 1.0 %s\n", r.label.c_str(), quiet,
                r.ratio(Tool::kUnattendedListing), r.ratio(Tool::kInstallPackage),
                quiet <= 1.0 ? "met" : "NOT met");
  }
  std::printf("  one-directory per-entry cost within 1.5x:  %.2f  %s\n", linearity,
              linearity <= 1.5 ? "met" : "NOT met");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return mv::bench::RunBenchmark("mvbench", Run, argc, argv);
}
