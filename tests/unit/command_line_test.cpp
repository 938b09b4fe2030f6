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
  };
  const Case cases[] = {
      {{}, Action::Install, ""},
      {{"--help"}, Action::Help, ""},
      {{"--version"}, Action::Version, ""},
      {{"--version", "--help"}, Action::Help, ""},
      {{"--help", "--help"}, Action::Help, ""},
      {{"-h"}, Action::UsageError, "unknown option '-h'"},
      {{"--help=x"}, Action::UsageError, "unknown option '--help=x'"},
      {{"C:\\MV"}, Action::UsageError, "unexpected argument 'C:\\MV'"},
      {{""}, Action::UsageError, "unexpected argument ''"},
      // An unknown argument is an error even beside --help.
      {{"--help", "extra"}, Action::UsageError, "unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : std::string(c.args[0]));
    const CommandLine got = ParseCommandLine(c.args);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.error, c.error);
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
  EXPECT_EQ(text.back(), '\n');
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace mv
