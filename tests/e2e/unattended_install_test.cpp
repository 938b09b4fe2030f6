// The built mvinstall run unattended (--accept) as scripts and container builds run it:
// without a terminal, with standard input, output and error as pipes or closed, broken off by
// Ctrl-C or SIGTERM, and once on a real terminal, on which it draws nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/distribution.h"
#include "tests/e2e/plain_process.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/terminal_checks.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"

namespace mv::e2e {
namespace {

namespace fs = std::filesystem;
using test::PackageBytes;

std::string Installed(const Distribution& dist, const std::string& relative) {
  std::string content;
  return test::TempDir::read_file(dist.drive_c() + "/" + relative, content) ? content : "(absent)";
}

std::size_t FilesIn(const std::string& dir) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) count += entry.is_regular_file();
  return count;
}

const std::string kPackage = PackageBytes({{"C:\\MV\\LEESMIJ.TXT", "lees mij"},
                                           {"C:\\MV\\DATA\\CAF\x82.DAT", std::string(40000, 'd')},
                                           {"C:\\MV\\DATA\\LEEG.TXT", ""}});
const char kListing[] =
    "C:\\MV\\LEESMIJ.TXT\n"
    "C:\\MV\\DATA\\CAF\xC3\xA9.DAT\n"
    "C:\\MV\\DATA\\LEEG.TXT\n";

void ExpectPackageInstalled(const Distribution& dist) {
  EXPECT_EQ(Installed(dist, "MV/LEESMIJ.TXT"), "lees mij");
  EXPECT_EQ(Installed(dist, "MV/DATA/CAF\xC3\xA9.DAT"), std::string(40000, 'd'));
  EXPECT_EQ(Installed(dist, "MV/DATA/LEEG.TXT"), "");
  EXPECT_EQ(FilesIn(dist.drive_c()), 3u);
}

TEST(UnattendedInstall, InstallsAndListsEachPathWithoutInformationTextOrTerminal) {
  Distribution dist(&kPackage);
  fs::remove(dist.dir() / "demoinf.txt");  // not needed without the browser
  const PlainRun run = RunWithoutTerminal(dist.installer(), {"--accept"}, dist.drive_c());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kListing);
  EXPECT_EQ(run.err, "");
  ExpectPackageInstalled(dist);
}

TEST(UnattendedInstall, QuietListsNothing) {
  Distribution dist(&kPackage);
  const PlainRun run =
      RunWithoutTerminal(dist.installer(), {"--quiet", "--accept"}, dist.drive_c());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ExpectPackageInstalled(dist);
}

TEST(UnattendedInstall, ClosedStandardDescriptorsAreNoProblem) {
  for (const PlainOptions options : {PlainOptions{true, true, true}, PlainOptions{true, true, false},
                                     PlainOptions{false, false, true}}) {
    SCOPED_TRACE(std::string("closed:") + (options.stdin_closed ? " 0" : "") +
                 (options.stdout_closed ? " 1" : "") + (options.stderr_closed ? " 2" : ""));
    Distribution dist(&kPackage);
    const PlainRun run =
        RunWithoutTerminal(dist.installer(), {"--accept"}, dist.drive_c(), options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, options.stdout_closed ? "" : kListing);
    EXPECT_EQ(run.err, "");
    // No listing line ended up in an installed file through a descriptor number.
    ExpectPackageInstalled(dist);
  }
  // A failure with standard output closed: its line still goes to standard error alone.
  Distribution dist(nullptr);
  const PlainRun run =
      RunWithoutTerminal(dist.installer(), {"--accept"}, dist.drive_c(), {true, true, false});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "mvinstall: error 2 (file not found): " + dist.source_dir() + "progdata.mv\n");
}

TEST(UnattendedInstall, AFailureEndsWithTheInteractiveRunsNumberAndLine) {
  const std::string first = PackageBytes({{"C:\\MV\\EERSTE.TXT", "een"}});
  struct Case {
    const char* name;
    std::optional<std::string> package;  // none: the package is missing
    std::function<void(const Distribution&)> prepare;
    int status;
    std::function<std::string(const Distribution&)> line;
    const char* listed;
  };
  const Case cases[] = {
      {"missing package", std::nullopt, nullptr, 2,
       [](const Distribution& d) {
         return "mvinstall: error 2 (file not found): " + d.source_dir() + "progdata.mv\n";
       },
       ""},
      {"package cut inside data",
       first + test::HeaderBytesOf("C:\\MV\\KORT.TXT", 100) + std::string(40, 'k'), nullptr, 100,
       [](const Distribution& d) {
         return "mvinstall: error 100 (read error: package cut short or damaged): " +
                d.source_dir() + "progdata.mv\n";
       },
       "C:\\MV\\EERSTE.TXT\nC:\\MV\\KORT.TXT\n"},
      {"a link leading out of drive C:", first + PackageBytes({{"C:\\UIT\\X.TXT", "x"}}),
       [](const Distribution& d) {
         fs::create_directory(d.dir() / "buiten");
         fs::create_directory_symlink(d.dir() / "buiten", d.drive_c() + "/UIT");
       },
       5, [](const Distribution&) { return "mvinstall: error 5 (access denied): C:\\UIT\\X.TXT\n"; },
       "C:\\MV\\EERSTE.TXT\nC:\\UIT\\X.TXT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Distribution dist(c.package ? &*c.package : nullptr);
    if (c.prepare) c.prepare(dist);
    const PlainRun run = RunWithoutTerminal(dist.installer(), {"--accept"}, dist.drive_c());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.line(dist));
    EXPECT_EQ(run.out, c.listed);
    if (c.package) {
      EXPECT_EQ(Installed(dist, "MV/EERSTE.TXT"), "een");
    }
    if (fs::exists(dist.dir() / "buiten")) {
      EXPECT_TRUE(fs::is_empty(dist.dir() / "buiten")) << "nothing outside drive C:";
    }
  }
}

