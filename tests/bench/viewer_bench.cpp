// mvbench-viewer: the information viewer on a very large text. Generates a "demoinf.txt" of
// 100 MiB in over a million lines (deterministic), then, side by side in one run:
//   - reads it into a string list through the real reader (ReadInfoText), 10 times (--reps),
//     timed: the median and the worst of those loads, against `wc -l` on the same file,
//     against a bare copy of the file into fresh memory and against taking that memory
//     alone (all from the page cache, in rotating order);
//   - the peak memory of the first read (VmHWM, relative to the resident size just
//     before it), as a ratio to the file's size;
//   - the real list browser on a headless host: Ctrl+PgDn to the last page, then single
//     Down and PgDn steps at the end of the text against the same at its start.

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
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/info_text.h"
#include "platform/dos/buffered_reader.h"
#include "platform/dos/dos_file_system.h"
#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/large_block.h"
#include "platform/run_end.h"
#include "tests/bench/bench_support.h"
#include "toolkit/console.h"
#include "toolkit/list_browser.h"
#include "toolkit/string_list.h"
#include "toolkit/toolkit.h"

extern char** environ;

namespace {

using namespace mv::bench;  // BenchError, ScratchDir, Seconds, Median, ...

namespace fs = std::filesystem;
using mv::StringList;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------
// Scratch directory, removed with its contents on every way out of main

// ---------------------------------------------------------------------------------
// The text

struct TextShape {
  uint64_t bytes = 0;
  std::size_t lines = 0;
  std::size_t longest_kept = 0;  // at most 255
  std::string last_line;         // as kept
};

// splitmix64
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};

// Lines of 0 to 300 bytes, each ended by CR LF, until the file holds `target` bytes: a
// quarter of them 0 to 300 long, the rest 0 to 110 (about 80 bytes a line on average).
// The bytes are letters, digits, blanks, some tabs and some bytes from 0x80 up: never a
// CR, LF or Ctrl-Z inside a line.
TextShape GenerateText(const std::string& path, uint64_t target) {
  static constexpr char kCommon[] =
      "eeeeeeeeeennnnnnaaaaatttttiiiiirrrrooooddddsssslllggvvhhkkmmuubbppwwjzcf        "
      "EENATIRODSLGVHKMUBPWJZCF0123456789.,;:-()";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailErrno("create " + path);
  std::vector<char> buffer;
  buffer.reserve(1 << 20);
  auto flush = [&] {
    WriteAll(fd, buffer.data(), buffer.size(), path);
    buffer.clear();
  };

  TextShape shape;
  Random random(20240601);
  std::string line;
  while (shape.bytes < target) {
    if (shape.lines % 65536 == 0) CheckInterrupted();
    const uint64_t r = random.next();
    const std::size_t length = (r & 3) == 0 ? (r >> 8) % 301 : (r >> 8) % 111;
    line.resize(length);
    uint64_t bits = random.next();
    int left = 8;
    for (std::size_t i = 0; i < length; ++i) {
      if (left == 0) {
        bits = random.next();
        left = 8;
      }
      const auto b = static_cast<uint8_t>(bits);
      bits >>= 8;
      --left;
      if (b < 4) {
        line[i] = '\t';
      } else if (b < 10) {
        line[i] = static_cast<char>(0x80 + b * 11);  // accented letters and box glyphs
      } else {
        line[i] = kCommon[b % (sizeof kCommon - 1)];
      }
    }
    buffer.insert(buffer.end(), line.begin(), line.end());
    buffer.push_back('\r');
    buffer.push_back('\n');
    if (buffer.size() >= (1u << 20) - 512) flush();
    shape.bytes += length + 2;
    ++shape.lines;
    shape.longest_kept = std::max(shape.longest_kept, std::min<std::size_t>(length, 255));
    shape.last_line = line.substr(0, 255);
  }
  flush();
  if (::close(fd) != 0) FailErrno("close " + path);
  return shape;
}

// Reads a file through the page cache.
void ReadThrough(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailErrno("open " + path);
  std::vector<char> chunk(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno("read " + path);
    if (n == 0) break;
  }
  ::close(fd);
}

// ---------------------------------------------------------------------------------
// `wc -l`, timed from its start to its end; its count is checked

