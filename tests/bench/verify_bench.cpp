// mvbench-verify: times `mvpack verify` of a package against the drive it was installed
// on, against `cmp` of the same bytes (each entry's data in the package against its
// installed file, one `cmp -n SIZE -i OFFSET:0` per entry), side by side in one run.
//
// The package (64 files of 16 MiB of deterministic pseudo-random content; 8 with --quick)
// is written once and installed with the installer's own extractor into a drive
// directory. Every repetition then runs both, in alternating order, each after the package
// and the drive's files have been read once, so that both read from the page cache.
// Outside the timed region both are checked: they succeed on the installed drive, and
// both fail once a byte in the middle of one file is changed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "package/install_package.h"
#include "package/package_entry_header.h"
#include "platform/dos/dos_file_system.h"
#include "platform/run_end.h"
#include "platform/unique_fd.h"
#include "tests/bench/bench_support.h"

namespace {

using namespace mv::bench;

constexpr const char* kMvpack = MVPACK_BINARY;

// Reads a file through the page cache and drops what it read.
void ReadThrough(const std::string& path) {
  const mv::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) FailErrno("open " + path);
  std::vector<uint8_t> chunk(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno("read " + path);
    if (n == 0) break;
  }
}

// Deterministic content: splitmix64 seeded by the file's number.
void FillPseudoRandom(uint64_t seed, std::vector<uint8_t>& data) {
  uint64_t state = seed;
  for (std::size_t i = 0; i < data.size(); i += 8) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::memcpy(data.data() + i, &z, std::min<std::size_t>(8, data.size() - i));
  }
}

struct Entry {
  std::string file;     // the installed file, a host path
  int64_t offset = 0;   // of its data in the package
  std::size_t size = 0;
};

struct Setup {
  std::string package;
  std::string drive;
  std::vector<Entry> entries;
};

class SilentProgress : public mv::InstallProgress {
 public:
  void entry_started(std::string_view) override {}
};

Setup Generate(const std::string& scratch, int files, std::size_t file_size) {
  Setup setup;
  setup.package = scratch + "/progdata.mv";
  setup.drive = scratch + "/drive";
  if (::mkdir(setup.drive.c_str(), 0777) != 0) FailErrno("mkdir " + setup.drive);
  const mv::UniqueFd out(
      ::open(setup.package.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out.valid()) FailErrno("create " + setup.package);
  std::vector<uint8_t> data(file_size);
  int64_t offset = 0;
  for (int f = 0; f < files; ++f) {
    CheckInterrupted();
    char name[32];
    std::snprintf(name, sizeof name, "F%03d.DAT", f);
    FillPseudoRandom(static_cast<uint64_t>(f) + 1, data);
    const mv::HeaderBytes header =
        mv::EncodeHeader({std::string("C:\\MV\\") + name, static_cast<int32_t>(file_size)});
    WriteAll(out.get(), header.data(), header.size(), setup.package);
    WriteAll(out.get(), data.data(), data.size(), setup.package);
    offset += static_cast<int64_t>(header.size());
    setup.entries.push_back({setup.drive + "/MV/" + name, offset, file_size});
    offset += static_cast<int64_t>(file_size);
  }
  mv::DosFileSystem drive(setup.drive);
  SilentProgress progress;
  try {
    mv::InstallPackage(setup.package, drive, progress);
  } catch (const mv::RunEnd& end) {
    throw BenchError("InstallPackage ended with DOS error " + std::to_string(end.exit_code));
  }
  return setup;
}

void Warm(const Setup& setup) {
  ReadThrough(setup.package);
  for (const Entry& entry : setup.entries) ReadThrough(entry.file);
}

int RunVerify(const Setup& setup) {
  return RunProgramStatus({kMvpack, "verify", setup.package, "--drive", setup.drive},
                          {.working_dir = {}, .output_to_null = true});
}

// 0 when every entry's bytes are the same, else the first failing cmp's status.
int RunCmp(const Setup& setup) {
  for (const Entry& entry : setup.entries) {
    const int status =
        RunProgramStatus({"cmp", "-s", "-n", std::to_string(entry.size), "-i",
                          std::to_string(entry.offset) + ":0", setup.package, entry.file},
                         {.working_dir = {}, .output_to_null = true});
    if (status != 0) return status;
  }
  return 0;
}

double Timed(int (*run)(const Setup&), const Setup& setup, const char* what) {
  Warm(setup);
  const Clock::time_point start = Clock::now();
  const int status = run(setup);
  const double seconds = Seconds(Clock::now() - start);
  if (status != 0) throw BenchError(std::string(what) + " failed on the installed drive");
  return seconds;
}

void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--quick] [--reps N] [--dir DIR]\n"
               "  --quick    8 files of 16 MiB instead of 64\n"
               "  --reps N   repetitions of each (default 5)\n"
               "  --dir DIR  where the scratch directory is made (default $TMPDIR, else the\n"
               "             build directory)\n",
               program);
}

