// The toolkit on a real terminal: toolkit_demo run on a pseudo-terminal, its screen read
// through a terminal emulator.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/key_codes.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/terminal_checks.h"
#include "tests/support/temp_dir.h"

namespace mv::e2e {
namespace {

const std::string kDemo = MV_TOOLKIT_DEMO;

// The window: frame columns 10 to 70, rows 5 to 20, so an interior of 59 columns.
constexpr int kLeft = 10;
constexpr int kRight = 70;
constexpr int kTop = 5;
constexpr int kBottom = 20;
constexpr int kInteriorWidth = kRight - kLeft - 1;
constexpr int kTextCol = kLeft + 1;
const std::string kTitle = "Morvane Installatie";
constexpr int kTitleCol = 31;

// What the demo writes, from the interior's third row on.
constexpr int kWelcomeRow = kTop + 3;
constexpr int kGlyphRow = kWelcomeRow + 1;
constexpr int kLongRow = kGlyphRow + 1;  // and the row after it
constexpr int kKeyRow = kLongRow + 2;
const std::string kWelcome = "Welkom bij de installatie.";
const std::string kLongLine =
    "Deze regel is langer dan het venster breed is en loopt door op de volgende regel.";

constexpr int kDefault = kDefaultColour;

// The cell looks so: colours, bold and reverse video as given, no underline, no blink.
testing::AssertionResult HasLook(const PtyTerminal& t, int col, int row, Look look) {
  const TermCell c = t.cell(col, row);
  if (c.look() == look) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "cell at column " << col << " row " << row << " is "
                                     << c.describe() << "; wanted " << look.describe();
}

std::unique_ptr<PtyTerminal> StartDemo(PtyOptions options = {}) {
  return std::make_unique<PtyTerminal>(kDemo, std::vector<std::string>{}, std::move(options));
}

// Waits until everything before the first key read is on the screen.
testing::AssertionResult WaitForFirstKeyRead(PtyTerminal& t) {
  std::string tail = kLongLine.substr(kInteriorWidth);
  if (t.wait_until([&] {
        return t.text_at(kTextCol, kLongRow + 1, static_cast<int>(tail.size())) == tail &&
               t.cursor() == TermPosition{kTextCol, kKeyRow};
      })) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "the demo's text did not appear\n" << t.describe();
}

testing::AssertionResult WaitForSecondKeyRead(PtyTerminal& t, const std::string& key_line) {
  if (t.wait_until([&] {
        return t.text_at(kTextCol, kKeyRow, static_cast<int>(key_line.size())) == key_line &&
               !t.cursor_visible();
      })) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "no \"" << key_line << "\"\n" << t.describe();
}

// The window's frame, title and first text line are still on the screen.
// The whole window stands: both far corners, the title and the first line of text.
bool WindowStanding(const PtyTerminal& t) {
  return t.text_at(kLeft, kTop, 1) == "┌" && t.text_at(kRight, kBottom, 1) == "┘" &&
         t.text_at(kTitleCol, kTop, static_cast<int>(kTitle.size())) == kTitle &&
         t.text_at(kTextCol, kWelcomeRow, static_cast<int>(kWelcome.size())) == kWelcome;
}

void ExpectWindowStanding(const PtyTerminal& t) {
  EXPECT_EQ(t.text_at(kLeft, kTop, 1), "┌") << t.describe();
  EXPECT_EQ(t.text_at(kRight, kBottom, 1), "┘") << t.describe();
  EXPECT_EQ(t.text_at(kTitleCol, kTop, static_cast<int>(kTitle.size())), kTitle);
  EXPECT_EQ(t.text_at(kTextCol, kWelcomeRow, static_cast<int>(kWelcome.size())), kWelcome);
}

// ---------------------------------------------------------------------------------------
// How the window looks on different terminals.

struct Display {
  const char* name;
  const char* term;
  const char* locale;
  bool no_colour;
  Look title, body, border, shadow, backdrop;
  // Top left, top right, bottom left, bottom right, horizontal, vertical, then the
  // glyphs of 0x1B, 0x01 and the backdrop's 0xB0.
  const char32_t* glyphs;
};

void PrintTo(const Display& d, std::ostream* out) {
  *out << d.name;
}

class DemoDisplay : public testing::TestWithParam<Display> {};

TEST_P(DemoDisplay, FrameTitleBodyAndShadow) {
  const Display& d = GetParam();
  PtyOptions options;
  options.term = d.term;
  options.locale = d.locale;
  if (d.no_colour) options.extra_env["NO_COLOR"] = "1";
  auto t = StartDemo(options);
  ASSERT_TRUE(WaitForFirstKeyRead(*t));

  const std::u32string g = d.glyphs;
  EXPECT_EQ(t->cell(kLeft, kTop).ch, g[0]) << t->describe();
  EXPECT_EQ(t->cell(kRight, kTop).ch, g[1]);
  EXPECT_EQ(t->cell(kLeft, kBottom).ch, g[2]);
  EXPECT_EQ(t->cell(kRight, kBottom).ch, g[3]);
  for (int col = kLeft + 1; col < kRight; ++col) {
    bool in_title = col >= kTitleCol && col < kTitleCol + static_cast<int>(kTitle.size());
    if (!in_title) {
      EXPECT_EQ(t->cell(col, kTop).ch, g[4]) << "top border, column " << col;
    }
    EXPECT_EQ(t->cell(col, kBottom).ch, g[4]) << "bottom border, column " << col;
    EXPECT_TRUE(HasLook(*t, col, kTop, in_title ? d.title : d.border));
    EXPECT_TRUE(HasLook(*t, col, kBottom, d.border));
  }
  for (int row = kTop + 1; row < kBottom; ++row) {
    EXPECT_EQ(t->cell(kLeft, row).ch, g[5]) << "left border, row " << row;
    EXPECT_EQ(t->cell(kRight, row).ch, g[5]) << "right border, row " << row;
    EXPECT_TRUE(HasLook(*t, kLeft, row, d.border));
    EXPECT_TRUE(HasLook(*t, kRight, row, d.border));
    for (int col = kLeft + 1; col < kRight; ++col) EXPECT_TRUE(HasLook(*t, col, row, d.body));
  }
  for (int corner_col : {kLeft, kRight}) {
    EXPECT_TRUE(HasLook(*t, corner_col, kTop, d.border));
    EXPECT_TRUE(HasLook(*t, corner_col, kBottom, d.border));
  }
  EXPECT_EQ(t->text_at(kTitleCol, kTop, static_cast<int>(kTitle.size())), kTitle);

  // The shadow: two columns to the right from one row down, and one row below from two
  // columns in; the backdrop's characters stay, in grey on black.
  auto in_shadow = [](int col, int row) {
    return (col > kRight && col <= kRight + 2 && row > kTop && row <= kBottom + 1) ||
           (row == kBottom + 1 && col >= kLeft + 2 && col <= kRight + 2);
  };
  for (int row = kTop - 1; row <= kBottom + 2; ++row) {
    for (int col = kLeft - 1; col <= kRight + 3; ++col) {
      bool in_window = col >= kLeft && col <= kRight && row >= kTop && row <= kBottom;
      if (in_window) continue;
      EXPECT_EQ(t->cell(col, row).ch, g[8]) << "column " << col << " row " << row;
      EXPECT_TRUE(HasLook(*t, col, row, in_shadow(col, row) ? d.shadow : d.backdrop));
    }
  }
  // The backdrop fills the whole 80 x 25 array.
  EXPECT_TRUE(HasLook(*t, 1, 1, d.backdrop));
  EXPECT_TRUE(HasLook(*t, 80, 25, d.backdrop));
  EXPECT_EQ(t->cell(80, 25).ch, g[8]);

  // Bytes 0x1B and 0x01 are glyphs; nothing after them was taken as a control sequence.
  std::string glyph_line = "Pijl " + Utf8(g[6]) + " en gezicht " + Utf8(g[7]) + " zijn tekens.";
  EXPECT_EQ(t->text_at(kTextCol, kGlyphRow, 32), glyph_line) << t->describe();
  EXPECT_EQ(t->text_at(kTextCol + 32, kGlyphRow, kInteriorWidth - 32),
            std::string(kInteriorWidth - 32, ' '));
  EXPECT_EQ(t->output().find('\x01'), std::string::npos) << "a control byte reached the terminal";
}

constexpr Look kNormal{kDefault, kDefault, false, false};
constexpr Look kReverse{kDefault, kDefault, false, true};

INSTANTIATE_TEST_SUITE_P(
    Terminals, DemoDisplay,
    testing::Values(
        // 256 colours: bright foregrounds are the bright colours.
        Display{"xterm_256color",
                "xterm-256color",
                "C.UTF-8",
                false,
                {ansi::kBrightYellow, ansi::kRed, false, false},
                {ansi::kBrightWhite, ansi::kRed, false, false},
                {ansi::kBrightRed, ansi::kRed, false, false},
                {ansi::kWhite, ansi::kBlack, false, false},
                {ansi::kWhite, ansi::kBlue, false, false},
                U"┌┐└┘─│←☺░"},
        // 8 colours: bright foregrounds are bold.
        Display{"xterm_8_colours",
                "xterm",
                "C.UTF-8",
                false,
                {ansi::kYellow, ansi::kRed, true, false},
                {ansi::kWhite, ansi::kRed, true, false},
                {ansi::kRed, ansi::kRed, true, false},
                {ansi::kWhite, ansi::kBlack, false, false},
                {ansi::kWhite, ansi::kBlue, false, false},
                U"┌┐└┘─│←☺░"},
        Display{"linux_console",
                "linux",
                "C.UTF-8",
                false,
                {ansi::kYellow, ansi::kRed, true, false},
                {ansi::kWhite, ansi::kRed, true, false},
                {ansi::kRed, ansi::kRed, true, false},
                {ansi::kWhite, ansi::kBlack, false, false},
                {ansi::kWhite, ansi::kBlue, false, false},
                U"┌┐└┘─│←☺░"},
        // NO_COLOR: monochrome; the window's black on light grey is reverse video.
        // Monochrome: the window (0x70) in reverse video, the backdrop (0x17) in normal video.
        Display{"no_colour", "xterm-256color", "C.UTF-8", true, kReverse, kReverse, kReverse,
                kNormal, kNormal, U"┌┐└┘─│←☺░"},
        // A locale that is not UTF-8: lines and shades in the terminal's alternate character
        // set, '?' for what neither it nor the locale has.
        Display{"ascii_locale",
                "xterm-256color",
                "C",
                false,
                {ansi::kBrightYellow, ansi::kRed, false, false},
                {ansi::kBrightWhite, ansi::kRed, false, false},
                {ansi::kBrightRed, ansi::kRed, false, false},
                {ansi::kWhite, ansi::kBlack, false, false},
                {ansi::kWhite, ansi::kBlue, false, false},
                U"┌┐└┘─│??▒"}),
    [](const testing::TestParamInfo<Display>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Text in the window.

TEST(DemoText, LinesWrapAtTheWindowsRightEdge) {
  auto t = StartDemo();
  ASSERT_TRUE(WaitForFirstKeyRead(*t));
  EXPECT_EQ(t->text_at(kTextCol, kWelcomeRow, kInteriorWidth),
            kWelcome + std::string(kInteriorWidth - kWelcome.size(), ' '));
  EXPECT_EQ(t->text_at(kTextCol, kLongRow, kInteriorWidth), kLongLine.substr(0, kInteriorWidth));
  EXPECT_EQ(t->text_at(kRight, kLongRow, 1), "│") << "the wrap overwrote the frame";
  std::string tail = kLongLine.substr(kInteriorWidth);
  EXPECT_EQ(t->text_at(kTextCol, kLongRow + 1, kInteriorWidth),
            tail + std::string(kInteriorWidth - tail.size(), ' '));
  // Nothing above the first line and nothing below the cursor's row.
  EXPECT_EQ(t->text_at(kTextCol, kTop + 1, kInteriorWidth), std::string(kInteriorWidth, ' '));
  EXPECT_EQ(t->text_at(kTextCol, kKeyRow, kInteriorWidth), std::string(kInteriorWidth, ' '));
  EXPECT_EQ(t->cursor(), (TermPosition{kTextCol, kKeyRow}));
  EXPECT_TRUE(t->cursor_visible());
}

// ---------------------------------------------------------------------------------------
// Keys.

struct KeyCase {
  const char* name;
  std::string bytes;              // typed as they are, or
  VTermKey key = VTERM_KEY_NONE;  // pressed on the emulator
  VTermModifier modifiers = VTERM_MOD_NONE;
  int code;
};

void PrintTo(const KeyCase& k, std::ostream* out) {
  *out << k.name;
}

class DemoKey : public testing::TestWithParam<KeyCase> {};

TEST_P(DemoKey, ReachesTheProgramAsItsDosCode) {
  const KeyCase& k = GetParam();
  auto t = StartDemo();
  ASSERT_TRUE(WaitForFirstKeyRead(*t));
  auto sent = std::chrono::steady_clock::now();
  if (k.key != VTERM_KEY_NONE) {
    t->press(k.key, k.modifiers);
  } else {
    t->send(k.bytes);
  }
  std::string line = "Toets: " + std::to_string(k.code);
  ASSERT_TRUE(WaitForSecondKeyRead(*t, line));
  // Promptly, a lone Esc too: its short wait is tens of milliseconds, not a second.
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(750));
  EXPECT_EQ(t->text_at(kTextCol + static_cast<int>(line.size()), kKeyRow, 1), " ") << t->describe();
  t->send("q");
  EXPECT_EQ(t->wait_exit(), 0) << t->describe();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DemoKey,
    testing::Values(
        KeyCase{"letter", "x", VTERM_KEY_NONE, VTERM_MOD_NONE, 120},
        KeyCase{"up", "", VTERM_KEY_UP, VTERM_MOD_NONE, key::kUp},
        KeyCase{"up_normal_cursor_mode", "\x1b[A", VTERM_KEY_NONE, VTERM_MOD_NONE, key::kUp},
        KeyCase{"up_application_mode", "\x1bOA", VTERM_KEY_NONE, VTERM_MOD_NONE, key::kUp},
        KeyCase{"escape", "\x1b", VTERM_KEY_NONE, VTERM_MOD_NONE, key::kEsc},
        KeyCase{"enter", "", VTERM_KEY_ENTER, VTERM_MOD_NONE, key::kEnter},
        KeyCase{"backspace", "", VTERM_KEY_BACKSPACE, VTERM_MOD_NONE, key::kBackspace},
        KeyCase{"f1", "", static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), VTERM_MOD_NONE, key::kF1},
        KeyCase{"ctrl_page_up", "", VTERM_KEY_PAGEUP, VTERM_MOD_CTRL, key::kCtrlPgUp},
        KeyCase{"utf8_e_acute", "\xc3\xa9", VTERM_KEY_NONE, VTERM_MOD_NONE, 130}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(DemoKeys, KeysTypedAheadAreKeptInOrder) {
  auto t = StartDemo();
  // Both keys before the program reads any: the first is shown, the second ends it.
  t->send("ab");
  ASSERT_TRUE(t->wait_for_text(kKeyRow, "Toets: 97")) << t->describe();
  EXPECT_EQ(t->wait_exit(), 0) << t->describe();
}

// ---------------------------------------------------------------------------------------
// Ending the run.

TEST(DemoEnd, NormalEndLeavesTheScreenStandingAndTheTerminalAsItWas) {
  auto t = StartDemo();
  ASSERT_TRUE(WaitForFirstKeyRead(*t));
  // While it runs: single keys, no echo, Ctrl-C still a signal; autowrap off.
  termios running = t->line_settings();
  EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(running.c_lflag & ISIG, 0u);
  EXPECT_EQ(running.c_iflag & ICRNL, 0u);
  EXPECT_EQ(t->last_private_mode(7), false);

  t->send("x");
  ASSERT_TRUE(WaitForSecondKeyRead(*t, "Toets: 120"));
  t->send("y");
  EXPECT_EQ(t->wait_exit(), 0) << t->describe();

  ExpectTerminalGivenBack(*t);
  ExpectWindowStanding(*t);
  EXPECT_EQ(t->text_at(kTextCol, kKeyRow, 10), "Toets: 120");
  // The cursor stays where the program left it: at the start of the next line.
  EXPECT_EQ(t->cursor(), (TermPosition{kTextCol, kKeyRow + 1}));
  EXPECT_TRUE(t->stderr_text().empty()) << t->stderr_text();
}

TEST(DemoEnd, CtrlCWhileWaitingShowsTheBreakAndEndsWith255) {
  auto t = StartDemo();
  ASSERT_TRUE(WaitForFirstKeyRead(*t));
  t->send("\x03");
  EXPECT_EQ(t->wait_exit(), 255) << t->describe();
  EXPECT_EQ(t->text_at(kTextCol, kKeyRow, 3), "^C ") << t->describe();
  EXPECT_TRUE(HasLook(*t, kTextCol, kKeyRow, {ansi::kBrightWhite, ansi::kRed, false, false}));
  EXPECT_EQ(t->cursor(), (TermPosition{kTextCol, kKeyRow + 1}));
  ExpectTerminalGivenBack(*t);
  ExpectWindowStanding(*t);
}

// Writes straight to the program's terminal, as another program sharing it would.
void ScribbleOnTheTerminal(pid_t program) {
  std::string tty = "/proc/" + std::to_string(program) + "/fd/1";
  int fd = ::open(tty.c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(fd, 0) << tty;
  const std::string text = "\x1b[0m\x1b[2J\x1b[1;1HKRABBEL";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// Under a job-control shell Ctrl-Z stops the program; here its process group has no such
// shell, so the kernel drops the stop itself. What the program does around the stop is
// seen all the same: the terminal given back, then taken again with a full redraw.
TEST(DemoStop, CtrlZGivesTheTerminalBackAndContinueRedrawsAll) {
  auto t = StartDemo();
  ASSERT_TRUE(WaitForFirstKeyRead(*t));
  const pid_t program = t->program_pid();
  ASSERT_GT(program, 0);

  const std::size_t before_stop = t->output().size();
  ASSERT_TRUE(t->send_signal(SIGTSTP));
  ASSERT_TRUE(t->wait_until([&] {
    std::size_t given_back = t->output().find("\x1b[?7h", before_stop);
    return given_back != std::string::npos &&
           t->output().find("\x1b[?7l", given_back) != std::string::npos;
  })) << "no give-back and take-again around the stop";
  t->settle();
  EXPECT_EQ(t->line_settings().c_lflag & (ICANON | ECHO), 0u) << "raw again after the stop";

  ScribbleOnTheTerminal(program);
  ASSERT_TRUE(t->wait_for_text(1, "KRABBEL"));
  ASSERT_TRUE(t->send_signal(SIGCONT));
  ASSERT_TRUE(t->wait_until([&] { return t->text_at(1, 1, 7) != "KRABBEL" && WindowStanding(*t); }))
      << t->describe();
  ExpectWindowStanding(*t);
  EXPECT_EQ(t->last_private_mode(7), false);

  t->send("x");
  ASSERT_TRUE(WaitForSecondKeyRead(*t, "Toets: 120"));
  t->send("y");
  EXPECT_EQ(t->wait_exit(), 0) << t->describe();
  // As ExpectTerminalGivenBack, but for the new line the stop began below the last row.
  EXPECT_EQ(t->stty_before(), t->stty_after());
  EXPECT_TRUE(t->cursor_visible());
  EXPECT_EQ(t->last_private_mode(7), true);
  EXPECT_FALSE(t->alternate_screen_used());
  EXPECT_EQ(t->lines_scrolled_off(), 1);
}

// Under a job-control shell Ctrl-Z stops the demo. What the shell writes meanwhile stands on a
// new line at the foot of the terminal (its own 30 rows, not the screen's 25), below the
// drawn screen; fg redraws the whole screen and the demo goes on.
TEST(DemoStop, UnderJobControlTheShellWritesBelowTheScreenAndFgRedraws) {
  PtyOptions options;
  options.rows = 30;
  PtyTerminal t("/bin/sh", {"-mc", "\"$0\"; printf NACH-DEM-STOPP; read answer; fg", kDemo},
                options);
  ASSERT_TRUE(WaitForFirstKeyRead(t));
  t.send("\x1a");  // Ctrl-Z
  ASSERT_TRUE(t.wait_for_text("NACH-DEM-STOPP")) << t.describe();
  EXPECT_EQ(t.find_text("NACH-DEM-STOPP"), (TermPosition{1, 30})) << t.describe();
  // The screen above it, moved up by the new line.
  EXPECT_EQ(t.text_at(kLeft, kTop - 1, 1), "┌") << t.describe();
  EXPECT_EQ(t.text_at(kRight, kBottom - 1, 1), "┘") << t.describe();
  EXPECT_NE(t.line_settings().c_lflag & ICANON, 0u) << "the shell has the terminal as it was";

  t.send("\r");  // the shell's read; then fg
  ASSERT_TRUE(t.wait_until([&] { return WindowStanding(t); })) << t.describe();
  ExpectWindowStanding(t);
  EXPECT_EQ(t.line_settings().c_lflag & (ICANON | ECHO), 0u) << "raw again after fg";
  t.send("x");
  ASSERT_TRUE(WaitForSecondKeyRead(t, "Toets: 120"));
  t.send("y");
  EXPECT_EQ(t.wait_exit(), 0) << t.describe();
  EXPECT_EQ(t.stty_before(), t.stty_after());
}

TEST(DemoResize, WindowChangeRedrawsTheWholeScreen) {
  auto t = StartDemo();
  ASSERT_TRUE(WaitForFirstKeyRead(*t));
  const pid_t program = t->program_pid();
  ASSERT_GT(program, 0);
  ScribbleOnTheTerminal(program);
  ASSERT_TRUE(t->wait_for_text(1, "KRABBEL"));
  ASSERT_TRUE(t->send_signal(SIGWINCH));
  ASSERT_TRUE(t->wait_until([&] { return t->text_at(1, 1, 7) != "KRABBEL" && WindowStanding(*t); }))
      << t->describe();
  ExpectWindowStanding(*t);
  t->send("x");
  ASSERT_TRUE(WaitForSecondKeyRead(*t, "Toets: 120"));
}

// A line put into the screen, followed by no call of the host at all (no flush, no key wait),
// still reaches the terminal: the screen tells the host of the change, and the output
// thread sends it while the program is blocked elsewhere.
TEST(DemoScreen, WhatIsDrawnReachesTheTerminalWithoutAnyCallOfTheHost) {
  auto t = std::make_unique<PtyTerminal>(kDemo, std::vector<std::string>{"--draw-and-hold"});
  const std::string line = "Getekend zonder melding.";
  ASSERT_TRUE(t->wait_until([&] {
    return t->text_at(5, 3, static_cast<int>(line.size())) == line;
  })) << t->describe();
  ASSERT_TRUE(t->send_signal(SIGTERM));
  EXPECT_EQ(t->wait_exit(), 128 + SIGTERM) << t->describe();
  ExpectTerminalGivenBack(*t);
}

struct SignalCase {
  const char* name;
  int signal_number;
};

void PrintTo(const SignalCase& s, std::ostream* out) {
  *out << s.name;
}

class DemoSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(DemoSignal, EndsAtOnceWith128PlusTheSignal) {
  auto t = StartDemo();
  ASSERT_TRUE(WaitForFirstKeyRead(*t));
  t->send("x");
  // The second wait has the cursor hidden, so its restore is seen too.
  ASSERT_TRUE(WaitForSecondKeyRead(*t, "Toets: 120"));
  ASSERT_TRUE(t->send_signal(GetParam().signal_number));
  EXPECT_EQ(t->wait_exit(), 128 + GetParam().signal_number) << t->describe();
  ExpectTerminalGivenBack(*t);
  ExpectWindowStanding(*t);
  // Nothing else is written: the screen is as it was at the signal.
  EXPECT_EQ(t->text_at(kTextCol, kKeyRow + 1, kInteriorWidth), std::string(kInteriorWidth, ' '));
  EXPECT_EQ(t->cursor(), (TermPosition{kTextCol, kKeyRow + 1}));
}

INSTANTIATE_TEST_SUITE_P(Signals, DemoSignal,
                         testing::Values(SignalCase{"term", SIGTERM}, SignalCase{"hangup", SIGHUP},
                                         SignalCase{"quit", SIGQUIT}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------
// Terminals that cannot be used.

struct RefusalCase {
  const char* name;
  int columns;
  int rows;
  const char* term;
  bool stdin_not_terminal;
  bool stdout_not_terminal;
};

void PrintTo(const RefusalCase& r, std::ostream* out) {
  *out << r.name;
}

class DemoRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(DemoRefusal, OneLineOnStandardErrorStatus1AndTheScreenUntouched) {
  const RefusalCase& r = GetParam();
  PtyOptions options;
  options.columns = r.columns;
  options.rows = r.rows;
  options.term = r.term;
  const test::TempDir scratch;
  std::string out_file;
  if (r.stdin_not_terminal) options.stdin_path = "/dev/null";
  if (r.stdout_not_terminal) options.stdout_path = out_file = scratch / "out";
  auto demo = StartDemo(options);
  EXPECT_EQ(demo->wait_exit(), 1) << demo->describe();

  std::string err = demo->stderr_text();
  const std::string prefix = "toolkit_demo: ";
  EXPECT_EQ(err.substr(0, prefix.size()), prefix) << err;
  EXPECT_GT(err.size(), prefix.size() + 1) << "no reason given: " << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;

  EXPECT_EQ(demo->output(), "") << "the screen was touched";
  EXPECT_EQ(demo->cursor(), (TermPosition{1, 1}));
  EXPECT_EQ(demo->stty_before(), demo->stty_after());
  if (!out_file.empty()) {
    FILE* f = fopen(out_file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), EOF) << "output went to the file";
    fclose(f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, DemoRefusal,
    testing::Values(RefusalCase{"79_by_24", 79, 24, "xterm-256color", false, false},
                    RefusalCase{"79_by_25", 79, 25, "xterm-256color", false, false},
                    RefusalCase{"80_by_24", 80, 24, "xterm-256color", false, false},
                    RefusalCase{"unknown_term", 80, 25, "mv-no-such-terminal", false, false},
                    RefusalCase{"no_term", 80, 25, "", false, false},
                    RefusalCase{"stdin_not_a_terminal", 80, 25, "xterm-256color", true, false},
                    RefusalCase{"stdout_not_a_terminal", 80, 25, "xterm-256color", false, true}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(DemoLargerTerminal, ClearsItAllAndUsesTheTopLeft80By25) {
  PtyOptions options;
  options.columns = 100;
  options.rows = 30;
  // Something on the terminal before the program starts, inside and outside 80 x 25.
  auto t = std::make_unique<PtyTerminal>(
      "/bin/sh",
      std::vector<std::string>{
          "-c", R"(printf '\033[28;3Hold\033[1;90Hold\033[3;3Hold'; exec "$0")", kDemo},
      options);
  ASSERT_TRUE(WaitForFirstKeyRead(*t));
  EXPECT_FALSE(t->find_text("old").has_value()) << t->describe();
  EXPECT_EQ(t->text_at(kLeft, kTop, 1), "┌");
  EXPECT_TRUE(t->cell(81, 1).bg.is_default()) << t->cell(81, 1).describe();
  EXPECT_EQ(t->cell(81, 1).ch, U' ');
  EXPECT_EQ(t->cell(1, 26).ch, U' ');
  t->send("xy");
  EXPECT_EQ(t->wait_exit(), 0) << t->describe();
  EXPECT_EQ(t->lines_scrolled_off(), 0);
}

}  // namespace
}  // namespace mv::e2e
