// The presenter's bytes applied to a terminal emulator (libvterm): after every frame the
// emulator must show the screen array, cell for cell (glyph, colours, attributes) and the
// cursor, on terminals described by their real terminfo entries, in UTF-8, ASCII and Latin-1
// locales. Beside that, the decisions the bytes show: rows moved by a scroll region or not,
// the region reset in the same frame, the alternate character set left, the synchronized
// update bracket, one colour setting per run.

#include <gtest/gtest.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/confirm_install.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/terminal/terminfo.h"
#include "platform/text_screen.h"
#include "tests/e2e/vterm_screen.h"
#include "tests/support/closing_screen.h"
#include "tests/support/temp_dir.h"
#include "tests/support/toolkit_rig.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace mv {
namespace {

using e2e::Look;
using e2e::TermCell;
using e2e::VtermScreen;

// ---------------------------------------------------------------------------------------
// The emulator: larger than the screen array, so that anything leaking past column 80 or
// row 25 shows.

constexpr int kEmulatorColumns = 100;
constexpr int kEmulatorRows = 30;

// A Latin-1 terminal shows byte 0xE9 as U+00E9: the bytes as the UTF-8 emulator takes them.
std::string Latin1AsUtf8(std::string_view bytes) {
  std::string input;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      input.push_back(c);
    } else {
      AppendUtf8(input, byte);
    }
  }
  return input;
}

// ---------------------------------------------------------------------------------------
// What a cell must look like.

enum class Charset { kUtf8, kAscii, kLatin1 };

// The character a terminal shows for a code page 437 byte, with the alternate character set
// where the terminal has one (all terminals used here have the VT100 graphics), in a locale of
// `charset`.
char32_t ExpectedGlyph(uint8_t byte, Charset charset) {
  const char32_t glyph = Cp437ToUnicode(byte);
  if (charset == Charset::kUtf8) return glyph;
  if (byte >= 0x20 && byte < 0x7F) return glyph;
  if (byte == 0x00 || byte == 0xFF) return U' ';
  // Lines: the single line of the same shape, as the VT100 graphics have it.
  struct Line {
    std::u32string_view glyphs;
    char32_t shown;
  };
  static constexpr Line kLines[] = {
      {U"│║", U'│'},   {U"─═", U'─'},   {U"┌╔╒╓", U'┌'}, {U"┐╗╕╖", U'┐'},
      {U"└╚╘╙", U'└'}, {U"┘╝╛╜", U'┘'}, {U"├╠╞╟", U'├'}, {U"┤╣╡╢", U'┤'},
      {U"┬╦╤╥", U'┬'}, {U"┴╩╧╨", U'┴'}, {U"┼╬╪╫", U'┼'}, {U"░▒▓", U'▒'},
  };
  for (const Line& line : kLines) {
    if (line.glyphs.find(glyph) != std::u32string_view::npos) return line.shown;
  }
  if (std::u32string_view(U"█▄▌▐▀■").find(glyph) != std::u32string_view::npos) return U'#';
  if (charset == Charset::kLatin1 && glyph >= 0xA0 && glyph <= 0xFF) return glyph;
  // Signs of the VT100 graphics, as the emulator draws them.
  struct Sign {
    char32_t glyph;
    char32_t shown;
  };
  static constexpr Sign kSigns[] = {{U'°', U'°'}, {U'±', U'±'}, {U'·', U'·'}, {U'π', U'π'},
                                    {U'≤', U'⩽'}, {U'≥', U'⩾'}, {U'£', U'£'}};
  for (const Sign& sign : kSigns) {
    if (sign.glyph == glyph) return sign.shown;
  }
  return U'?';
}

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool InvisibleMono(uint8_t attr) {
  return (attr & 0x77) == 0;
}

// `own_colours`: the screen shows 0x07 in the terminal's own colours.
Look ExpectedLook(uint8_t attr, TerminalColours colours, bool own_colours) {
  Look look;
  if (own_colours && attr == kDefaultAttribute) return look;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  if (colours == TerminalColours::kMonochrome) {
    if (InvisibleMono(attr)) return look;
    look.reverse = (attr & 0x77) == 0x70;
    look.bold = (fg & 8) != 0;
    look.underline = (fg & 7) == 1;
    look.blink = (attr & 0x80) != 0;
    return look;
  }
  look.fg = kAnsi[fg & 7] + (colours == TerminalColours::kSixteen && (fg & 8) ? 8 : 0);
  look.bold = colours == TerminalColours::kEight && (fg & 8) != 0;
  look.bg = kAnsi[bg];
  look.blink = (attr & 0x80) != 0;
  return look;
}

