// mvbench-terminal: what the terminal is sent, and how long it takes, side by side with the
// common tool for the same job, each run in one pseudo-terminal of 80 x 25 whose output is
// read (all of it, as it comes) by a terminal emulator (libvterm).
//
// Sections (each compares one of the installer's screens with a tool):
//   installation  mvinstall installing N entries against `tar -xvf` of the same files.
// A section is a function in kSections; each prints its own table and goals.
//
// Counted: every byte the program wrote to the terminal, from the start of the work to the
// end (for mvinstall from the answer Ja that starts the installation). Timed (monotonic
// clock, from the same moment) until the work is done and shown: for tar the arrival of
// the last name it lists, for mvinstall of the frame that shows the completion notice. The
// installer's window opens with a fixed animation of 29 steps of 10 ms, which is inside its time.
// Runs alternate between the two tools; each run unpacks into a fresh, empty directory, removed
// afterwards outside the timed region.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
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
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/package_entry_header.h"
#include "tests/e2e/pty_terminal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using mv::e2e::Milliseconds;
using mv::e2e::PtyOptions;
using mv::e2e::PtyTerminal;

struct BenchError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void FailErrno(const std::string& what) {
  throw BenchError(what + ": " + std::strerror(errno));
}

volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnSignal(int signal_number) {
  g_signal = signal_number;
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---------------------------------------------------------------------------------
// Files

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& parent) {
    std::string pattern = parent + "/mvbench-terminal.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) FailErrno("cannot make a directory under " + parent);
    path_ = buffer.data();
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailErrno("create " + path);
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailErrno("write " + path);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) FailErrno("close " + path);
}

void RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    errno = error;
    FailErrno("cannot start " + args[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) FailErrno("waitpid");
  }
  CheckInterrupted();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw BenchError("`" + args[0] + "` failed (status " + std::to_string(status) + ")");
  }
}

std::size_t CountFiles(const std::string& dir) {
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) ++files;
  }
  return files;
}

// ---------------------------------------------------------------------------------
// Options

struct Options {
  bool quick = false;
  int reps = 3;
  std::string parent;
  std::string installer = MV_INSTALLER;
};

// One measured run of a program on the terminal.
struct Run {
  std::size_t bytes = 0;  // written to the terminal
  double done = 0;        // seconds until the work was done and shown
};

// ---------------------------------------------------------------------------------
// Section: the installation

// What it takes to get from start-up to the installation window: the information text
// beside the installer, left with Escape, and the prompt answered Ja with Enter.
constexpr char kInfoText[] = "Morvane\r\n";
void PrepareInstallationWindow(const std::string& distribution) {
  WriteFile(distribution + "/demoinf.txt", kInfoText, sizeof kInfoText - 1);
}
void ReachInstallationWindow(PtyTerminal& t) {
  if (!t.wait_for_text(2, "Morvane")) throw BenchError("no information browser:\n" + t.describe());
  t.send("\x1b");
  if (!t.wait_for_text("Installatie voortzetten?")) {
    throw BenchError("no confirmation prompt:\n" + t.describe());
  }
  t.send("\r");
}

struct Payload {
  int files = 0;
  int directories = 0;
  std::string source_dir;    // the files, for tar
  std::string distribution;  // mvinstall and progdata.mv
  std::string tar_path;
};