double TimeWcLines(const std::string& path, std::size_t expected_lines) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) FailErrno("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::string wc = "wc", flag = "-l", file = path;
  char* argv[] = {wc.data(), flag.data(), file.data(), nullptr};

  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (error != 0) {
    ::close(pipe_fds[0]);
    errno = error;
    FailErrno("cannot start wc");
  }
  std::string output;
  char chunk[256];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) FailErrno("waitpid");
  }
  const double seconds = Seconds(Clock::now() - start);
  CheckInterrupted();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw BenchError("`wc -l` failed");
  if (std::strtoull(output.c_str(), nullptr, 10) != expected_lines) {
    throw BenchError("`wc -l` counted " + output + ", expected " + std::to_string(expected_lines));
  }
  return seconds;
}

// ---------------------------------------------------------------------------------
// The real reader

// Opens the text as the viewer does and reads it into `lines`.
void LoadText(const std::string& dir, StringList& lines) {
  mv::DosFileSystem drive_c(dir);
  mv::DosFile file;
  try {
    if (uint16_t error = drive_c.open_host_read(dir + "/demoinf.txt", file)) {
      throw BenchError("open demoinf.txt: DOS error " + std::to_string(error));
    }
    mv::ReadInfoText(file, lines);
    if (uint16_t error = file.close()) {
      throw BenchError("close demoinf.txt: DOS error " + std::to_string(error));
    }
  } catch (const mv::RunEnd& end) {
    char text[96];
    std::snprintf(text, sizeof text, "reading ended the run with DOS error %u at %04X:%04X",
                  static_cast<unsigned>(end.exit_code), static_cast<unsigned>(end.place.module),
                  static_cast<unsigned>(end.place.site));
    throw BenchError(text);
  }
}

// The least any reader that keeps a copy of the text can do: the same 64 KiB reads, each
// block copied whole into fresh memory of the same kind as the string list's (faulted in
// part by part as it fills), no lines.
double TimeCopyOnly(const std::string& dir, uint64_t expected_bytes) {
  const Clock::time_point start = Clock::now();
  mv::DosFileSystem drive_c(dir);
  mv::DosFile file;
  if (drive_c.open_host_read(dir + "/demoinf.txt", file) != 0) throw BenchError("open failed");
  mv::BufferedReader reader(file);
  std::vector<mv::LargeBlock> blocks;
  std::size_t used = mv::kLargeBlockAlignment;
  std::size_t faulted = mv::kLargeBlockAlignment;
  uint64_t total = 0;
  for (;;) {
    std::span<const uint8_t> bytes;
    if (reader.peek(bytes) != 0) throw BenchError("read failed");
    if (bytes.empty()) break;
    if (used + bytes.size() > mv::kLargeBlockAlignment) {
      blocks.push_back(mv::TakeLargeBlock(mv::kLargeBlockAlignment, mv::FaultIn::kByParts));
      used = faulted = 0;
    }
    while (used + bytes.size() > faulted) {
      if (!mv::FaultInPart(blocks.back().get() + faulted, mv::kLargeBlockPart)) {
        throw BenchError("no memory for the copy");
      }
      faulted += mv::kLargeBlockPart;
    }
    std::memcpy(blocks.back().get() + used, bytes.data(), bytes.size());
    used += bytes.size();
    total += bytes.size();
    reader.consume(bytes.size());
  }
  if (file.close() != 0) throw BenchError("close failed");
  const double seconds = Seconds(Clock::now() - start);
  if (total != expected_bytes) throw BenchError("the copy got the wrong number of bytes");
  return seconds;
}

// Fresh memory alone: blocks for the file's size taken and faulted in, nothing read or
// written. What the system charges for the memory any copy of the text needs.
double TimeFreshMemory(uint64_t bytes) {
  const Clock::time_point start = Clock::now();
  std::vector<mv::LargeBlock> blocks;
  for (uint64_t taken = 0; taken < bytes; taken += mv::kLargeBlockAlignment) {
    blocks.push_back(mv::TakeLargeBlock(mv::kLargeBlockAlignment));
  }
  const double seconds = Seconds(Clock::now() - start);
  blocks.clear();
  return seconds;
}

void CheckLoaded(const StringList& lines, const TextShape& shape) {
  if (lines.count() != shape.lines || lines.longest() != shape.longest_kept ||
      lines.at(lines.count() - 1) != shape.last_line) {
    throw BenchError("the string list does not hold the generated text (" +
                     std::to_string(lines.count()) + " lines, longest " +
                     std::to_string(lines.longest()) + ")");
  }
}

// A field of /proc/self/status in KiB (VmHWM, VmRSS), or -1.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

// Resets VmHWM to the present resident size; false where the kernel does not offer it.
bool ResetPeak() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  clear_refs.flush();
  return static_cast<bool>(clear_refs);
}