// The emulator shows `screen`: every cell of the array, blank default cells around it, the
// cursor at the screen's cursor.
testing::AssertionResult ShowsScreen(const VtermScreen& emulator, const TextScreen& screen,
                                     TerminalColours colours, Charset charset) {
  int wrong = 0;
  testing::AssertionResult result = testing::AssertionFailure();
  auto report = [&](int col, int row, const std::string& what) {
    if (++wrong <= 8) result << "\n  column " << col << " row " << row << ": " << what;
  };
  for (int row = 1; row <= kEmulatorRows; ++row) {
    for (int col = 1; col <= kEmulatorColumns; ++col) {
      const TermCell c = emulator.cell(col, row);
      char32_t want_char = U' ';
      Look want_look;
      if (row <= kScreenRows && col <= kScreenColumns) {
        const Cell cell = screen.at(col, row);
        want_look = ExpectedLook(cell.attr, colours, screen.own_colours());
        want_char = colours == TerminalColours::kMonochrome && InvisibleMono(cell.attr)
                        ? U' '
                        : ExpectedGlyph(cell.ch, charset);
      }
      if (c.ch != want_char) {
        report(col, row,
               "shows U+" + std::to_string(static_cast<unsigned>(c.ch)) + ", wanted U+" +
                   std::to_string(static_cast<unsigned>(want_char)));
      }
      const Look shown = c.look();
      if (shown != want_look) {
        report(col, row, "looks " + shown.describe() + ", wanted " + want_look.describe());
      }
    }
  }
  const auto [col, row] = emulator.cursor();
  if (col != screen.cursor_col() || row != screen.cursor_row()) {
    ++wrong;
    result << "\n  cursor at column " << col << " row " << row << ", wanted column "
           << screen.cursor_col() << " row " << screen.cursor_row();
  }
  if (wrong == 0) return testing::AssertionSuccess();
  return result << "\n  (" << wrong << " differences)";
}

// ---------------------------------------------------------------------------------------
// Terminals, from their terminfo entries.

// The locale glyphs of ISO 8859-1, from a locale made for the test with localedef; nothing
// when the system cannot make one.
const std::optional<std::array<std::string, 256>>& Latin1Glyphs() {
  static const std::optional<std::array<std::string, 256>> glyphs =
      []() -> std::optional<std::array<std::string, 256>> {
    static test::TempDir dir;
    const std::string name = "nl_NL.ISO-8859-1";
    std::vector<std::string> args = {"localedef", "-i", "nl_NL", "-f", "ISO-8859-1", dir / name};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!std::filesystem::exists(dir / name)) return std::nullopt;
    locale_t latin1;
    {
#if defined(__SANITIZE_ADDRESS__)
      // The C library keeps what it makes of LOCPATH for the rest of the process.
      __lsan::ScopedDisabler kept_for_good;
#endif
      setenv("LOCPATH", dir.path().c_str(), 1);
      latin1 = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
      unsetenv("LOCPATH");
    }
    if (latin1 == static_cast<locale_t>(nullptr)) return std::nullopt;
    const locale_t previous = uselocale(latin1);
    std::array<std::string, 256> result = LocaleGlyphs();
    uselocale(previous);
    freelocale(latin1);
    return result;
  }();
  return glyphs;
}

struct Kind {
  const char* name;
  const char* term;      // whose terminfo entry is read
  const char* term_set;  // $TERM as the program would see it (its family decides too)
  Charset charset;
  bool no_colour;
};

void PrintTo(const Kind& kind, std::ostream* out) {
  *out << kind.name;
}

// The five terminal kinds of the toolkit's end-to-end tests, each in an ASCII locale too
// where the alternate character set is reached differently, Latin-1, a VT100 (no multi-line
// scrolls, no colours), and a terminal family with synchronized updates.
const Kind kKinds[] = {
    {"xterm_256color", "xterm-256color", "xterm-256color", Charset::kUtf8, false},
    {"xterm_8_colours", "xterm", "xterm", Charset::kUtf8, false},
    {"linux_console", "linux", "linux", Charset::kUtf8, false},
    {"no_colour", "xterm-256color", "xterm-256color", Charset::kUtf8, true},
    {"ascii_locale", "xterm-256color", "xterm-256color", Charset::kAscii, false},
    {"linux_ascii_locale", "linux", "linux", Charset::kAscii, false},
    {"latin1_locale", "xterm-256color", "xterm-256color", Charset::kLatin1, false},
    {"vt100", "vt100", "vt100", Charset::kUtf8, false},
    {"synchronized", "xterm-256color", "foot", Charset::kUtf8, false},
};

// The capabilities of a kind, or a reason to skip it.
std::optional<TerminalCapabilities> CapabilitiesOf(const Kind& kind, std::string* skip) {
  const std::optional<terminal::TerminfoFacts> facts = terminal::ReadTerminfoOf(kind.term);
  if (!facts) {
    *skip = std::string("no terminfo entry for ") + kind.term;
    return std::nullopt;
  }
  TerminalCapabilities caps = terminal::CapabilitiesFrom(
      *facts, kind.term_set, kind.charset == Charset::kUtf8, kind.no_colour);
  if (kind.charset == Charset::kAscii) caps.locale_glyphs = LocaleGlyphs();  // the C locale
  if (kind.charset == Charset::kLatin1) {
    if (!Latin1Glyphs()) {
      *skip = "no ISO 8859-1 locale can be made here (localedef)";
      return std::nullopt;
    }
    caps.locale_glyphs = *Latin1Glyphs();
  }
  return caps;
}