Payload MakePayload(const std::string& scratch, const Options& options, int files,
                    int directories) {
  Payload payload;
  payload.files = files;
  payload.directories = directories;
  payload.source_dir = scratch + "/src";
  payload.distribution = scratch + "/distribution";
  payload.tar_path = scratch + "/progdata.tar";
  fs::create_directories(payload.source_dir);
  fs::create_directories(payload.distribution);
  fs::copy_file(options.installer, payload.distribution + "/mvinstall");
  fs::permissions(payload.distribution + "/mvinstall", fs::perms::owner_all);
  PrepareInstallationWindow(payload.distribution);

  std::string package;
  std::vector<uint8_t> data(1024);
  std::vector<std::string> top_names;
  const int per_directory = (files + directories - 1) / directories;
  for (int f = 0; f < files; ++f) {
    if (f % 1024 == 0) CheckInterrupted();
    char dir_name[16];
    std::snprintf(dir_name, sizeof dir_name, "D%03d", f / per_directory);
    char file_name[24];
    std::snprintf(file_name, sizeof file_name, "F%05d.DAT", f);
    if (f % per_directory == 0) {
      fs::create_directory(payload.source_dir + "/" + dir_name);
      top_names.push_back(dir_name);
    }
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(f * 31 + i);
    WriteFile(payload.source_dir + "/" + dir_name + "/" + file_name, data.data(), data.size());
    mv::PackageEntryHeader header;
    header.path = std::string("C:\\") + dir_name + "\\" + file_name;
    header.size = static_cast<int32_t>(data.size());
    const mv::HeaderBytes bytes = mv::EncodeHeader(header);
    package.append(bytes.begin(), bytes.end());
    package.append(data.begin(), data.end());
  }
  WriteFile(payload.distribution + "/progdata.mv", package.data(), package.size());
  std::vector<std::string> args = {"tar", "--sort=name",     "-cf", payload.tar_path,
                                   "-C",  payload.source_dir};
  args.insert(args.end(), top_names.begin(), top_names.end());
  RunProgram(args);
  return payload;
}

PtyOptions TerminalOptions(const std::string& working_dir) {
  PtyOptions options;
  options.columns = 80;
  options.rows = 25;
  options.term = "xterm-256color";
  options.locale = "C.UTF-8";
  options.working_dir = working_dir;
  return options;
}

constexpr Milliseconds kRunTimeout{600000};

// Feeds the terminal until `done` holds, noting when output last came; returns the seconds
// from `start` to that moment.
double WaitNotingLastOutput(PtyTerminal& t, Clock::time_point start,
                            const std::function<bool()>& done, const char* what) {
  std::size_t seen = t.output().size();
  Clock::time_point last_output = start;
  const bool ok = t.wait_until(
      [&] {
        if (t.output().size() != seen) {
          seen = t.output().size();
          last_output = Clock::now();
        }
        return done();
      },
      kRunTimeout);
  if (!ok) throw BenchError(std::string(what) + " did not finish:\n" + t.describe());
  return Seconds(last_output - start);
}

Run RunInstaller(const Payload& payload, const std::string& drive_c) {
  fs::create_directory(drive_c);
  PtyTerminal t(payload.distribution + "/mvinstall", {}, TerminalOptions(drive_c));
  // Counted and timed from the answer Ja: the installation, as tar's run is.
  ReachInstallationWindow(t);
  const Clock::time_point start = Clock::now();
  const std::size_t bytes_before = t.output().size();
  Run run;
  run.done = WaitNotingLastOutput(
      t, start, [&] { return t.find_text("Installatie voltooid!").has_value(); }, "mvinstall");
  t.send("x");
  if (t.wait_exit(kRunTimeout) != 0) throw BenchError("mvinstall ended badly:\n" + t.describe());
  run.bytes = t.output().size() - bytes_before;
  if (CountFiles(drive_c) != static_cast<std::size_t>(payload.files)) {
    throw BenchError("mvinstall left the wrong number of files");
  }
  return run;
}

Run RunTar(const Payload& payload, const std::string& out_dir) {
  fs::create_directory(out_dir);
  const Clock::time_point start = Clock::now();
  PtyTerminal t("tar", {"-xvf", payload.tar_path, "-C", out_dir}, TerminalOptions(out_dir));
  Run run;
  // Done when the last name listed has come.
  run.done = WaitNotingLastOutput(
      t, start, [&] { return t.shell_ended(); }, "tar");
  if (t.wait_exit(kRunTimeout) != 0) throw BenchError("tar ended badly:\n" + t.describe());
  run.bytes = t.output().size();
  if (CountFiles(out_dir) != static_cast<std::size_t>(payload.files)) {
    throw BenchError("tar left the wrong number of files");
  }
  return run;
}