TEST(UnattendedInstall, AUsageErrorBesideAcceptTouchesNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--accept", "--bogus"}, {"--bogus", "--accept"},
        {"--accept", "C:\\MV"}, {"--quiet"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    Distribution dist(&kPackage);
    const PlainRun run = RunWithoutTerminal(dist.installer(), args, dist.drive_c());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Try 'mvinstall --help' for more information.\n"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(dist.drive_c()));
  }
}

TEST(UnattendedInstall, AListingNobodyReadsFailsTheRunOnlyAfterTheInstallation) {
  Distribution dist(&kPackage);
  PlainOptions options;
  options.stdout_reader_gone = true;
  const PlainRun run = RunWithoutTerminal(dist.installer(), {"--accept"}, dist.drive_c(), options);
  EXPECT_EQ(run.status, 101) << "not killed by SIGPIPE, and not a success";
  EXPECT_EQ(run.err, "mvinstall: error 101 (write error): standard output: Broken pipe\n");
  ExpectPackageInstalled(dist);
}

// A package larger in its listing than a pipe holds, so that a run whose listing is not read
// cannot end by itself.
std::string ManyEntries(int count) {
  std::vector<test::TestEntry> entries;
  for (int i = 0; i < count; ++i) {
    char path[40];
    std::snprintf(path, sizeof path, "C:\\DATA\\BESTAND%05d.DAT", i);
    entries.push_back({path, "inhoud " + std::to_string(i)});
  }
  return PackageBytes(entries);
}

// Lines of a listing.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(UnattendedInstall, CtrlCOrSigtermEndTheRunLeavingFinishedFiles) {
  const std::string package = ManyEntries(4000);  // 100,000 bytes of listing
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    Distribution dist(&package);
    PlainProcess process(dist.installer(), {"--accept"}, dist.drive_c());
    // Once the listing has begun the run is under way, and it cannot end before the
    // listing is read.
    ASSERT_TRUE(process.wait_for_output());
    ASSERT_EQ(kill(process.pid(), sig), 0);
    const PlainRun run = process.finish();
    const std::vector<std::string> listed = Lines(run.out);
    ASSERT_FALSE(listed.empty());
    ASSERT_LT(listed.size(), 4000u) << "ended early";
    const std::size_t files = FilesIn(dist.drive_c());
    if (sig == SIGINT) {
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(run.err, "mvinstall: interrupted (255)\n");
      EXPECT_EQ(files, listed.size() - 1) << "the last path listed has no file yet";
    } else {
      EXPECT_EQ(run.status, 128 + SIGTERM);
      EXPECT_EQ(run.err, "");
      EXPECT_GE(files, listed.size() - 1);
      EXPECT_LE(files, listed.size());
    }
    // Every file whose path was listed before the last one is complete.
    for (std::size_t i = 0; i + 1 < listed.size(); ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "DATA/BESTAND%05zu.DAT", i);
      ASSERT_EQ(Installed(dist, name), "inhoud " + std::to_string(i)) << listed[i];
    }
  }
}

TEST(UnattendedInstall, OnATerminalItDrawsNothing) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "--quiet" : "listing");
    Distribution dist(&kPackage);
    std::vector<std::string> args = {"--accept"};
    if (quiet) args.push_back("--quiet");
    auto t = dist.start(args);
    const std::optional<int> status = t->wait_exit();
    ASSERT_TRUE(status.has_value()) << t->describe();
    EXPECT_EQ(*status, 0) << t->describe();
    EXPECT_EQ(t->output().find('\x1b'), std::string::npos) << "no escape sequence was written";
    std::string expected = quiet ? "" : kListing;
    for (std::size_t at = expected.find('\n'); at != std::string::npos;
         at = expected.find('\n', at + 2)) {
      expected.insert(at, "\r");
    }
    EXPECT_EQ(t->output(), expected);
    EXPECT_EQ(t->stderr_text(), "");
    EXPECT_EQ(t->stty_before(), t->stty_after());
    ExpectPackageInstalled(dist);
  }
}

}  // namespace
}  // namespace mv::e2e