// ---------------------------------------------------------------------------------------
// Screens as the installer and the toolkit draw them.

constexpr uint8_t kBackdrop = 0x17;
constexpr uint8_t kBorder = 0x4C;
constexpr uint8_t kTitle = 0x4E;
constexpr uint8_t kBody = 0x4F;
constexpr uint8_t kShadow = 0x07;

// The installation window: frame columns 10 to 70, rows 5 to 20, interior 11-69 x 6-19.
void DrawInstallationWindow(TextScreen& s) {
  s.fill(Rect{1, 1, 80, 25}, Cell{0xB0, kBackdrop});
  s.fill(Rect{11, 6, 69, 19}, Cell{' ', kBody});
  s.fill(Rect{11, 5, 69, 5}, Cell{0xC4, kBorder});
  s.fill(Rect{11, 20, 69, 20}, Cell{0xC4, kBorder});
  s.fill(Rect{10, 6, 10, 19}, Cell{0xB3, kBorder});
  s.fill(Rect{70, 6, 70, 19}, Cell{0xB3, kBorder});
  s.put(10, 5, Cell{0xDA, kBorder});
  s.put(70, 5, Cell{0xBF, kBorder});
  s.put(10, 20, Cell{0xC0, kBorder});
  s.put(70, 20, Cell{0xD9, kBorder});
  const std::string title = "Morvane Installatie";
  for (std::size_t i = 0; i < title.size(); ++i) {
    s.put(31 + static_cast<int>(i), 5, Cell{static_cast<uint8_t>(title[i]), kTitle});
  }
  for (int row = 6; row <= 21; ++row) {
    for (int col = 71; col <= 72; ++col) s.put(col, row, Cell{s.at(col, row).ch, kShadow});
  }
  for (int col = 12; col <= 70; ++col) s.put(col, 21, Cell{s.at(col, 21).ch, kShadow});
  s.set_cursor(11, 8);
}

// Writes a line at the cursor inside the interior, as the console does: the interior scrolls
// when the cursor is on its last row.
void WriteInteriorLine(TextScreen& s, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && i < 59; ++i) {
    s.put(11 + static_cast<int>(i), s.cursor_row(), Cell{static_cast<uint8_t>(text[i]), kBody});
  }
  if (s.cursor_row() == 19) {
    s.scroll_up(Rect{11, 6, 69, 19}, Cell{' ', kBody});
    s.set_cursor(11, s.cursor_row());
  } else {
    s.set_cursor(11, s.cursor_row() + 1);
  }
}

// An entry's path, of a length that varies from entry to entry.
std::string EntryPath(int n) {
  static const char* const kNames[] = {"LEESMIJ.TXT",
                                       "CONFIG.INI",
                                       "MORVANE.EXE",
                                       "DATA\\KAART.DAT",
                                       "HULP\\INDEX.HLP",
                                       "A.TXT",
                                       "GELUID\\EFFECTEN\\KNAL.WAV",
                                       "BIN\\MV.OVL"};
  return "C:\\MV\\" + std::to_string(n % 7) + "\\" + kNames[(n * 5) % 8];
}

// A full-screen list browser: a title on row 1, the text on rows 2 to 24 between a frame
// column (1) and a scroll bar (80) with its mark, a status line on row 25.
class Browser {
 public:
  explicit Browser(int lines) : lines_(lines) {}
  void down(int n) { top_ = std::clamp(top_ + n, 0, lines_ - kRows); }
  void draw(TextScreen& s) const {
    s.fill(Rect{1, 1, 80, 1}, Cell{' ', 0x70});
    const std::string title = " Informatie ";
    for (std::size_t i = 0; i < title.size(); ++i) {
      s.put(34 + static_cast<int>(i), 1, Cell{static_cast<uint8_t>(title[i]), 0x70});
    }
    const int mark = 2 + (top_ * (kRows - 1)) / (lines_ - kRows);
    for (int r = 0; r < kRows; ++r) {
      const int row = 2 + r;
      s.put(1, row, Cell{0xBA, 0x1B});
      s.fill(Rect{2, row, 79, row}, Cell{' ', 0x1F});
      const std::string text = LineText(top_ + r);
      for (std::size_t i = 0; i < text.size() && i < 78; ++i) {
        s.put(2 + static_cast<int>(i), row, Cell{static_cast<uint8_t>(text[i]), 0x1F});
      }
      s.put(80, row, row == mark ? Cell{0xFE, 0x1E} : Cell{0xB1, 0x1B});
    }
    s.fill(Rect{1, 25, 80, 25}, Cell{' ', 0x70});
    const std::string status =
        " Regel " + std::to_string(top_ + 1) + " van " + std::to_string(lines_) + "   Esc: verder";
    for (std::size_t i = 0; i < status.size(); ++i) {
      s.put(1 + static_cast<int>(i), 25, Cell{static_cast<uint8_t>(status[i]), 0x70});
    }
    s.set_cursor_shape(CursorShape{0x20, 0});
  }

