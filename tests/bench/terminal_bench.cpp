// mvbench-terminal: what the terminal is sent, and how long it takes, side by side with the
// common tool for the same job, each run in one pseudo-terminal of 80 x 25 whose output is
// read (all of it, as it comes) by a terminal emulator (libvterm).
//
// Sections (each compares one of the installer's screens with a tool):
//   installation  mvinstall installing N entries against `tar -xvf` of the same files.
//   browser       mvinstall's information browser against `less` on one long text: single
//                 Down and PgDn steps and long series of them.
// A section is a function in kSections; each prints its own table and goals.
//
// installation: counted is every byte the program wrote to the terminal, from the start of
// the work to the end (for mvinstall from the answer Ja that starts the installation). Timed
// (monotonic clock, from the same moment) until the work is done and shown: for tar the
// arrival of the last name it lists, for mvinstall of the frame that shows the completion
// notice. The installer's window opens with a fixed animation of 29 steps of 10 ms, which is
// inside its time. Runs alternate between the two tools; each run unpacks into a fresh, empty
// directory, removed afterwards outside the timed region.
//
// browser: a generated text (deterministic, CR LF line ends) beside the installer, shown by
// both programs in the same terminal and environment. Each step is a key pressed as the
// terminal sends it, then a wait (with a deadline) until the screen shows the whole view the
// step must give; a series is timed from its first key to its last view, and counted in
// bytes up to the end of its last frame. Start-up (loading the text, the first full draw) is
// measured apart. Runs alternate between the two programs.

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
#include "tests/bench/bench_support.h"
#include "tests/e2e/pty_terminal.h"

extern char** environ;