// ---------------------------------------------------------------------------------
// A headless host for the browser that only hands out scripted keys and notes the time
// of every key wait (no screen copies, which would cost more than a step).

class BenchHost : public mv::Host {
 public:
  void script(std::vector<int> keys) {
    keys_ = std::move(keys);
    next_ = 0;
    waits_.clear();
    waits_.reserve(keys_.size() + 1);
  }
  const std::vector<Clock::time_point>& waits() const { return waits_; }

  mv::DisplayKind display_kind() const override { return mv::DisplayKind::kColour; }
  void pause(int) override {}
  int wait_key() override { return next_key(); }
  int wait_key_keeping_break() override { return next_key(); }
  void drain_keys() override {}
  bool break_pending() const override { return false; }
  bool take_break() override { return false; }
  void write_port(uint16_t, uint8_t) override {}
  std::string own_path() const override { return {}; }

 private:
  int next_key() {
    waits_.push_back(Clock::now());
    if (next_ >= keys_.size()) throw BenchError("the browser waited for a key past the script");
    return keys_[next_++];
  }
  std::vector<int> keys_;
  std::size_t next_ = 0;
  std::vector<Clock::time_point> waits_;
};

struct Browsing {
  Browsing() : console(host), toolkit(console) {
    toolkit.start_up();
    toolkit.switch_to_popup_mode();
  }
  // Runs a whole-screen browser over `lines` with `keys` (Escape appended); returns the
  // browser's view afterwards and the seconds each key took (key k: from its wait to the
  // next wait).
  struct Result {
    std::size_t first_line = 0;
    std::string last_text_row;  // row 24 as the browser left it
    std::vector<double> key_seconds;
  };
  Result browse(const StringList& lines, std::vector<int> keys) {
    keys.push_back(mv::key::kEsc);
    host.script(keys);
    mv::ListBrowser browser(toolkit);
    browser.window().set_area(1, 1, mv::kScreenColumns, mv::kScreenRows, 1);
    browser.attach(lines);
    browser.run();
    Result result;
    result.first_line = browser.first_line();
    result.last_text_row = host.screen().row_text(mv::kScreenRows - 1, 2, mv::kScreenColumns - 1);
    const auto& waits = host.waits();
    for (std::size_t k = 0; k + 1 < waits.size(); ++k) {
      result.key_seconds.push_back(Seconds(waits[k + 1] - waits[k]));
    }
    browser.remove();
    return result;
  }
  BenchHost host;
  mv::Console console;
  mv::Toolkit toolkit;
};

// The mean and median of the steps at `first`, `first` + 2, ... (every second key).
struct StepTime {
  double mean_us = 0;
  double median_us = 0;
};
StepTime EverySecond(const std::vector<double>& seconds, std::size_t first) {
  std::vector<double> picked;
  for (std::size_t k = first; k < seconds.size(); k += 2) picked.push_back(seconds[k] * 1e6);
  StepTime t;
  double sum = 0;
  for (double v : picked) sum += v;
  t.mean_us = picked.empty() ? 0 : sum / static_cast<double>(picked.size());
  t.median_us = picked.empty() ? 0 : Median(picked);
  return t;
}

// ---------------------------------------------------------------------------------

void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--quick] [--reps N] [--dir DIR]\n"
               "  --quick    a text of 10 MiB instead of 100 MiB, fewer steps\n"
               "  --reps N   timed reads per reader (default 10)\n"
               "  --dir DIR  where the scratch directory is made (default $TMPDIR, else the\n"
               "             build directory)\n",
               program);
}

const char* Verdict(bool met) {
  return met ? "met" : "NOT met";
}