 private:
  static constexpr int kRows = 23;
  static std::string LineText(int n) {
    std::string text = "Regel " + std::to_string(n + 1) + ": ";
    static const char* const kWords[] = {"Morvane",
                                         "installeert",
                                         "in",
                                         "een",
                                         "map",
                                         "naar",
                                         "keuze,",
                                         "met",
                                         "caf\x82",
                                         "en",
                                         ("na\x8B" "ef"),  // \x8B then "ef", not \x8BEF
                                         "\x15 3"};
    for (int w = 0; w < (n * 7) % 11 + 1; ++w) {
      text += kWords[(n + w * 3) % 12];
      text += ' ';
    }
    return text;
  }
  int lines_;
  int top_ = 0;
};

// ---------------------------------------------------------------------------------------
// Checks on the bytes of one frame.

// Where the frame sets a scroll region (CSI top ; bottom r).
std::vector<std::size_t> RegionSettings(const std::string& frame) {
  std::vector<std::size_t> at_bytes;
  for (std::size_t at = frame.find("\x1b["); at != std::string::npos;
       at = frame.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < frame.size() &&
           (std::isdigit(static_cast<unsigned char>(frame[end])) || frame[end] == ';')) {
      ++end;
    }
    if (end < frame.size() && frame[end] == 'r' && end > at + 2) at_bytes.push_back(at);
  }
  return at_bytes;
}

// Every scroll region set in the frame is reset before it ends.
testing::AssertionResult RegionResetInFrame(const std::string& frame) {
  const std::size_t reset = frame.rfind("\x1b[r");
  for (std::size_t at : RegionSettings(frame)) {
    if (reset == std::string::npos || reset < at) {
      return testing::AssertionFailure()
             << "a scroll region set at byte " << at << " is not reset in the frame";
    }
  }
  return testing::AssertionSuccess();
}

bool SetsScrollRegion(const std::string& frame, int top, int bottom) {
  return frame.find("\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r") !=
         std::string::npos;
}

// The frame leaves the alternate character set if it entered it.
testing::AssertionResult LeavesAlternateSet(const std::string& frame,
                                            const TerminalCapabilities& caps) {
  if (caps.enter_acs.empty()) return testing::AssertionSuccess();
  const std::size_t entered = frame.rfind(caps.enter_acs);
  if (entered == std::string::npos) return testing::AssertionSuccess();
  const std::size_t left = frame.rfind(caps.exit_acs);
  if (left != std::string::npos && left > entered) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the frame ends in the alternate character set";
}

testing::AssertionResult Bracketed(const std::string& frame, const TerminalCapabilities& caps) {
  if (frame.empty()) return testing::AssertionSuccess();
  if (caps.begin_update.empty()) {
    if (frame.find("2026") == std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "a synchronized update on a terminal without it";
  }
  if (frame.starts_with(caps.begin_update) && frame.ends_with(caps.end_update) &&
      frame.find(caps.begin_update, 1) == std::string::npos) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "not one synchronized update";
}

// ---------------------------------------------------------------------------------------
// Every frame of a sequence of screens, on each kind of terminal.

class PresenterOnTerminal : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    std::string skip;
    caps_ = CapabilitiesOf(GetParam(), &skip);
    if (!caps_) GTEST_SKIP() << skip;
    presenter_.emplace(*caps_);
    emulator_.emplace(kEmulatorColumns, kEmulatorRows);
  }

  // Sends `screen` and checks what the emulator shows; returns the frame.
  std::string show(const TextScreen& screen, const std::string& step) {
    SCOPED_TRACE(step);
    const std::string frame = presenter_->update(screen);
    emulator_->feed(GetParam().charset == Charset::kLatin1 ? Latin1AsUtf8(frame) : frame);
    EXPECT_TRUE(ShowsScreen(*emulator_, screen, caps_->colours, GetParam().charset));
    EXPECT_TRUE(RegionResetInFrame(frame));
    EXPECT_TRUE(LeavesAlternateSet(frame, *caps_));
    EXPECT_TRUE(Bracketed(frame, *caps_));
    EXPECT_EQ(frame.find_first_of(std::string("\x01\x7F", 2)), std::string::npos);
    return frame;
  }

  std::optional<TerminalCapabilities> caps_;
  std::optional<TerminalPresenter> presenter_;
  std::optional<VtermScreen> emulator_;
};

