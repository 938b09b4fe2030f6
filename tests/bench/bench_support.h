#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// What the benchmark programs share: how they fail, how they stop on a signal, their
// scratch directory, running a common tool, and the arithmetic of their figures.
namespace mv::bench {

using Clock = std::chrono::steady_clock;

// A benchmark that cannot go on; main prints it and ends with status 1.
struct BenchError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws a BenchError naming `what` and errno's text.
[[noreturn]] void FailErrno(const std::string& what);

// Writes all `count` bytes to `fd`, again after a short write or EINTR; a failure throws a
// BenchError naming "write `what`".
void WriteAll(int fd, const void* data, std::size_t count, const std::string& what);

// SIGINT, SIGTERM and SIGHUP set a flag that CheckInterrupted() turns into a BenchError, so
// the scratch directory is removed on the way out; a second one of a kind takes its default
// action.
void InstallSignalHandlers();
void CheckInterrupted();

double Seconds(Clock::duration d);
double Median(std::vector<double> values);

// A fresh directory `prefix`.XXXXXX under `parent`, removed with its contents when the
// object dies.
class ScratchDir {
 public:
  ScratchDir(const std::string& parent, const std::string& prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Where scratch directories go by default: $TMPDIR, else the build directory (the parent
// of the directory this program is in), else /tmp.
std::string DefaultParent();

// The options every benchmark takes: --quick, --reps N, --dir DIR.
struct CommonOptions {
  bool quick = false;
  int reps = 3;
  std::string parent;  // where the scratch directory goes; DefaultParent() when not given
};

enum class OptionTaken { kNo, kYes, kBad };
// Takes argv[i] (and the value after it) when it is one of the common options, moving i on
// past the value. kBad: a value that is missing, or a --reps outside 1 to `max_reps`.
OptionTaken TakeCommonOption(int argc, char** argv, int& i, CommonOptions& options, int max_reps);
// Takes all of argv as common options; false when one is not, or is bad.
bool TakeCommonOptions(int argc, char** argv, CommonOptions& options, int max_reps);

// The whole program: `run` with what it throws printed as "`name`: what" and status 1.
int RunBenchmark(const char* name, int (*run)(int, char**), int argc, char** argv);

// Where and how RunProgram starts a program.
struct ProgramOptions {
  std::string working_dir;        // empty: this program's
  bool output_to_null = false;    // standard output to /dev/null
};

// Runs a program (argv[0] looked up in PATH) and waits for it; a failure or a status other
// than 0 throws.
void RunProgram(const std::vector<std::string>& args, const ProgramOptions& options = {});

// The same, but its exit status is returned (-1 when it did not exit); only a failure to
// start it or to wait for it throws.
int RunProgramStatus(const std::vector<std::string>& args, const ProgramOptions& options = {});

}  // namespace mv::bench