int Run(int argc, char** argv) {
  CommonOptions options;
  options.reps = 10;
  if (!TakeCommonOptions(argc, argv, options, 1000)) {
    Usage(argv[0]);
    return 2;
  }
  const bool quick = options.quick;
  const int reps = options.reps;
  const std::string parent = options.parent.empty() ? DefaultParent() : options.parent;
  const uint64_t target = (quick ? 10ull : 100ull) << 20;
  const std::size_t steps = quick ? 20000 : 200000;

  InstallSignalHandlers();
  ScratchDir scratch(parent, "mvbench-viewer");
  const std::string path = scratch.path() + "/demoinf.txt";
  std::printf("mvbench-viewer: the information viewer on a large demoinf.txt\n");
  std::printf("scratch directory: %s\n", scratch.path().c_str());
  std::fflush(stdout);

  const TextShape shape = GenerateText(path, target);
  std::printf("text: %llu bytes (%.1f MiB), %zu lines of 0 to 300 bytes, CR LF\n\n",
              static_cast<unsigned long long>(shape.bytes),
              static_cast<double>(shape.bytes) / (1 << 20), shape.lines);
  ReadThrough(path);

  // The first read, for the peak memory.
  const bool peak_reset = ResetPeak();
  const long rss_before = StatusKiB("VmRSS");
  const long hwm_before = StatusKiB("VmHWM");
  const long baseline = peak_reset ? rss_before : hwm_before;
  std::optional<StringList> first_read(std::in_place);
  const Clock::time_point first_start = Clock::now();
  LoadText(scratch.path(), *first_read);
  const double first_seconds = Seconds(Clock::now() - first_start);
  const long hwm_after = StatusKiB("VmHWM");
  CheckLoaded(*first_read, shape);
  first_read.reset();
  const double peak_bytes = static_cast<double>(hwm_after - baseline) * 1024.0;
  const double peak_ratio = peak_bytes / static_cast<double>(shape.bytes);

  // Timed reads: `wc -l`, the real reader, the bare copy and fresh memory alone, in
  // rotating order.
  std::vector<double> load_times;
  std::vector<double> wc_times;
  std::vector<double> copy_times;
  std::vector<double> memory_times;
  std::printf("reading (%d repetitions, order rotating, file in the page cache):\n", reps);
  for (int rep = 0; rep < reps; ++rep) {
    CheckInterrupted();
    std::printf("  rep %d:", rep + 1);
    for (int turn = 0; turn < 4; ++turn) {
      switch ((rep + turn) % 4) {
        case 0:
          wc_times.push_back(TimeWcLines(path, shape.lines));
          std::printf("  wc -l %.3f s", wc_times.back());
          break;
        case 1: {
          StringList lines;
          const Clock::time_point start = Clock::now();
          LoadText(scratch.path(), lines);
          load_times.push_back(Seconds(Clock::now() - start));
          CheckLoaded(lines, shape);
          std::printf("  ReadInfoText %.3f s", load_times.back());
          break;
        }
        case 2:
          copy_times.push_back(TimeCopyOnly(scratch.path(), shape.bytes));
          std::printf("  bare copy %.3f s", copy_times.back());
          break;
        default:
          memory_times.push_back(TimeFreshMemory(shape.bytes));
          std::printf("  fresh memory %.3f s", memory_times.back());
          break;
      }
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  const double load = Median(load_times);
  const double load_worst = *std::max_element(load_times.begin(), load_times.end());
  const double wc = Median(wc_times);
  const double copy = Median(copy_times);
  const double memory = Median(memory_times);

  // The browser over the whole text.
  StringList lines;
  LoadText(scratch.path(), lines);
  CheckLoaded(lines, shape);
  const std::size_t last_first = lines.count() - 23;
  Browsing browsing;

  Browsing::Result last_page = browsing.browse(lines, {mv::key::kCtrlPgDn});
  const std::string& bottom = last_page.last_text_row;
  if (last_page.first_line != last_first ||
      bottom.substr(0, std::min<std::size_t>(78, shape.last_line.size())) !=
          shape.last_line.substr(0, 78)) {
    throw BenchError("Ctrl+PgDn did not show the last page");
  }
  const double last_page_ms = last_page.key_seconds.at(0) * 1e3;

  auto repeated = [&](std::vector<int> prefix, int forth, int back, bool end_on_forth) {
    std::vector<int> keys = std::move(prefix);
    for (std::size_t i = 0; i < steps; ++i) {
      keys.push_back(end_on_forth ? back : forth);
      keys.push_back(end_on_forth ? forth : back);
    }
    return keys;
  };
  using mv::key::kCtrlPgDn;
  using mv::key::kDown;
  using mv::key::kPgDn;
  using mv::key::kPgUp;
  using mv::key::kUp;
  // At the start: Down (or PgDn) from line 1, then back. At the end: back from the last
  // page first, then Down (or PgDn) onto it again; every step moves the view.
  const Browsing::Result down_start = browsing.browse(lines, repeated({}, kDown, kUp, false));
  const Browsing::Result down_end = browsing.browse(lines, repeated({kCtrlPgDn}, kDown, kUp, true));
  const Browsing::Result page_start = browsing.browse(lines, repeated({}, kPgDn, kPgUp, false));
  const Browsing::Result page_end =
      browsing.browse(lines, repeated({kCtrlPgDn}, kPgDn, kPgUp, true));
  if (down_start.first_line != 0 || page_start.first_line != 0 ||
      down_end.first_line != last_first || page_end.first_line != last_first) {
    throw BenchError("the browser's steps did not end where they should");
  }
  const StepTime t_down_start = EverySecond(down_start.key_seconds, 0);
  const StepTime t_down_end = EverySecond(down_end.key_seconds, 2);
  const StepTime t_page_start = EverySecond(page_start.key_seconds, 0);
  const StepTime t_page_end = EverySecond(page_end.key_seconds, 2);

  std::printf("\n%-44s %12s\n", "measure", "value");
  std::printf("%-44s %10.3f s\n", "ReadInfoText, median", load);
  std::printf("%-44s %10.3f s\n", ("ReadInfoText, worst of " + std::to_string(reps)).c_str(),
              load_worst);
  std::printf("%-44s %12.2f\n", "ReadInfoText worst / median", load_worst / load);
  std::printf("%-44s %10.3f s\n", "wc -l, median", wc);
  std::printf("%-44s %12.2f\n", "ReadInfoText median / wc -l median", load / wc);
  std::printf("%-44s %10.3f s\n", "bare copy into fresh memory, median", copy);
  std::printf("%-44s %12.2f\n", "bare copy / wc -l", copy / wc);
  std::printf("%-44s %10.3f s\n", "fresh memory of the file's size, median", memory);
  std::printf("%-44s %12.2f\n", "fresh memory / wc -l", memory / wc);
  std::printf("%-44s %10.3f s\n", "first read (the one measured for memory)", first_seconds);
  std::printf("%-44s %12.2f\n", "first read / median", first_seconds / load);
  std::printf("%-44s %8.1f MiB\n", "peak memory of the first read", peak_bytes / (1 << 20));
  std::printf("%-44s %12.3f\n", "peak memory / file size", peak_ratio);
  std::printf("  (VmHWM %ld KiB after, baseline %ld KiB: %s)\n", hwm_after, baseline,
              peak_reset ? "VmRSS just before, VmHWM reset through clear_refs"
                         : "VmHWM before; clear_refs not available");
  std::printf("%-44s %9.3f ms\n", "Ctrl+PgDn to the last page (one key)", last_page_ms);
  std::printf("\n%-30s %14s %14s\n", ("step (" + std::to_string(steps) + " each)").c_str(),
              "mean us", "median us");
  std::printf("%-30s %14.3f %14.3f\n", "Down at the start", t_down_start.mean_us,
              t_down_start.median_us);
  std::printf("%-30s %14.3f %14.3f\n", "Down at the end", t_down_end.mean_us, t_down_end.median_us);
  std::printf("%-30s %14.3f %14.3f\n", "PgDn at the start", t_page_start.mean_us,
              t_page_start.median_us);
  std::printf("%-30s %14.3f %14.3f\n", "PgDn at the end", t_page_end.mean_us, t_page_end.median_us);
  const double down_ratio = t_down_end.median_us / t_down_start.median_us;
  const double page_ratio = t_page_end.median_us / t_page_start.median_us;
  std::printf("%-30s %14.2f (median)\n", "Down end / start", down_ratio);
  std::printf("%-30s %14.2f (median)\n", "PgDn end / start", page_ratio);

  std::printf("\ngoals (reported, not enforced):\n");
  std::printf("  read (median) <= 2 x wc -l:        %.2f  %s\n", load / wc,
              Verdict(load <= 2 * wc));
  std::printf("  worst read <= 1.5 x the median:    %.2f  %s\n", load_worst / load,
              Verdict(load_worst <= 1.5 * load));
  std::printf("  peak memory <= 1.2 x file size:    %.3f  %s\n", peak_ratio,
              Verdict(peak_ratio <= 1.2));
  std::printf("  Down at the end as fast as start:  %.2f  %s\n", down_ratio,
              Verdict(down_ratio <= 1.25));
  std::printf("  PgDn at the end as fast as start:  %.2f  %s\n", page_ratio,
              Verdict(page_ratio <= 1.25));
  std::printf("  (\"as fast\" is taken as within 25%%, the noise of a shared machine)\n");
  std::printf(
      "  (the bare copy is what the same reads cost when each block is only copied into\n"
      "   fresh memory: a floor for any reader that keeps a copy of the text; fresh memory\n"
      "   is what taking and faulting in that memory alone costs)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return mv::bench::RunBenchmark("mvbench-viewer", Run, argc, argv);
}