TEST_P(PresenterOnTerminal, InstallationWindowListingPaths) {
  TextScreen screen;
  show(screen, "blank");
  DrawInstallationWindow(screen);
  show(screen, "window");
  WriteInteriorLine(screen, "Installatie vanuit /home/gebruiker/mv/progdata.mv :");
  WriteInteriorLine(screen, "");
  int scrolled = 0;
  for (int entry = 0; entry < 40; ++entry) {
    WriteInteriorLine(screen, EntryPath(entry));
    const std::optional<RowShift> shift = presenter_->shift_for(screen);
    const std::string frame = show(screen, "entry " + std::to_string(entry));
    if (shift && SetsScrollRegion(frame, shift->top, shift->bottom)) {
      ++scrolled;
      // Whole rows of the window move up by one (its blank last row may stay out).
      EXPECT_EQ(shift->top, 6) << "entry " << entry;
      EXPECT_TRUE(shift->bottom == 18 || shift->bottom == 19) << "entry " << entry;
      EXPECT_EQ(shift->lines, 1) << "entry " << entry;
    }
  }
  // Once the interior is full every entry moves it by one row: the terminal does that where
  // it has a scroll region.
  if (caps_->scroll_region) {
    EXPECT_GE(scrolled, 20);
  } else {
    EXPECT_EQ(scrolled, 0);
  }
  WriteInteriorLine(screen, "");
  WriteInteriorLine(screen, "Installatie voltooid!");
  show(screen, "notice");
}

TEST_P(PresenterOnTerminal, ListBrowserSteps) {
  TextScreen screen;
  Browser browser(400);
  browser.draw(screen);
  show(screen, "first page");
  struct Step {
    const char* name;
    int lines;
    int times;
  };
  const Step steps[] = {{"Down", 1, 30},  {"Up", -1, 12},  {"PgDn", 22, 4},
                        {"PgUp", -22, 3}, {"Down", 1, 3},  {"PgDn", 22, 40},
                        {"Up", -1, 2},    {"End", 400, 1}, {"Home", -400, 1}};
  for (const Step& step : steps) {
    for (int i = 0; i < step.times; ++i) {
      browser.down(step.lines);
      browser.draw(screen);
      const std::optional<RowShift> shift = presenter_->shift_for(screen);
      const std::string frame = show(screen, std::string(step.name) + " " + std::to_string(i));
      if ((step.lines == 1 || step.lines == -1) && caps_->scroll_region && i > 0 &&
          step.times > 2) {
        // One line on: the text rows, frame columns included, move by the terminal; the
        // scroll bar's mark and the status line are fixed up.
        ASSERT_TRUE(shift.has_value()) << step.name;
        EXPECT_EQ(*shift, (RowShift{2, 24, step.lines})) << step.name;
        EXPECT_TRUE(SetsScrollRegion(frame, 2, 24)) << step.name;
        EXPECT_LT(frame.size(), 400u) << step.name;
      }
      if (!caps_->scroll_region) {
        EXPECT_FALSE(shift.has_value());
      }
    }
  }
}

TEST_P(PresenterOnTerminal, EveryByteInEveryColour) {
  TextScreen screen;
  for (int byte = 0; byte < 256; ++byte) {
    const int col = 1 + (byte % 64);
    const int row = 2 + byte / 64;
    screen.put(col, row, Cell{static_cast<uint8_t>(byte), 0x07});
    screen.put(col, row + 5, Cell{static_cast<uint8_t>(byte), static_cast<uint8_t>(byte)});
    screen.put(col, row + 10, Cell{static_cast<uint8_t>(byte), static_cast<uint8_t>(255 - byte)});
  }
  show(screen, "all bytes");
  // Half of them change their attribute only, a few their character only.
  for (int byte = 0; byte < 256; byte += 2) {
    const int col = 1 + (byte % 64);
    const int row = 7 + byte / 64;
    const Cell was = screen.at(col, row);
    screen.put(col, row, Cell{was.ch, static_cast<uint8_t>(was.attr ^ 0x11)});
  }
  for (int col = 1; col <= 80; col += 3) screen.put(col, 20, Cell{0xC4, 0x1E});
  screen.set_cursor(80, 25);
  show(screen, "attributes changed");
  // The terminal is cleared and everything drawn again.
  presenter_->invalidate();
  show(screen, "redraw");
}