namespace {

using namespace mv::bench;  // BenchError, ScratchDir, Seconds, Median, ...

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using mv::e2e::Milliseconds;
using mv::e2e::PtyOptions;
using mv::e2e::PtyTerminal;

// ---------------------------------------------------------------------------------
// Files

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailErrno("create " + path);
  WriteAll(fd, data, size, path);
  if (::close(fd) != 0) FailErrno("close " + path);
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

struct Options : CommonOptions {
  std::string installer = MV_INSTALLER;
  std::string section;  // empty: all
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

// ---------------------------------------------------------------------------------
// Section: the list browser against less

// The generated text: line `index` (from 0) is a pure function of its index, so that the
// expected screens are made without keeping the text. A tenth of the lines are empty, six
// tenths 8 to 78 bytes, the rest 79 to 220 (wider than the browser's 78 text columns and
// less's 80); each non-empty line starts with its number. Printable ASCII only (no tabs):
// both programs show every byte as the same character.
uint64_t Mix(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string TextLine(std::size_t index) {
  static const char* const kWords[] = {
      "de",          "het",          "een",     "en",      "van",    "in",    "op",
      "met",         "voor",         "niet",    "bestand", "schijf", "map",   "kopieer",
      "Morvane",     "gegevens",     "versie",  "toets",   "scherm", "regel", "tekst",
      "installatie", "programma",    "station", "C:\\MV",  "A:",     "(zie",  "ook)",
      "handleiding", "Druk",         "Enter,",  "Esc.",    "1.2",    "32",    "kaart",
      "geluid",      "instellingen", "nieuwe",  "oude",    "alle",   "eerst", "daarna",
      "-",           "zonder",       "vrije",   "ruimte",  "nodig:", "4096",  "KB.",
  };
  constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
  uint64_t r = Mix(index);
  const unsigned kind = static_cast<unsigned>(r % 10);
  r >>= 8;
  std::size_t length = 0;
  if (kind == 0) return {};
  if (kind <= 6) {
    length = 8 + r % 71;
  } else {
    length = 79 + r % 142;
  }
  char number[16];
  std::snprintf(number, sizeof number, "%07zu ", index + 1);
  std::string line = number;
  uint64_t words = Mix(index ^ 0xA5A5A5A5ull);
  while (line.size() < length) {
    if (words < kWordCount) words = Mix(words + index);
    line += kWords[words % kWordCount];
    words /= kWordCount;
    line += ' ';
  }
  line.resize(length);
  return line;
}

uint64_t WriteText(const std::string& path, std::size_t lines) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailErrno("create " + path);
  std::string buffer;
  uint64_t bytes = 0;
  auto flush = [&] {
    WriteAll(fd, buffer.data(), buffer.size(), path);
    bytes += buffer.size();
    buffer.clear();
  };
  for (std::size_t i = 0; i < lines; ++i) {
    if (i % 65536 == 0) CheckInterrupted();
    buffer += TextLine(i);
    buffer += "\r\n";
    if (buffer.size() >= (1u << 20)) flush();
  }
  flush();
  if (::close(fd) != 0) FailErrno("close " + path);
  return bytes;
}

// `text` cut or padded with blanks to `width` characters.
std::string Fitted(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// One of the two programs: how it is started, how a page of it is told, what it shows.
class Viewer {
 public:
  virtual ~Viewer() = default;
  virtual const char* name() const = 0;
  virtual std::unique_ptr<PtyTerminal> start() const = 0;
  // The lines a PgDn moves on.
  virtual std::size_t page() const = 0;
  // The screen shows the whole view with line `top` (from 0) first, as it stands once a
  // step there is done (the start-up's screen when `start_up`).
  virtual bool shows(const PtyTerminal& t, std::size_t top, bool start_up) const = 0;
  virtual void quit(PtyTerminal& t) const = 0;
};

constexpr Milliseconds kStartTimeout{300000};
constexpr Milliseconds kStepTimeout{20000};

// Both programs see the same environment: no user files or settings of less's (its variables
// are removed from the benchmark's own environment, HOME is an empty directory), no history
// written.
PtyOptions BrowserTerminalOptions(const std::string& working_dir, const std::string& home) {
  PtyOptions options = TerminalOptions(working_dir);
  options.extra_env["HOME"] = home;
  options.extra_env["LESSHISTFILE"] = "-";
  return options;
}

// mvinstall's information browser: frame rows 1 and 25, text in columns 2-79 of rows 2-24,
// the vertical scroll bar in column 80 with its mark.
class BrowserViewer : public Viewer {
 public:
  static constexpr int kRows = 23;
  static constexpr int kColumns = 78;

  BrowserViewer(std::string distribution, std::string drive_c, std::size_t lines)
      : distribution_(std::move(distribution)), drive_c_(std::move(drive_c)), lines_(lines) {}
  const char* name() const override { return "mvinstall"; }
  std::size_t page() const override { return kRows; }
  std::unique_ptr<PtyTerminal> start() const override {
    return std::make_unique<PtyTerminal>(distribution_ + "/mvinstall", std::vector<std::string>{},
                                         BrowserTerminalOptions(drive_c_, drive_c_));
  }
  // Rows 2-24: frame, text and scroll bar; the cursor hidden, at the text area's first cell
  // where the window left it (its place is the frame's last move). Rows 1 and 25 do not
  // change while the view moves up and down.
  bool shows(const PtyTerminal& t, std::size_t top, bool start_up) const override {
    (void)start_up;  // the browser's first screen is its view at the top
    if (t.cursor_visible() || !(t.cursor() == mv::e2e::TermPosition{2, 2})) return false;
    const std::size_t last = lines_ - kRows;
    const int mark = MarkCell(top, last, kRows);
    for (int r = 0; r < kRows; ++r) {
      const std::string want = std::string(kLeftFrame) +
                               Fitted(TextLine(top + static_cast<std::size_t>(r)), kColumns) +
                               (r == mark ? kMark : kTrack);
      if (t.row_text(2 + r) != want) return false;
    }
    return true;
  }
  void quit(PtyTerminal& t) const override {
    t.press(VTERM_KEY_ESCAPE);
    if (!t.wait_for_text("Installatie voortzetten?", kStepTimeout)) {
      throw BenchError("no confirmation prompt:\n" + t.describe());
    }
    t.press(VTERM_KEY_ESCAPE);  // Nee
    if (t.wait_exit(kStepTimeout) != 0) throw BenchError("mvinstall ended badly:\n" + t.describe());
  }

 private:
  // The glyphs (UTF-8) of the left frame column and the scroll bar.
  static constexpr char kLeftFrame[] = "\u2502";
  static constexpr char kTrack[] = "\u2591";
  static constexpr char kMark[] = "\u2588";

  // Where the browser puts the mark on a bar of `length` cells: first and last cell
  // exactly at the ends, in between proportionally on the inner cells.
  static int MarkCell(std::size_t position, std::size_t last, int length) {
    if (position == 0) return 0;
    if (position >= last) return length - 1;
    const auto span = static_cast<std::size_t>(length - 1);
    return std::clamp(static_cast<int>((position * span + last / 2) / last), 1, length - 2);
  }

  std::string distribution_;
  std::string drive_c_;
  std::size_t lines_;
};

// less on the same text: lines cut at the screen's edge (-S) and, as the browser does, not
// marked where they are cut (--rscroll=-); otherwise its defaults (its own screen handling,
// the short prompt ":" on row 25).
class LessViewer : public Viewer {
 public:
  static constexpr int kRows = 24;
  static constexpr int kColumns = 80;
  static constexpr const char* kOptions[] = {"-S", "--rscroll=-"};

  // Runs less in `dir` on `name` there.
  LessViewer(std::string dir, std::string name, std::string home)
      : dir_(std::move(dir)), name_(std::move(name)), home_(std::move(home)) {}
  const char* name() const override { return "less"; }
  std::size_t page() const override { return kRows; }
  std::unique_ptr<PtyTerminal> start() const override {
    std::vector<std::string> args(std::begin(kOptions), std::end(kOptions));
    args.push_back(name_);
    return std::make_unique<PtyTerminal>("less", args, BrowserTerminalOptions(dir_, home_));
  }
  // Rows 1-24 the text; row 25 the prompt: ":" with the cursor behind it after a step, the
  // file's name at the start.
  bool shows(const PtyTerminal& t, std::size_t top, bool start_up) const override {
    if (start_up) {
      if (t.row_text(25).rfind(name_ + " ", 0) != 0) return false;
    } else if (t.row_text(25) != Fitted(":", kColumns) ||
               !(t.cursor() == mv::e2e::TermPosition{2, 25})) {
      return false;
    }
    for (int r = 0; r < kRows; ++r) {
      if (t.row_text(1 + r) != Fitted(TextLine(top + static_cast<std::size_t>(r)), kColumns)) {
        return false;
      }
    }
    return true;
  }
  void quit(PtyTerminal& t) const override {
    t.send("q");
    if (t.wait_exit(kStepTimeout) != 0) throw BenchError("less ended badly:\n" + t.describe());
  }

 private:
  std::string dir_;
  std::string name_;
  std::string home_;
};

// What one program was measured doing in one run: start-up, then per series of steps the
// bytes and seconds per step.
struct Figures {
  double start_bytes = 0;
  double start_seconds = 0;
  struct PerStep {
    double bytes = 0;
    double seconds = 0;
  };
  PerStep series[4];  // one Down, one PgDn, the Downs, the PgDns
};

struct Series {
  const char* name;
  VTermKey key;
  int steps;  // 0: the benchmark's number of steps
};
constexpr Series kSeries[4] = {{"Down", VTERM_KEY_DOWN, 1},
                               {"PgDn", VTERM_KEY_PAGEDOWN, 1},
                               {"Down", VTERM_KEY_DOWN, 0},
                               {"PgDn", VTERM_KEY_PAGEDOWN, 0}};

// Feeds output until nothing has come for a while: the last bytes of what was drawn, so that
// they are counted with it. Never timed.
void TakeTrailingOutput(PtyTerminal& t) {
  t.settle(Milliseconds(100), Milliseconds(2000));
}

Figures RunViewer(const Viewer& viewer, int steps) {
  Figures figures;
  const Clock::time_point start = Clock::now();
  std::unique_ptr<PtyTerminal> t = viewer.start();
  if (!t->wait_until([&] { return viewer.shows(*t, 0, true); }, kStartTimeout)) {
    throw BenchError(std::string(viewer.name()) + " did not show the text:\n" + t->describe());
  }
  figures.start_seconds = Seconds(Clock::now() - start);
  TakeTrailingOutput(*t);
  figures.start_bytes = static_cast<double>(t->output().size());

  std::size_t top = 0;
  for (int s = 0; s < 4; ++s) {
    CheckInterrupted();
    const Series& series = kSeries[s];
    const int count = series.steps != 0 ? series.steps : steps;
    const std::size_t lines = series.key == VTERM_KEY_PAGEDOWN ? viewer.page() : 1;
    const std::size_t bytes_before = t->output().size();
    const Clock::time_point first = Clock::now();
    for (int i = 0; i < count; ++i) {
      t->press(series.key);
      top += lines;
      if (!t->wait_until([&] { return viewer.shows(*t, top, false); }, kStepTimeout)) {
        throw BenchError(std::string(viewer.name()) + ": no view at line " +
                         std::to_string(top + 1) + " after " + series.name + ":\n" + t->describe());
      }
    }
    const double seconds = Seconds(Clock::now() - first);
    TakeTrailingOutput(*t);
    figures.series[s].bytes =
        static_cast<double>(t->output().size() - bytes_before) / static_cast<double>(count);
    figures.series[s].seconds = seconds / count;
  }
  viewer.quit(*t);
  return figures;
}

// less's own first line of `less --version`; a BenchError when it cannot be run.
std::string LessVersion() {
  FILE* pipe = ::popen("less --version 2>/dev/null", "r");
  if (pipe == nullptr) FailErrno("cannot start less");
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = ::pclose(pipe);
  if (!got || status != 0) throw BenchError("`less` is needed (apt-get install less)");
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void UnsetLessVariables() {
  std::vector<std::string> names;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name.rfind("LESS", 0) == 0) names.push_back(name);
  }
  for (const std::string& name : names) ::unsetenv(name.c_str());
}

void BrowserSection(const Options& options, const std::string& scratch) {
  const std::size_t lines = options.quick ? 150000 : 1500000;
  const int steps = options.quick ? 100 : 1000;
  const std::string distribution = scratch + "/distribution";
  const std::string drive_c = scratch + "/c";
  fs::create_directories(distribution);
  fs::create_directories(drive_c);
  fs::copy_file(options.installer, distribution + "/mvinstall");
  fs::permissions(distribution + "/mvinstall", fs::perms::owner_all);
  const std::string text = distribution + "/demoinf.txt";
  const uint64_t bytes = WriteText(text, lines);
  UnsetLessVariables();

  std::printf(
      "browser: a text of %zu lines (%.1f MiB, CR LF), mvinstall's list browser vs "
      "`less -S --rscroll=-`\n",
      lines, static_cast<double>(bytes) / (1 << 20));
  std::printf("  %s\n", LessVersion().c_str());
  std::printf(
      "  Fair terms: one terminal type (xterm-256color, C.UTF-8) and environment for both\n"
      "  (no LESS* variables, HOME an empty directory, no history file); less cuts long lines\n"
      "  at the screen's edge unmarked (-S, --rscroll=-), as the browser does, and otherwise\n"
      "  keeps its defaults (no -X: its init strings, alternate screen and keypad mode, come\n"
      "  at start-up, outside the steps). Both get the bytes the terminal sends for Down and\n"
      "  PgDn in the mode each program set; less echoes a key's escape sequence on its prompt\n"
      "  line while it reads it, which is in its bytes. A step ends when the whole view it\n"
      "  must give is shown (text rows; scroll bar or prompt; cursor); its bytes are all that\n"
      "  came for it. A page is 23 lines in the browser, 24 in less.\n");
  std::fflush(stdout);

  const BrowserViewer browser(distribution, drive_c, lines);
  const LessViewer less(distribution, "demoinf.txt", drive_c);
  const Viewer* const viewers[2] = {&browser, &less};
  std::vector<Figures> runs[2];
  for (int rep = 0; rep < options.reps; ++rep) {
    std::printf("  rep %d:", rep + 1);
    for (int i = 0; i < 2; ++i) {
      const int v = rep % 2 == 0 ? i : 1 - i;
      const Figures f = RunViewer(*viewers[v], steps);
      runs[v].push_back(f);
      std::printf("  %s %.0f/%.0f bytes %.0f/%.0f us", viewers[v]->name(), f.series[2].bytes,
                  f.series[3].bytes, f.series[2].seconds * 1e6, f.series[3].seconds * 1e6);
      std::fflush(stdout);
    }
    std::printf("\n");
  }

  auto median = [&](int v, auto pick) {
    std::vector<double> values;
    for (const Figures& f : runs[v]) values.push_back(pick(f));
    return Median(values);
  };
  std::printf("\n  %-16s %27s   %27s\n", "", "bytes per step", "time per step (us)");
  std::printf("  %-16s %11s %8s %6s   %11s %8s %6s\n", "median", "mvinstall", "less", "ratio",
              "mvinstall", "less", "ratio");
  bool goals_met[2][2] = {};
  for (int s = 0; s < 4; ++s) {
    const double b0 = median(0, [&](const Figures& f) { return f.series[s].bytes; });
    const double b1 = median(1, [&](const Figures& f) { return f.series[s].bytes; });
    const double t0 = median(0, [&](const Figures& f) { return f.series[s].seconds; }) * 1e6;
    const double t1 = median(1, [&](const Figures& f) { return f.series[s].seconds; }) * 1e6;
    char label[32];
    const int count = kSeries[s].steps != 0 ? kSeries[s].steps : steps;
    std::snprintf(label, sizeof label, "%s x %d", kSeries[s].name, count);
    std::printf("  %-16s %11.1f %8.1f %6.2f   %11.1f %8.1f %6.2f\n", label, b0, b1, b0 / b1, t0, t1,
                t0 / t1);
    if (kSeries[s].steps == 0) {
      const int which = kSeries[s].key == VTERM_KEY_PAGEDOWN ? 1 : 0;
      goals_met[which][0] = b0 <= b1;
      goals_met[which][1] = t0 <= t1;
    }
  }
  std::printf(
      "  start-up (the text read, the first screen), median: mvinstall %.0f bytes\n"
      "  %.1f ms, less %.0f bytes %.1f ms\n",
      median(0, [](const Figures& f) { return f.start_bytes; }),
      median(0, [](const Figures& f) { return f.start_seconds; }) * 1e3,
      median(1, [](const Figures& f) { return f.start_bytes; }),
      median(1, [](const Figures& f) { return f.start_seconds; }) * 1e3);
  std::printf(
      "\n  goals (over the %d steps): per Down no more bytes than less: %s, no more "
      "time: %s;\n  per PgDn no more bytes than less: %s, no more time: %s\n\n",
      steps, goals_met[0][0] ? "met" : "NOT met", goals_met[0][1] ? "met" : "NOT met",
      goals_met[1][0] ? "met" : "NOT met", goals_met[1][1] ? "met" : "NOT met");
}

struct Section {
  const char* name;
  void (*run)(const Options&, const std::string& scratch);
};

const Section kSections[] = {
    {"installation", InstallationSection},
    {"browser", BrowserSection},
};

void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--quick] [--reps N] [--dir DIR] [--installer PATH] [--section NAME]\n"
               "  --quick           installation: 2,000 entries instead of 20,000; browser:\n"
               "                    150,000 lines instead of 1,500,000 and 100 steps of each\n"
               "                    kind instead of 1,000\n"
               "  --reps N          runs per tool (default 3)\n"
               "  --dir DIR         where the scratch directory is made (default $TMPDIR,\n"
               "                    else /tmp)\n"
               "  --installer PATH  the mvinstall to run (default the one built with this)\n"
               "  --section NAME    only that section (installation, browser)\n",
               program);
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const OptionTaken taken = TakeCommonOption(argc, argv, i, options, 100);
    if (taken == OptionTaken::kYes) continue;
    const std::string arg = argv[i];
    if (taken == OptionTaken::kNo && arg == "--installer" && i + 1 < argc) {
      options.installer = argv[++i];
    } else if (taken == OptionTaken::kNo && arg == "--section" && i + 1 < argc) {
      options.section = argv[++i];
    } else {
      Usage(argv[0]);
      return 2;
    }
  }
  if (options.parent.empty()) options.parent = DefaultParent();
  InstallSignalHandlers();
  std::printf(
      "mvbench-terminal: bytes sent to an 80 x 25 terminal (libvterm on a pty), and time\n");
  std::printf("runs: %d per tool, alternating\n\n", options.reps);
  bool known = options.section.empty();
  for (const Section& section : kSections) known = known || options.section == section.name;
  if (!known) {
    Usage(argv[0]);
    return 2;
  }
  for (const Section& section : kSections) {
    if (!options.section.empty() && options.section != section.name) continue;
    ScratchDir scratch(options.parent, "mvbench-terminal");
    section.run(options, scratch.path());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return mv::bench::RunBenchmark("mvbench-terminal", Main, argc, argv);
}