int Run(int argc, char** argv) {
  CommonOptions options;
  options.reps = 5;
  if (!TakeCommonOptions(argc, argv, options, 1000)) {
    Usage(argv[0]);
    return 2;
  }
  const int files = options.quick ? 8 : 64;
  const std::size_t file_size = std::size_t{16} << 20;
  const std::string parent = options.parent.empty() ? DefaultParent() : options.parent;

  InstallSignalHandlers();
  ScratchDir scratch(parent, "mvbench-verify");
  std::printf("mvbench-verify: `mvpack verify` vs `cmp` of the same bytes (one cmp per entry)\n");
  std::printf("scratch directory: %s\n", scratch.path().c_str());
  std::printf("package: %d files of 16 MiB, installed by the extractor\n", files);
  std::printf("repetitions: %d of each, order alternating; package and files read once before\n"
              "each run (page cache)\n\n",
              options.reps);
  std::fflush(stdout);
  const Setup setup = Generate(scratch.path(), files, file_size);

  std::vector<double> verify;
  std::vector<double> cmp;
  for (int rep = 0; rep < options.reps; ++rep) {
    std::printf("  rep %d:", rep + 1);
    const bool verify_first = rep % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == verify_first) {
        verify.push_back(Timed(RunVerify, setup, "mvpack verify"));
        std::printf("  verify %.3f s", verify.back());
      } else {
        cmp.push_back(Timed(RunCmp, setup, "cmp"));
        std::printf("  cmp %.3f s", cmp.back());
      }
      std::fflush(stdout);
    }
    std::printf("\n");
  }

  // Both must see a changed byte in the middle of one file.
  {
    const Entry& entry = setup.entries[setup.entries.size() / 2];
    const mv::UniqueFd fd(::open(entry.file.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid()) FailErrno("open " + entry.file);
    uint8_t byte = 0;
    const off_t middle = static_cast<off_t>(entry.size / 2);
    if (::pread(fd.get(), &byte, 1, middle) != 1) FailErrno("read " + entry.file);
    byte ^= 0x01;
    if (::pwrite(fd.get(), &byte, 1, middle) != 1) FailErrno("write " + entry.file);
  }
  const int verify_changed = RunVerify(setup);
  const int cmp_changed = RunCmp(setup);
  if (verify_changed != 1 || cmp_changed != 1) {
    throw BenchError("a changed byte: mvpack verify ended with " + std::to_string(verify_changed) +
                     ", cmp with " + std::to_string(cmp_changed) + " (both should be 1)");
  }

  const double verify_median = Median(verify);
  const double cmp_median = Median(cmp);
  const double ratio = verify_median / cmp_median;
  const double bytes = 2.0 * static_cast<double>(files) * static_cast<double>(file_size);
  std::printf("\n%-16s %10s %12s\n", "", "median", "read GB/s");
  std::printf("%-16s %8.3f s %12.2f\n", "mvpack verify", verify_median, bytes / verify_median / 1e9);
  std::printf("%-16s %8.3f s %12.2f\n", "cmp", cmp_median, bytes / cmp_median / 1e9);
  std::printf("verify/cmp: %.2f  (goal <= 1.2: %s)\n", ratio, ratio <= 1.2 ? "met" : "NOT met");
  std::printf("a changed byte in the middle of a file: both report it (status 1)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return mv::bench::RunBenchmark("mvbench-verify", Run, argc, argv);
}
