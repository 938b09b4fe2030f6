/*
 * Gives benchmark programs their option parsing, scratch directories, signal handling and child
 * processes. Errors travel as exceptions up to RunBenchmark, which prints them and returns 1, so
 * the unwinding runs ScratchDir's destructor on the way. Signals join that path: the handler just
 * records the number, and the throw comes at the next CheckInterrupted call, so long-running work
 * has to call it regularly.
 */
#include "tests/bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace mv::bench {

namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnSignal(int signal_number) {
  g_signal = signal_number;
}

}  // namespace

// Reads errno, so call it before anything else can change it.
void FailErrno(const std::string& what) {
  throw BenchError(what + ": " + std::strerror(errno));
}

void WriteAll(int fd, const void* data, std::size_t count, const std::string& what) {
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    // May take fewer bytes than asked, as with a pipe; the loop goes on with the rest.
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailErrno("write " + what);
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  // The handler serves once per signal: a second SIGINT has its default action and ends the
  // process, even if no check is ever reached.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

void CheckInterrupted() {
  if (g_signal != 0) throw BenchError("interrupted by signal " + std::to_string(g_signal));
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Takes a copy because it sorts. For 4, 1, 3, 2 the middle values are 2 and 3, giving 2.5; no
// values give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

ScratchDir::ScratchDir(const std::string& parent, const std::string& prefix) {
  std::string pattern = parent + "/" + prefix + ".XXXXXX";
  // mkdtemp replaces the X's in place, so afterwards the pattern is the directory's real name.
  if (::mkdtemp(pattern.data()) == nullptr) FailErrno("cannot make a directory under " + parent);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code form does not throw for file system errors, which would end the process when
  // raised in a destructor.
  std::filesystem::remove_all(path_, ec);
  if (ec) std::fprintf(stderr, "could not remove %s: %s\n", path_.c_str(), ec.message().c_str());
}

std::string DefaultParent() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && self.has_parent_path() && self.parent_path().has_parent_path()) {
    // Two levels up from the program: /work/build/bin/prog gives /work/build.
    return self.parent_path().parent_path().string();
  }
  return "/tmp";
}

// Leaves `i` on the last argument used, so the caller's own ++i reaches the next option. With kNo
// nothing has changed, and the caller may try the argument as its own.
OptionTaken TakeCommonOption(int argc, char** argv, int& i, CommonOptions& options, int max_reps) {
  const std::string arg = argv[i];
  if (arg == "--quick") {
    options.quick = true;
    return OptionTaken::kYes;
  }
  if (arg != "--reps" && arg != "--dir") return OptionTaken::kNo;
  if (i + 1 >= argc) return OptionTaken::kBad;
  const char* value = argv[++i];
  if (arg == "--dir") {
    options.parent = value;
    return OptionTaken::kYes;
  }
  char* end = nullptr;
  const long reps = std::strtol(value, &end, 10);
  // Rejects an empty value and trailing text such as 12x. A number too large for long comes back
  // as LONG_MAX or LONG_MIN and fails the range check when it exceeds max_reps or is below 1,
  // which also keeps the cast to int exact.
  if (*value == '\0' || *end != '\0' || reps < 1 || reps > max_reps) return OptionTaken::kBad;
  options.reps = static_cast<int>(reps);
  return OptionTaken::kYes;
}

bool TakeCommonOptions(int argc, char** argv, CommonOptions& options, int max_reps) {
  for (int i = 1; i < argc; ++i) {
    if (TakeCommonOption(argc, argv, i, options, max_reps) != OptionTaken::kYes) return false;
  }
  return true;
}

int RunBenchmark(const char* name, int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // Puts the results printed so far ahead of the message when both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

// `args` must hold at least the program name. The pointers in argv refer to its strings, which the
// spawn only reads.
int RunProgramStatus(const std::vector<std::string>& args, const ProgramOptions& options) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.output_to_null) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!options.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  }
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    // posix_spawnp returns its error instead of setting errno, which FailErrno reads.
    errno = error;
    FailErrno("cannot start " + args[0]);
  }
  int status = 0;
  // Retried on EINTR, so that the child is reaped even when a signal arrives during the wait.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) FailErrno("waitpid");
  }
  CheckInterrupted();  // the program had the signal too
  // A program ended by a signal has no exit status and gives -1, which RunProgram treats as a
  // failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunProgram(const std::vector<std::string>& args, const ProgramOptions& options) {
  const int status = RunProgramStatus(args, options);
  if (status != 0) {
    std::string command;
    for (const std::string& arg : args) command += (command.empty() ? "" : " ") + arg;
    throw BenchError("`" + command + "` failed (exit status " + std::to_string(status) + ")");
  }
}

}  // namespace mv::bench