// 0x07 in the terminal's own colours from a mode set until a window is drawn, light grey on
// black while windows stand (the shadows), own colours again after the restore: every cell of
// 0x07 follows the flag, also where the cell itself stays as it was.
TEST_P(PresenterOnTerminal, OwnColoursFromAModeSetUntilAWindowAndAfterTheRestore) {
  TextScreen screen;
  screen.set_own_colours(true);
  const std::string first = "Er is wat mis gegaan tijdens de installatie...";
  for (std::size_t i = 0; i < first.size(); ++i) {
    screen.put(1 + static_cast<int>(i), 1, Cell{static_cast<uint8_t>(first[i]), 0x07});
  }
  show(screen, "the start-up screen with a report on it");

  screen.set_own_colours(false);
  show(screen, "a window drawn that covers none of it");

  DrawInstallationWindow(screen);
  screen.set_own_colours(false);
  show(screen, "the installation window with its shadow");
  for (int row = 6; row <= 21; ++row) {
    const TermCell shadow = emulator_->cell(71, row);
    if (caps_->colours != TerminalColours::kMonochrome) {
      EXPECT_EQ(shadow.look(), (Look{7, 0})) << "shadow at row " << row;
    }
  }

  // The restore: a mode set clears the screen; the terminal does not know what it shows.
  screen.fill(kWholeScreen, Cell{' ', 0x07});
  screen.set_own_colours(true);
  const std::string_view closing = test::kClosingLine;
  for (std::size_t i = 0; i < closing.size(); ++i) {
    screen.put(1 + static_cast<int>(i), 1, Cell{static_cast<uint8_t>(closing[i]), 0x07});
  }
  screen.set_cursor(1, 2);
  show(screen, "the closing line, sent as a change");
  for (int row = 1; row <= kEmulatorRows; ++row) {
    for (int col = 1; col <= kEmulatorColumns; ++col) {
      ASSERT_EQ(emulator_->cell(col, row).look(), Look{})
          << "column " << col << " row " << row << " not in the terminal's own colours";
    }
  }
  presenter_->invalidate();
  show(screen, "the closing line, redrawn");
}

INSTANTIATE_TEST_SUITE_P(Terminals, PresenterOnTerminal, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param.name);
                         });