void InstallationSection(const Options& options, const std::string& scratch) {
  const int files = options.quick ? 2000 : 20000;
  const int directories = files / 100;
  std::printf("installation: %d entries of 1 KiB in %d directories, mvinstall vs `tar -xvf`\n",
              files, directories);
  std::fflush(stdout);
  const Payload payload = MakePayload(scratch, options, files, directories);

  std::vector<Run> installs;
  std::vector<Run> tars;
  for (int rep = 0; rep < options.reps; ++rep) {
    CheckInterrupted();
    const bool tar_first = rep % 2 == 0;
    std::printf("  rep %d:", rep + 1);
    for (int i = 0; i < 2; ++i) {
      const bool tar = (i == 0) == tar_first;
      const std::string out_dir = scratch + "/out";
      const Run run = tar ? RunTar(payload, out_dir) : RunInstaller(payload, out_dir);
      fs::remove_all(out_dir);
      ::sync();
      (tar ? tars : installs).push_back(run);
      std::printf("  %s %zu bytes %.3f s", tar ? "tar" : "mvinstall", run.bytes, run.done);
      std::fflush(stdout);
    }
    std::printf("\n");
  }

  auto median = [](const std::vector<Run>& runs, auto field) {
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(static_cast<double>(run.*field));
    return Median(values);
  };
  const double install_bytes = median(installs, &Run::bytes);
  const double tar_bytes = median(tars, &Run::bytes);
  const double install_time = median(installs, &Run::done);
  const double tar_time = median(tars, &Run::done);
  std::printf("\n  %-20s %12s %12s %12s %14s\n", "median", "bytes", "bytes/entry", "time",
              "us/entry");
  std::printf("  %-20s %12.0f %12.2f %10.3f s %14.1f\n", "mvinstall", install_bytes,
              install_bytes / files, install_time, install_time * 1e6 / files);
  std::printf("  %-20s %12.0f %12.2f %10.3f s %14.1f\n", "tar -xvf", tar_bytes, tar_bytes / files,
              tar_time, tar_time * 1e6 / files);
  const double ratio = install_bytes / tar_bytes;
  std::printf("  bytes mvinstall / tar: %.4f (1/%.1f); time mvinstall / tar: %.2f\n", ratio,
              1 / ratio, install_time / tar_time);
  std::printf("  (mvinstall's time includes the opening animation of its window, 0.290 s)\n");
  if (options.quick) {
    std::printf("\n  goal: for 20,000 entries (not measured with --quick)\n\n");
  } else {
    std::printf("\n  goal (reported, not enforced): bytes at most 1/10 of tar's: %s\n\n",
                ratio <= 0.1 ? "met" : "NOT met");
  }
}

struct Section {
  const char* name;
  void (*run)(const Options&, const std::string& scratch);
};

// The list browser against `less` on one long text comes here once the browser exists.
const Section kSections[] = {
    {"installation", InstallationSection},
};

void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--quick] [--reps N] [--dir DIR] [--installer PATH]\n"
               "  --quick           2,000 entries instead of 20,000\n"
               "  --reps N          runs per tool (default 3)\n"
               "  --dir DIR         where the scratch directory is made (default $TMPDIR,\n"
               "                    else /tmp)\n"
               "  --installer PATH  the mvinstall to run (default the one built with this)\n",
               program);
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--reps" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 1 || value > 100) {
        Usage(argv[0]);
        return 2;
      }
      options.reps = static_cast<int>(value);
    } else if (arg == "--dir" && i + 1 < argc) {
      options.parent = argv[++i];
    } else if (arg == "--installer" && i + 1 < argc) {
      options.installer = argv[++i];
    } else {
      Usage(argv[0]);
      return 2;
    }
  }
  if (options.parent.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    options.parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  InstallSignalHandlers();
  std::printf(
      "mvbench-terminal: bytes sent to an 80 x 25 terminal (libvterm on a pty), and time\n");
  std::printf("runs: %d per tool, alternating\n\n", options.reps);
  for (const Section& section : kSections) {
    ScratchDir scratch(options.parent);
    section.run(options, scratch.path());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "mvbench-terminal: %s\n", e.what());
    return 1;
  }
}
