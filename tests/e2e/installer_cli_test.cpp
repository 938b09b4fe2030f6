// The built mvinstall's command line and its line on standard error: --help, --version and
// a wrong argument touch neither the terminal nor any file, with a terminal and without
// one; a failed run names its error and path on standard error when that is not the
// screen's terminal, and writes nothing more when it is.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/distribution.h"
#include "tests/e2e/plain_process.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/terminal_checks.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"

namespace mv::e2e {
namespace {

const std::string kInstaller = MV_INSTALLER;

std::string WithCarriageReturns(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// --- the command line

TEST(InstallerCommandLine, HelpVersionAndUsageErrorsTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::function<void(const std::string&)> check_out;
    std::function<void(const std::string&)> check_err;
  };
  const auto empty = [](const std::string& text) { EXPECT_EQ(text, ""); };
  const auto usage_error = [](const std::string& wrong) {
    return [wrong](const std::string& text) {
      EXPECT_EQ(text, "mvinstall: " + wrong + "\nTry 'mvinstall --help' for more information.\n");
    };
  };
  const auto help = [](const std::string& text) {
    EXPECT_EQ(text.rfind("Usage: mvinstall\n", 0), 0u) << text;
    for (const char* part :
         {"--version", "Esc or F10", "Enter: Ja", "Esc: Nee", "Shift+Tab", "any key", "Ctrl-C",
          "Drive C:", "demoinf.txt", "progdata.mv", "128+N", "150-162", "203", "255", "-h, --help",
          "--accept", "--quiet", "RUN /opt/mv/mvinstall --accept"}) {
      EXPECT_NE(text.find(part), std::string::npos) << part;
    }
  };
  const Case cases[] = {
      {{"--help"}, 0, help, empty},
      {{"-h"}, 0, help, empty},
      {{"--accept", "--help"}, 0, help, empty},
      {{"--version"},
       0,
       [](const std::string& text) { EXPECT_EQ(text, "mvinstall 1.0.0\n"); },
       empty},
      {{"--bogus"}, 2, empty, usage_error("unknown option '--bogus'")},
      {{"C:\\MV"}, 2, empty, usage_error("unexpected argument 'C:\\MV'")},
      {{"--help", "extra"}, 2, empty, usage_error("unexpected argument 'extra'")},
      {{"--accept", "--bogus"}, 2, empty, usage_error("unknown option '--bogus'")},
      {{"--quiet"}, 2, empty, usage_error("'--quiet' goes only with '--accept'")},
  };
  const std::string package = test::PackageBytes({{"C:\\MV\\A.TXT", "a"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Distribution dist(&package);

    // No terminal at all.
    const PlainRun plain = RunWithoutTerminal(dist.installer(), c.args, dist.drive_c());
    EXPECT_EQ(plain.status, c.status);
    c.check_out(plain.out);
    c.check_err(plain.err);
    EXPECT_TRUE(std::filesystem::is_empty(dist.drive_c()));

    // On a terminal: standard output there, standard error into a file.
    auto t = dist.start(c.args);
    const std::optional<int> status = t->wait_exit();
    ASSERT_TRUE(status.has_value()) << t->describe();
    EXPECT_EQ(*status, c.status);
    EXPECT_EQ(t->output(), WithCarriageReturns(plain.out)) << "only the text reaches the terminal";
    c.check_err(t->stderr_text());
    EXPECT_EQ(t->stty_before(), t->stty_after());
    EXPECT_FALSE(t->stty_before().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dist.drive_c()));
  }
}

// --- the line on standard error

// A run's package, what is done to drive C: first, the keys typed once the completion
// notice stands (none: the run is to fail on its own), and how it ends.
struct FailureCase {
  const char* name;
  std::optional<std::string> package;  // none: the package is missing
  std::function<void(const Distribution&)> prepare;
  const char* keys;
  int status;
  // The expected standard error, given the distribution's directory.
  std::function<std::string(const Distribution&)> line;
  bool size_limited = false;  // files written are limited to 40960 bytes (a full disk)
  bool before_anything_shown = false;  // the run fails before the information browser
};

std::unique_ptr<PtyTerminal> StartCase(const Distribution& dist, const FailureCase& c,
                                       PtyOptions options = {}) {
  if (!c.size_limited) return dist.start({}, options);
  // The limit and the ignored SIGXFSZ are inherited through exec; a write past the limit
  // then comes up short, as on a full disk. The installer keeps its own path.
  options.working_dir = dist.drive_c();
  return std::make_unique<PtyTerminal>(
      "/bin/sh",
      std::vector<std::string>{"-c", "trap '' XFSZ; ulimit -f 80 && exec \"$0\"", dist.installer()},
      options);
}

std::vector<FailureCase> FailureCases() {
  const std::string first = test::PackageBytes({{"C:\\MV\\EERSTE.TXT", "een"}});
  const auto fixed = [](std::string line) { return [line](const Distribution&) { return line; }; };
  return {
      {"missing information text", first,
       [](const Distribution& d) { std::filesystem::remove(d.dir() / "demoinf.txt"); }, nullptr, 2,
       [](const Distribution& d) {
         return "mvinstall: error 2 (file not found): " + d.source_dir() + "demoinf.txt\n";
       },
       false, true},
      {"missing package", std::nullopt, nullptr, nullptr, 2,
       [](const Distribution& d) {
         return "mvinstall: error 2 (file not found): " + d.source_dir() + "progdata.mv\n";
       }},
      {"missing directory, a code page 437 name on the way",
       first + test::PackageBytes({{"C:\\NI\x82T\\DIEP\\F.TXT", "f"}}), nullptr, nullptr, 3,
       fixed("mvinstall: error 3 (path not found): C:\\NI\xC3\xA9T\\DIEP\\F.TXT\n")},
      {"read-only target file", first + test::PackageBytes({{"C:\\MV\\OUD.TXT", "nieuw"}}),
       [](const Distribution& d) {
         d.dir().write_file("C/MV/OUD.TXT", "oud");
         ::chmod((d.drive_c() + "/MV/OUD.TXT").c_str(), 0444);
       },
       nullptr, 5, fixed("mvinstall: error 5 (access denied): C:\\MV\\OUD.TXT\n")},
      {"package cut inside data",
       first + test::HeaderBytesOf("C:\\MV\\KORT.TXT", 100) + std::string(40, 'k'), nullptr,
       nullptr, 100,
       [](const Distribution& d) {
         return "mvinstall: error 100 (read error: package cut short or damaged): " +
                d.source_dir() + "progdata.mv\n";
       }},
      {"disk full", first + test::PackageBytes({{"C:\\MV\\GROOT.DAT", std::string(200000, 'g')}}),
       nullptr, nullptr, 101,
       fixed("mvinstall: error 101 (write error: disk full): C:\\MV\\GROOT.DAT\n"), true},
      {"Ctrl-C at the completion notice", first, nullptr, "\x03", 255,
       fixed("mvinstall: interrupted (255)\n")},
      {"a whole installation", first, nullptr, "x", 0, fixed("")},
  };
}

// Runs a case to its end and returns its status.
std::optional<int> RunCase(PtyTerminal& t, const FailureCase& c) {
  if (c.before_anything_shown) return t.wait_exit();
  if (!ReachInstallation(t)) return std::nullopt;
  if (c.keys) {
    if (!t.wait_for_text("Installatie voltooid!")) return std::nullopt;
    t.send(c.keys);
  }
  return t.wait_exit();
}

TEST(InstallerErrorOutput, AFailedRunNamesItsErrorAndPathOnStandardError) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    Distribution dist(c.package ? &*c.package : nullptr);
    if (c.prepare) c.prepare(dist);
    auto t = StartCase(dist, c);
    const std::optional<int> status = RunCase(*t, c);
    ASSERT_TRUE(status.has_value()) << t->describe();
    EXPECT_EQ(*status, c.status) << t->describe();
    EXPECT_EQ(t->stderr_text(), c.line(dist));
    if (c.status != 0 && c.status != 255) {
      char number[4];
      std::snprintf(number, sizeof number, "%03d", c.status);
      EXPECT_TRUE(t->find_text(std::string("Runtime error ") + number + " at "))
          << "the screen still shows the error line\n"
          << t->describe();
    }
    ExpectTerminalGivenBack(*t);
  }
}

TEST(InstallerErrorOutput, NothingMoreWhenStandardErrorIsTheScreensTerminal) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    // The same run twice: standard error into a file, then onto the terminal.
    std::vector<std::string> screens;
    for (bool capture : {true, false}) {
      Distribution dist(c.package ? &*c.package : nullptr);
      if (c.prepare) c.prepare(dist);
      PtyOptions options;
      options.capture_stderr = capture;
      auto t = StartCase(dist, c, options);
      const std::optional<int> status = RunCase(*t, c);
      ASSERT_TRUE(status.has_value()) << t->describe();
      EXPECT_EQ(*status, c.status);
      if (!capture) {
        EXPECT_EQ(t->output().find("mvinstall"), std::string::npos) << t->describe();
      }
      std::string screen;
      for (int row = 1; row <= t->rows(); ++row) screen += t->row_text(row) + "\n";
      const TermPosition cursor = t->cursor();
      screen += "cursor " + std::to_string(cursor.col) + "," + std::to_string(cursor.row);
      // The header names the distribution's directory, which differs between the two.
      const std::string source_dir = dist.source_dir();
      for (size_t at = screen.find(source_dir); at != std::string::npos;
           at = screen.find(source_dir, at)) {
        screen.replace(at, source_dir.size(), std::string(source_dir.size(), '*'));
      }
      screens.push_back(screen);
      ExpectTerminalGivenBack(*t);
    }
    EXPECT_EQ(screens[0], screens[1]) << "the screen does not depend on where standard error goes";
  }
}

}  // namespace
}  // namespace mv::e2e