// In monochrome the prompt box (0x70) stands out from the white-on-blue screen behind it
// (0x1F): the box in reverse video, the screen in normal video, as the prompt is drawn by the
// toolkit on a monochrome display.
TEST(MonochromePrompt, BoxStandsOutFromTheScreenBehindIt) {
  const Kind& no_colour = kKinds[3];
  ASSERT_TRUE(no_colour.no_colour);
  std::string skip;
  const std::optional<TerminalCapabilities> caps = CapabilitiesOf(no_colour, &skip);
  if (!caps) GTEST_SKIP() << skip;
  ASSERT_EQ(caps->colours, TerminalColours::kMonochrome);

  test::ToolkitRig rig(DisplayKind::kMonochrome);
  rig.console.set_text_colour(0x1F);  // as the information viewer leaves the screen
  rig.console.clear();
  rig.host.add_key(key::kEnter);
  ASSERT_TRUE(ConfirmInstall(rig.toolkit));
  ASSERT_EQ(rig.host.key_wait_screens().size(), 1u);
  const TextScreen& prompt = rig.host.key_wait_screens().front();

  TerminalPresenter presenter(*caps);
  VtermScreen emulator(kEmulatorColumns, kEmulatorRows);
  emulator.feed(presenter.update(prompt));
  ASSERT_TRUE(ShowsScreen(emulator, prompt, caps->colours, no_colour.charset));

  constexpr Rect kBox{12, 6, 67, 17};
  auto in_box = [&](int col, int row) {
    return col >= kBox.left && col <= kBox.right && row >= kBox.top && row <= kBox.bottom;
  };
  auto in_shadow = [&](int col, int row) {
    return (col > kBox.right && col <= kBox.right + 2 && row > kBox.top && row <= kBox.bottom + 1) ||
           (row == kBox.bottom + 1 && col >= kBox.left + 2 && col <= kBox.right);
  };
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const bool reverse = emulator.cell(col, row).reverse;
      const bool frame = in_box(col, row) && (row == kBox.top || row == kBox.bottom ||
                                              col == kBox.left || col == kBox.right);
      const bool text = in_box(col, row) && row > kBox.top && row < kBox.top + 9;
      if (frame || text) {
        EXPECT_TRUE(reverse) << "the box at column " << col << " row " << row;
      } else if (!in_box(col, row) && !in_shadow(col, row)) {
        EXPECT_FALSE(reverse) << "the screen behind at column " << col << " row " << row;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Decisions, on one terminal.

TerminalCapabilities XtermCapabilities(bool utf8 = true) {
  const std::optional<terminal::TerminfoFacts> facts = terminal::ReadTerminfoOf("xterm-256color");
  if (!facts) return TerminalCapabilities{};
  TerminalCapabilities caps = terminal::CapabilitiesFrom(*facts, "xterm-256color", utf8, false);
  if (!utf8) caps.locale_glyphs = LocaleGlyphs();
  return caps;
}

class PresenterDecision : public testing::Test {
 protected:
  void SetUp() override {
    if (!terminal::ReadTerminfoOf("xterm-256color")) GTEST_SKIP() << "no xterm-256color entry";
  }
};

TEST_F(PresenterDecision, ScrollOnlyWhereItCostsLess) {
  TerminalPresenter presenter(XtermCapabilities());
  VtermScreen emulator(kEmulatorColumns, kEmulatorRows);
  TextScreen screen;
  // A band of three short rows moving up by one on an otherwise blank screen: sending the
  // three changed cells costs less than a scroll and a fresh row of 80 cells.
  screen.put_char(1, 10, 'a');
  screen.put_char(1, 11, 'b');
  screen.put_char(1, 12, 'c');
  emulator.feed(presenter.update(screen));
  screen.scroll_up(Rect{1, 10, 80, 12}, Cell{});
  EXPECT_FALSE(presenter.shift_for(screen).has_value());
  const std::string small = presenter.update(screen);
  emulator.feed(small);
  EXPECT_TRUE(RegionSettings(small).empty()) << "a scroll region was set";
  EXPECT_TRUE(ShowsScreen(emulator, screen, TerminalColours::kSixteen, Charset::kUtf8));

  // The same move with full rows of text: the terminal moves them.
  for (int row = 10; row <= 20; ++row) {
    for (int col = 1; col <= 80; ++col)
      screen.put_char(col, row, static_cast<uint8_t>('A' + (col + row * 3) % 26));
  }
  emulator.feed(presenter.update(screen));
  screen.scroll_up(Rect{1, 10, 80, 20}, Cell{});
  ASSERT_EQ(presenter.shift_for(screen), (RowShift{10, 20, 1}));
  const std::string moved = presenter.update(screen);
  emulator.feed(moved);
  EXPECT_TRUE(SetsScrollRegion(moved, 10, 20));
  EXPECT_NE(moved.find("\x1b[1S"), std::string::npos);
  EXPECT_LT(moved.size(), 200u);
  EXPECT_TRUE(ShowsScreen(emulator, screen, TerminalColours::kSixteen, Charset::kUtf8));
}

TEST_F(PresenterDecision, WithoutAScrollRegionRowsAreSentAgain) {
  TerminalCapabilities caps = XtermCapabilities();
  caps.scroll_region = false;
  TerminalPresenter presenter(caps);
  TerminalPresenter scrolling(XtermCapabilities());
  VtermScreen emulator(kEmulatorColumns, kEmulatorRows);
  TextScreen screen;
  DrawInstallationWindow(screen);
  int moved = 0;
  for (int entry = 0; entry < 30; ++entry) {
    WriteInteriorLine(screen, EntryPath(entry));
    const std::string plain = presenter.update(screen);
    const std::string scrolled = scrolling.update(screen);
    emulator.feed(plain);
    EXPECT_TRUE(RegionSettings(plain).empty());
    EXPECT_TRUE(ShowsScreen(emulator, screen, TerminalColours::kSixteen, Charset::kUtf8));
    // Where the terminal moved the rows, that was the cheaper frame.
    if (SetsScrollRegion(scrolled, 6, 18) || SetsScrollRegion(scrolled, 6, 19)) {
      ++moved;
      EXPECT_LT(scrolled.size(), plain.size());
    }
  }
  EXPECT_GT(moved, 10);
}

TEST_F(PresenterDecision, ScrollDownWithTheReverseIndex) {
  // The VT100 has no CSI n T: the cursor goes to the band's first row and ri is sent per line.
  const std::optional<terminal::TerminfoFacts> facts = terminal::ReadTerminfoOf("vt100");
  if (!facts) GTEST_SKIP() << "no vt100 entry";
  const TerminalCapabilities caps = terminal::CapabilitiesFrom(*facts, "vt100", true, false);
  ASSERT_TRUE(caps.scroll_region);
  ASSERT_FALSE(caps.reverse_index_lines);
  TerminalPresenter presenter(caps);
  VtermScreen emulator(kEmulatorColumns, kEmulatorRows);
  TextScreen screen;
  Browser browser(100);
  browser.down(50);
  browser.draw(screen);
  emulator.feed(presenter.update(screen));
  browser.down(-2);
  browser.draw(screen);
  ASSERT_EQ(presenter.shift_for(screen), (RowShift{2, 24, -2}));
  const std::string frame = presenter.update(screen);
  emulator.feed(frame);
  EXPECT_NE(frame.find("\x1b[2;24r\x1b[2H\x1bM\x1bM\x1b[r"), std::string::npos);
  EXPECT_TRUE(ShowsScreen(emulator, screen, caps.colours, Charset::kUtf8));
}

TEST_F(PresenterDecision, OneColourSettingPerRunAndShortGapsSentAgain) {
  TerminalPresenter presenter(XtermCapabilities());
  VtermScreen emulator(kEmulatorColumns, kEmulatorRows);
  TextScreen screen;
  emulator.feed(presenter.update(screen));
  // A run of 40 cells of one attribute, then (after a long gap, crossed by a move forward) two
  // changes three unchanged cells apart. The colours change by what differs from those in
  // force.
  for (int col = 5; col < 45; ++col) screen.put(col, 3, Cell{'x', 0x4F});
  screen.put(60, 3, Cell{'A', 0x07});
  screen.put(64, 3, Cell{'B', 0x07});
  const std::string frame = presenter.update(screen);
  emulator.feed(frame);
  EXPECT_EQ(frame,
            "\x1b[3;5H\x1b[97;41m" + std::string(40, 'x') + "\x1b[15C\x1b[37;40mA   B\x1b[H");
  EXPECT_TRUE(ShowsScreen(emulator, screen, TerminalColours::kSixteen, Charset::kUtf8));
}

// A row of text turned into blanks is erased by the terminal where its erase leaves exactly
// those cells (ECH with bce, colours only), and nothing beyond column 80 is touched.
TEST_F(PresenterDecision, BlankRunsErasedOnTheTerminal) {
  struct Case {
    const char* term;
    uint8_t attr;
    bool erased;
  };
  const Case cases[] = {
      {"xterm-256color", 0x1F, true},   // bright white on blue: colours only
      {"xterm-256color", 0x9F, false},  // blinking
      {"linux", 0x17, true},            // eight colours, grey on blue
      {"linux", 0x1F, false},           // bright as bold
      {"vt100", 0x07, false},           // no ech
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " attribute " + std::to_string(c.attr));
    const std::optional<terminal::TerminfoFacts> facts = terminal::ReadTerminfoOf(c.term);
    if (!facts) continue;
    const TerminalCapabilities caps = terminal::CapabilitiesFrom(*facts, c.term, true, false);
    TerminalPresenter presenter(caps);
    VtermScreen emulator(kEmulatorColumns, kEmulatorRows);
    TextScreen screen;
    emulator.feed(presenter.update(screen));
    for (int col = 1; col <= 80; ++col) screen.put(col, 3, Cell{'A', 0x4E});
    emulator.feed(presenter.update(screen));
    for (int col = 1; col <= 80; ++col) screen.put(col, 3, Cell{' ', c.attr});
    const std::string frame = presenter.update(screen);
    emulator.feed(frame);
    EXPECT_EQ(frame.find("\x1b[80X") != std::string::npos, c.erased) << frame;
    if (!c.erased) {
      EXPECT_EQ(frame.find('X'), std::string::npos) << frame;
    }
    EXPECT_TRUE(ShowsScreen(emulator, screen, caps.colours, Charset::kUtf8));
  }
}

TEST_F(PresenterDecision, AlternateCharacterSetInAndOut) {
  const TerminalCapabilities caps = XtermCapabilities(false);
  ASSERT_EQ(caps.enter_acs, "\x1b(0");
  TerminalPresenter presenter(caps);
  VtermScreen emulator(kEmulatorColumns, kEmulatorRows);
  TextScreen screen;
  emulator.feed(presenter.update(screen));
  // A frame line between two words: into the alternate set for the line, out for the words.
  const std::string text =
      "ab\xDA\xC4\xC4\xBF"
      "cd\xB0";
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.put(3 + static_cast<int>(i), 2, Cell{static_cast<uint8_t>(text[i]), 0x07});
  }
  const std::string frame = presenter.update(screen);
  emulator.feed(frame);
  EXPECT_EQ(frame, "\x1b[2;3Hab\x1b(0lqqk\x1b(Bcd\x1b(0a\x1b(B\x1b[H");
  EXPECT_TRUE(ShowsScreen(emulator, screen, TerminalColours::kSixteen, Charset::kAscii));
}

