// The pseudo-terminal harness itself, against small shell programs whose screen and
// status are known.

#include "tests/e2e/pty_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/support/temp_dir.h"

namespace mv::e2e {
namespace {

// Runs small sh scripts and plain commands on a PtyTerminal and compares what the emulator, the
// status file and the captured standard error show with known results. Most tests start a program,
// call wait_exit, which feeds the remaining output to the emulator, and only then read cells, text
// or cursor. Tests that type first wait for a sign that the program is ready, since a key sent too
// early would meet the wrong terminal mode or process.
std::unique_ptr<PtyTerminal> Shell(const std::string& script, PtyOptions options = {}) {
  return std::make_unique<PtyTerminal>("/bin/sh", std::vector<std::string>{"-c", script},
                                       std::move(options));
}

TEST(PtyTerminal, ColoursAndAttributesReachTheEmulatorCells) {
  auto t = Shell(R"(printf '\033[31mX\033[0m\033[1;97;44mY\033[7mZ\033[0m\033[38;5;11mW')");
  ASSERT_EQ(t->wait_exit(), 0) << t->describe();

  TermCell x = t->cell(1, 1);
  EXPECT_EQ(x.ch, U'X');
  EXPECT_TRUE(x.fg.is_index(ansi::kRed)) << x.describe();
  EXPECT_TRUE(x.bg.is_default()) << x.describe();
  EXPECT_FALSE(x.bold);

  TermCell y = t->cell(2, 1);
  EXPECT_TRUE(y.fg.is_index(ansi::kBrightWhite)) << y.describe();
  EXPECT_TRUE(y.bg.is_index(ansi::kBlue)) << y.describe();
  EXPECT_TRUE(y.bold);
  // Reverse video is switched on only after Y is printed, so it must show on Z in column 3 and not
  // here.
  EXPECT_FALSE(y.reverse);

  EXPECT_TRUE(t->cell(3, 1).reverse);
  // Colour 11 of the 256-colour palette is the same as bright yellow of the first sixteen.
  EXPECT_TRUE(t->cell(4, 1).fg.is_index(ansi::kBrightYellow)) << t->cell(4, 1).describe();
  // Nothing was printed in column 5, so it keeps the default colour although the script never
  // resets W's.
  EXPECT_TRUE(t->cell(5, 1).fg.is_default());
}

TEST(PtyTerminal, Utf8GlyphsPositionsAndCursor) {
  // The escape takes row before column, so 5;10 is cell (10, 5) and 7;12 leaves the cursor at (12,
  // 7). The octal bytes are UTF-8: 342 224 214 is E2 94 8C, U+250C.
  auto t = Shell(R"(printf '\033[5;10H\342\224\214\342\206\220\342\230\272\033[7;12H')");
  ASSERT_EQ(t->wait_exit(), 0) << t->describe();
  EXPECT_EQ(t->cell(10, 5).ch, U'\u250C');
  EXPECT_EQ(t->text_at(10, 5, 3), "┌←☺");
  EXPECT_EQ(t->row_text(5).size(), 77u + 3 * 3) << "80 cells, three of them 3-byte glyphs";
  ASSERT_TRUE(t->find_text("←☺").has_value());
  EXPECT_EQ(*t->find_text("←☺"), (TermPosition{11, 5}));
  EXPECT_FALSE(t->find_text("☺←").has_value());
  EXPECT_EQ(t->cursor(), (TermPosition{12, 7}));
}

TEST(PtyTerminal, ExitStatusAndLineSettingsBeforeAndAfter) {
  auto plain = Shell("exit 7");
  EXPECT_EQ(plain->wait_exit(), 7);
  EXPECT_FALSE(plain->stty_before().empty());
  EXPECT_EQ(plain->stty_before(), plain->stty_after());

  // A program that leaves the terminal raw is seen as such.
  auto raw = Shell("stty raw -echo");
  EXPECT_EQ(raw->wait_exit(), 0);
  EXPECT_FALSE(raw->stty_after().empty());
  EXPECT_NE(raw->stty_before(), raw->stty_after());
}

TEST(PtyTerminal, TypedKeysReachTheProgram) {
  auto t = Shell("cat");
  // The line discipline turns the carriage return into a newline, which completes the line for
  // cat. The echo fills row 1 and cat's copy row 2.
  t->send("hello\r");
  // Echoed by the line discipline, then written back by cat.
  ASSERT_TRUE(t->wait_for_text(2, "hello")) << t->describe();
  EXPECT_EQ(t->text_at(1, 1, 5), "hello");
  // Ctrl-D on an empty input line is end of file, so cat ends with status 0.
  t->send("\x04");
  EXPECT_EQ(t->wait_exit(), 0) << t->describe();
}

TEST(PtyTerminal, KeysPressedFollowTheEmulatorsCursorKeyMode) {
  // Application cursor keys on: Up is ESC O A.
  auto t = Shell(R"(printf '\033[?1h'; stty -icanon -echo min 3; head -c 3 | od -An -tx1)");
  // Both conditions are needed: press() encodes by the emulator's mode, so the mode switch must
  // have been fed to it, and the script calls stty only after printing that switch. In canonical
  // mode the three bytes would be held back for a newline.
  ASSERT_TRUE(t->wait_until([&] {
    return t->last_private_mode(1) == true && (t->line_settings().c_lflag & ICANON) == 0;
  })) << t->describe();
  t->press(VTERM_KEY_UP);
  EXPECT_EQ(t->wait_exit(), 0);
  EXPECT_TRUE(t->find_text("1b 4f 41").has_value()) << t->describe();
}

TEST(PtyTerminal, TheEmulatorAnswersQueries) {
  // A cursor position report (ESC [ 6 n) is answered as a real terminal would.
  auto t = Shell(
      R"(stty -icanon -echo min 6; printf '\033[3;7H\033[6n'; head -c 6 | od -An -tx1; stty icanon echo)");
  EXPECT_EQ(t->wait_exit(), 0);
  // The reply is ESC [ 3 ; 7 R, six bytes, which is why head reads six. The test sends nothing
  // itself, so the reply has to go out while wait_exit feeds the query to the emulator.
  EXPECT_TRUE(t->find_text("1b 5b 33 3b 37 52").has_value()) << t->describe();
}

struct SizeCase {
  int columns;
  int rows;
  // stty prints rows before columns, so 80 by 25 gives "25 80". The test reads exactly five cells,
  // so an expected text must be five characters long.
  const char* expected;
};

class PtyTerminalSize : public testing::TestWithParam<SizeCase> {};

TEST_P(PtyTerminalSize, TheProgramSeesTheWindowSize) {
  PtyOptions options;
  options.columns = GetParam().columns;
  options.rows = GetParam().rows;
  auto t = Shell("stty size", options);
  EXPECT_EQ(t->wait_exit(), 0);
  EXPECT_EQ(t->text_at(1, 1, 5), GetParam().expected) << t->describe();
  EXPECT_EQ(t->columns(), GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PtyTerminalSize,
                         testing::Values(SizeCase{80, 25, "25 80"}, SizeCase{79, 24, "24 79"}));

TEST(PtyTerminal, EnvironmentIsTheTerminalsAndNotTheTestsOwn) {
  // These go into the test's own environment to show that the program does not inherit them. The
  // script's ${NAME-unset} form prints "unset" only for a missing variable; an empty one would
  // print nothing. They are removed again once the terminal is constructed, so later tests do not
  // see them.
  setenv("NO_COLOR", "1", 1);
  setenv("LINES", "99", 1);
  setenv("LC_CTYPE", "POSIX", 1);
  PtyOptions options;
  options.extra_env["EXTRA"] = "yes";
  auto t = Shell(
      R"(echo "$TERM/$LANG/$LC_ALL/${NO_COLOR-unset}/${LINES-unset}/${LC_CTYPE-unset}/$EXTRA")",
      options);
  unsetenv("NO_COLOR");
  unsetenv("LINES");
  unsetenv("LC_CTYPE");
  EXPECT_EQ(t->wait_exit(), 0);
  EXPECT_TRUE(t->find_text("xterm-256color/C.UTF-8/C.UTF-8/unset/unset/unset/yes").has_value())
      << t->describe();

  PtyOptions no_term_options;
  no_term_options.term = "";
  auto no_term = Shell(R"(echo "term=${TERM-unset}")", no_term_options);
  EXPECT_EQ(no_term->wait_exit(), 0);
  EXPECT_TRUE(no_term->find_text("term=unset").has_value()) << no_term->describe();
}

TEST(PtyTerminal, WorkingDirectoryAndRedirections) {
  const test::TempDir scratch;
  // Symbolic links are resolved first, so that the path can be compared with what pwd prints.
  const std::string dir = std::filesystem::canonical(scratch.path()).string();
  PtyOptions options;
  options.working_dir = dir;
  options.stdout_path = dir + "/out";
  auto t = Shell("pwd; [ -t 0 ] && echo in-tty >&2; [ -t 1 ] || echo out-not-tty >&2", options);
  EXPECT_EQ(t->wait_exit(), 0);
  EXPECT_EQ(t->stderr_text(), "in-tty\nout-not-tty\n");
  // Standard output went to the file and standard error was captured, so the terminal itself stays
  // blank.
  EXPECT_TRUE(t->row_text(1).find_first_not_of(' ') == std::string::npos) << t->describe();
  FILE* out = fopen((dir + "/out").c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, out), nullptr);
  fclose(out);
  // fgets keeps the newline that pwd wrote.
  EXPECT_EQ(std::string(line), dir + "\n");
}

TEST(PtyTerminal, SignalsReachTheProgramNotTheShell) {
  PtyTerminal sleeper("sleep", {"30"});
  pid_t pid = sleeper.program_pid();
  ASSERT_GT(pid, 0);
  EXPECT_NE(pid, sleeper.shell_pid());
  ASSERT_TRUE(sleeper.send_signal(SIGTERM));
  // The wrapper records the shell's $?, which is 128 plus the signal number for a killed command:
  // 128 + 15 = 143 for SIGTERM.
  EXPECT_EQ(sleeper.wait_exit(), 128 + SIGTERM);

  // Ctrl-C interrupts the program; the shell lives on to write the status.
  PtyTerminal interrupted("sleep", {"30"});
  // Finding the process first makes sure that sleep is there to receive the interrupt typed next.
  ASSERT_GT(interrupted.program_pid(), 0);
  interrupted.send("\x03");
  EXPECT_EQ(interrupted.wait_exit(), 128 + SIGINT) << interrupted.describe();
  EXPECT_EQ(interrupted.stty_before(), interrupted.stty_after());
}

TEST(PtyTerminal, WaitsAreBoundedAndLeftoversAreKilled) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  {
    // The inner scope runs the destructor before the time is checked; pid is declared outside it
    // so that the process can still be looked up. The two waits take about 0.4 seconds, so a limit
    // of 3 seconds shows that nothing waited for the 30-second sleep.
    PtyTerminal sleeper("sleep", {"30"});
    pid = sleeper.program_pid();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(sleeper.wait_for_text("never", Milliseconds(200)));
    EXPECT_EQ(sleeper.wait_exit(Milliseconds(200)), std::nullopt);
    EXPECT_FALSE(sleeper.shell_ended());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // Dead: gone, or a zombie waiting for whoever inherited it to reap it. A killed process
  // takes a moment to get there on a loaded machine, so its state is watched with a deadline.
  auto dead = [pid] {
    // The first three fields are the pid, the name in parentheses and the state. Splitting at
    // blanks works because "(sleep)" contains none. If the process is gone, the file cannot be
    // opened and the read fails, which counts as dead.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    return !(stat >> pid_field >> name >> state) || state == "Z" || state == "X";
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!dead() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(dead()) << "process " << pid << " still alive after the terminal was destroyed";
}

TEST(PtyTerminal, ScreenHistoryIsRecorded) {
  auto t = Shell(R"(seq 30; printf '\033[?1049h\033[?7l\033[?7;25h\033[?1049l')");
  EXPECT_EQ(t->wait_exit(), 0);
  // After 30 lines, each with its newline, the cursor needs a 31st row; on 25 rows that scrolls
  // off 31 - 25 = 6.
  EXPECT_EQ(t->lines_scrolled_off(), 6);
  EXPECT_TRUE(t->alternate_screen_used());
  // Mode 7 is reset first and then set as part of the list 7;25, so each number in a list must be
  // taken into account.
  EXPECT_EQ(t->last_private_mode(7), true);
  EXPECT_EQ(t->last_private_mode(1049), false);
  // A mode that was never mentioned gives nothing, which differs from the false of a mode last
  // reset, such as 1049.
  EXPECT_EQ(t->last_private_mode(47), std::nullopt);

  auto plain = Shell("echo plain");
  EXPECT_EQ(plain->wait_exit(), 0);
  EXPECT_FALSE(plain->alternate_screen_used());
  EXPECT_EQ(plain->lines_scrolled_off(), 0);
}

}  // namespace
}  // namespace mv::e2e
