/*
 * Argument lists go through ParseCommandLine, and the action, error text and quiet flag that come
 * back are compared; the texts for a usage error, the version and the help are checked after that.
 * The table fixes what wins when arguments are combined: an unknown argument over everything, help
 * over version, and either of them over an installation.
 */
#include "installer/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, ArgumentsChooseTheAction) {
  struct Case {
    std::vector<std::string_view> args;
    Action action;
    const char* error;
    bool quiet = false;
  };
  // Options are matched whole and by case, so -hq is not split into letters and -H is not -h. What
  // begins with a dash is reported as an unknown option, anything else, even an empty argument, as
  // an unexpected one.
  const Case cases[] = {
      {{}, Action::kInstall, ""},
      {{"--help"}, Action::kHelp, ""},
      {{"-h"}, Action::kHelp, ""},
      {{"--version"}, Action::kVersion, ""},
      {{"--version", "--help"}, Action::kHelp, ""},
      {{"--version", "-h"}, Action::kHelp, ""},
      {{"--help", "--help"}, Action::kHelp, ""},
      {{"--help=x"}, Action::kUsageError, "unknown option '--help=x'"},
      {{"-H"}, Action::kUsageError, "unknown option '-H'"},
      {{"-hq"}, Action::kUsageError, "unknown option '-hq'"},
      {{"C:\\MV"}, Action::kUsageError, "unexpected argument 'C:\\MV'"},
      {{""}, Action::kUsageError, "unexpected argument ''"},
      // An unknown argument is an error even beside --help.
      {{"--help", "extra"}, Action::kUsageError, "unexpected argument 'extra'"},
      // Unattended: --accept, with --quiet in either order; help and version only print.
      {{"--accept"}, Action::kUnattendedInstall, ""},
      {{"--accept", "--quiet"}, Action::kUnattendedInstall, "", true},
      {{"--quiet", "--accept"}, Action::kUnattendedInstall, "", true},
      {{"--accept", "--accept"}, Action::kUnattendedInstall, ""},
      {{"--accept", "--help"}, Action::kHelp, ""},
      {{"--accept", "--version"}, Action::kVersion, ""},
      {{"--quiet"}, Action::kUsageError, "'--quiet' goes only with '--accept'"},
      {{"--accept", "--bogus"}, Action::kUsageError, "unknown option '--bogus'"},
      {{"--accept", "C:\\MV"}, Action::kUsageError, "unexpected argument 'C:\\MV'"},
      {{"--accept=yes"}, Action::kUsageError, "unknown option '--accept=yes'"},
  };
  for (const Case& c : cases) {
    std::string trace;
    // The brackets make an empty argument visible: it traces as [], while no arguments trace as
    // nothing.
    for (std::string_view arg : c.args) trace += "[" + std::string(arg) + "]";
    SCOPED_TRACE(trace);
    const CommandLine got = ParseCommandLine(c.args);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.quiet, c.quiet);
  }
}

TEST(CommandLine, UsageErrorIsOneLineAndAHint) {
  const std::string text = UsageErrorText(ParseCommandLine({"--bogus"}));
  EXPECT_EQ(text,
            "mvinstall: unknown option '--bogus'\n"
            "Try 'mvinstall --help' for more information.\n");
}

TEST(CommandLine, VersionIsTheProjectVersion) {
  EXPECT_EQ(VersionText(), std::string("mvinstall ") + MV_TEST_PROJECT_VERSION + "\n");
}

TEST(CommandLine, UsageTextFitsAnEightyColumnTerminal) {
  const std::string text = UsageText();
  ASSERT_FALSE(text.empty());
  // The loop below counts on this newline: without it the last find would give npos, and npos + 1
  // is 0, the start of the text again.
  EXPECT_EQ(text.back(), '\n');
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // The length leaves out the newline; 79 keeps the last of the 80 columns free.
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace mv