TEST_F(PresenterDecision, SynchronizedUpdateByCapability) {
  const std::optional<terminal::TerminfoFacts> xterm = terminal::ReadTerminfoOf("xterm-256color");
  ASSERT_TRUE(xterm);
  struct Case {
    const char* name;
    std::string term;
    std::string sync_begin;  // the entry's own Sync, formatted
    std::string sync_end;
    bool bracketed;
  };
  const Case cases[] = {
      {"plain xterm", "xterm-256color", "", "", false},
      {"known family", "foot", "", "", true},
      {"kitty", "xterm-kitty", "", "", true},
      {"entry's Sync", "xterm-256color", "\x1b[?2026h", "\x1b[?2026l", true},
      {"tmux", "tmux-256color", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal::TerminfoFacts facts = *xterm;
    facts.begin_update = c.sync_begin;
    facts.end_update = c.sync_end;
    const TerminalCapabilities caps = terminal::CapabilitiesFrom(facts, c.term, true, false);
    TerminalPresenter presenter(caps);
    TextScreen screen;
    const std::string first = presenter.update(screen);
    screen.put_char(4, 4, 'Q');
    const std::string second = presenter.update(screen);
    const std::string body = "\x1b[4;4HQ\x1b[H";
    if (c.bracketed) {
      EXPECT_EQ(second, "\x1b[?2026h" + body + "\x1b[?2026l");
      EXPECT_TRUE(first.starts_with("\x1b[?2026h\x1b[0m\x1b[H\x1b[2J"));
    } else {
      EXPECT_EQ(second, body) << "exactly the bytes of a plain frame";
    }
    EXPECT_EQ(presenter.update(screen), "") << "nothing to send: no bracket either";
  }
}

}  // namespace
}  // namespace mv
