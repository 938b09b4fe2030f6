#include "platform/terminal/terminal_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminfo.h"

namespace mv {
namespace {

constexpr char kClear[] = "\x1b[0m\x1b[H\x1b[2J";
constexpr char kHide[] = "\x1b[?25l";
constexpr char kShow[] = "\x1b[?25h";
constexpr char kDefaultStyle[] = "\x1b[0 q";
constexpr char kBlockStyle[] = "\x1b[2 q";
constexpr char kUnderlineStyle[] = "\x1b[4 q";

TerminalCapabilities Caps(TerminalColours colours = TerminalColours::kSixteen, bool utf8 = true,
                          bool styles = true) {
  TerminalCapabilities caps;
  caps.utf8 = utf8;
  caps.colours = colours;
  caps.hide_cursor = kHide;
  caps.show_cursor = kShow;
  if (styles) {
    caps.default_cursor_style = kDefaultStyle;
    caps.block_cursor_style = kBlockStyle;
    caps.underline_cursor_style = kUnderlineStyle;
  }
  return caps;
}

std::string GlyphText(const TerminalGlyph& glyph) {
  return std::string(glyph.bytes.data(), glyph.size);
}

// CUP in its shortest form: the column left out where it is 1, both on the home cell.
std::string Move(int col, int row) {
  if (col == 1 && row == 1) return "\x1b[H";
  if (col == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The text the terminal shows of `out`: everything but the CSI sequences.
std::string Visible(const std::string& out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && static_cast<unsigned char>(out[i]) < 0x40) ++i;
      continue;
    }
    text.push_back(out[i]);
  }
  return text;
}

// A presenter that has drawn one blank screen already.
class PresenterTest : public ::testing::Test {
 protected:
  explicit PresenterTest(TerminalCapabilities caps = Caps()) : presenter_(std::move(caps)) {
    presenter_.update(screen_);
  }
  TerminalPresenter presenter_;
  TextScreen screen_;
};

TEST_F(PresenterTest, FirstFrameClearsAndDrawsEveryCell) {
  TerminalPresenter fresh(Caps());
  screen_.put(1, 1, Cell{'A', 0x1E});
  screen_.put(80, 25, Cell{'Z', 0x07});
  const std::string out = fresh.update(screen_);
  ASSERT_EQ(out.rfind(kClear, 0), 0u);
  const std::string text = Visible(out);
  ASSERT_EQ(text.size(), 2000u);
  EXPECT_EQ(text.front(), 'A');
  EXPECT_EQ(text.back(), 'Z');
  // The cursor ends at the screen's cursor, in the terminal's default shape.
  EXPECT_TRUE(out.ends_with(Move(1, 1) + kDefaultStyle + kShow));
}

TEST_F(PresenterTest, UnchangedScreenSendsNothing) {
  EXPECT_EQ(presenter_.update(screen_), "");
}

TEST_F(PresenterTest, OnlyChangedCellsAreSent) {
  screen_.put(10, 5, Cell{'X', 0x1E});
  // The blank screen left 0x07's colours in force: both colours change, nothing else.
  EXPECT_EQ(presenter_.update(screen_), Move(10, 5) + "\x1b[93;44mX" + Move(1, 1));
  // Drawing the same thing again changes nothing.
  EXPECT_EQ(presenter_.update(screen_), "");
}

TEST_F(PresenterTest, NeighbouringCellsShareOneMove) {
  screen_.put(3, 2, Cell{'A', 0x07});
  screen_.put(4, 2, Cell{'B', 0x07});
  screen_.put(7, 2, Cell{'C', 0x07});
  screen_.put(1, 3, Cell{'D', 0x07});
  screen_.set_cursor(8, 2);
  // The blank screen left the colours of 0x07 in force.
  // The two unchanged blanks between B and C are sent again: shorter than a move.
  EXPECT_EQ(presenter_.update(screen_), Move(3, 2) + "AB  C" + Move(1, 3) + "D" + Move(8, 2));
}

TEST_F(PresenterTest, LastColumnDoesNotAdvanceTheCursor) {
  screen_.put(80, 3, Cell{'Z', 0x07});
  screen_.set_cursor(80, 3);
  EXPECT_EQ(presenter_.update(screen_), Move(80, 3) + "Z" + Move(80, 3));
}

TEST_F(PresenterTest, CursorMoveAlone) {
  screen_.set_cursor(12, 25);
  EXPECT_EQ(presenter_.update(screen_), Move(12, 25));
}

TEST_F(PresenterTest, InvalidateRedrawsEverything) {
  screen_.put(2, 2, Cell{'Q', 0x07});
  presenter_.update(screen_);
  presenter_.invalidate();
  const std::string out = presenter_.update(screen_);
  ASSERT_EQ(out.rfind(kClear, 0), 0u);
  EXPECT_EQ(Visible(out).size(), 2000u);
  EXPECT_EQ(Visible(out)[81], 'Q');
  // The colours are set again after the clear (which left the defaults), and so is the cursor.
  EXPECT_EQ(out.find("\x1b[37;40m"), std::string(kClear).size());
  EXPECT_TRUE(out.ends_with(Move(1, 1) + kDefaultStyle + kShow));
}

// A screen in the terminal's own colours sends 0x07 as SGR 0 and never as grey on black.
TEST(PresenterOwnColoursTest, DefaultAttributeAsTheTerminalsDefaults) {
  for (TerminalColours colours : {TerminalColours::kSixteen, TerminalColours::kEight}) {
    TerminalPresenter presenter(Caps(colours));
    TextScreen screen;
    screen.set_own_colours(true);
    screen.put(1, 1, Cell{'A', 0x07});
    screen.put(2, 1, Cell{'B', 0x4F});
    screen.put(3, 1, Cell{'C', 0x07});
    const std::string bright_white_on_red =
        colours == TerminalColours::kSixteen ? "\x1b[97;41m" : "\x1b[1;37;41m";
    const std::string out = presenter.update(screen);
    // The clear left the defaults in force: A needs no colours, C the reset.
    EXPECT_EQ(out.find(std::string(kClear) + "A" + bright_white_on_red + "B\x1b[0mC "), 0u);
    EXPECT_EQ(out.find("37;40m"), std::string::npos);
    EXPECT_EQ(Visible(out).size(), 2000u);

    screen.put(5, 3, Cell{'D', 0x07});
    EXPECT_EQ(presenter.update(screen), Move(5, 3) + "D" + Move(1, 1));
  }
}

// When a window is drawn the flag goes, and every cell of 0x07 is sent again in grey on black,
// also those that stayed as they were; rows without 0x07 are left alone. After the restore the
// flag is back and so are the terminal's own colours.
TEST(PresenterOwnColoursTest, FlagChangeSendsTheRowsOfTheDefaultAttributeAgain) {
  TerminalPresenter presenter(Caps());
  TextScreen screen;
  screen.set_own_colours(true);
  for (int row = 1; row <= kScreenRows; ++row) {
    if (row != 4) screen.fill(Rect{1, row, kScreenColumns, row}, Cell{' ', 0x1F});
  }
  screen.put(3, 4, Cell{'x', 0x07});
  presenter.update(screen);

  screen.set_own_colours(false);
  const std::string grey_row = "\x1b[37;40m  x" + std::string(77, ' ');
  EXPECT_EQ(presenter.update(screen), Move(1, 4) + grey_row + Move(1, 1));
  EXPECT_EQ(presenter.update(screen), "");

  screen.set_own_colours(true);
  EXPECT_EQ(presenter.update(screen), Move(1, 4) + "\x1b[0m  x" + std::string(77, ' ') + Move(1, 1));
}

// The shortest move to each run: CUP without the column where it is 1, CUF on the row the
// cursor is on, the unchanged cells in between sent again where that is shorter still.
TEST(PresenterMoveTest, ShortestMoveToEachRun) {
  struct Change {
    int col, row;
    Cell cell;
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
    int cursor_col, cursor_row;
    std::string sent;
  };
  const Cell kept_grey{'k', 0x1F};  // on the screen before and after, in other colours
  const Case cases[] = {
      {"first column", {{1, 7, {'a', 0x07}}}, 1, 1, "\x1b[7Ha\x1b[H"},
      {"far along the row",
       {{5, 3, {'a', 0x07}}, {40, 3, {'b', 0x07}}},
       1,
       1,
       "\x1b[3;5Ha\x1b[34Cb\x1b[H"},
      {"one cell sent again",
       {{5, 3, {'a', 0x07}}, {7, 3, {'b', 0x07}}},
       1,
       1,
       "\x1b[3;5Ha b\x1b[H"},
      {"one cell crossed",
       {{5, 3, {'a', 0x07}}, {7, 3, {'b', 0x07}}, {6, 3, kept_grey}},
       1,
       1,
       "\x1b[3;5Ha\x1b[Cb\x1b[H"},
      {"another row",
       {{5, 3, {'a', 0x07}}, {40, 4, {'b', 0x07}}},
       1,
       1,
       "\x1b[3;5Ha\x1b[4;40Hb\x1b[H"},
      {"cursor on along the row", {{3, 2, {'x', 0x07}}}, 20, 2, "\x1b[2;3Hx\x1b[16C"},
      {"cursor after the last column", {{80, 2, {'x', 0x07}}}, 79, 2, "\x1b[2;80Hx\x1b[2;79H"},
  };
  for (const Case& c : cases) {
    TerminalPresenter presenter(Caps());
    TextScreen screen;
    // Cells that keep their value are on the screen from the first frame on.
    for (const Change& change : c.changes) {
      if (change.cell == kept_grey) screen.put(change.col, change.row, change.cell);
    }
    presenter.update(screen);
    for (const Change& change : c.changes) screen.put(change.col, change.row, change.cell);
    screen.set_cursor(c.cursor_col, c.cursor_row);
    EXPECT_EQ(presenter.update(screen), c.sent) << c.name;
  }
}

// Colours change by what differs from those in force, where nothing has to be switched off;
// else by the complete setting.
TEST(PresenterColourTest, OnlyWhatDiffers) {
  struct Case {
    TerminalColours colours;
    uint8_t from;
    uint8_t to;
    const char* sent;
  };
  const Case cases[] = {
      {TerminalColours::kSixteen, 0x1E, 0x1F, "\x1b[97m"},
      {TerminalColours::kSixteen, 0x1F, 0x4F, "\x1b[41m"},
      {TerminalColours::kSixteen, 0x07, 0x70, "\x1b[30;47m"},
      {TerminalColours::kSixteen, 0x1E, 0x9E, "\x1b[5m"},
      {TerminalColours::kSixteen, 0x9E, 0x1E, "\x1b[0;93;44m"},
      {TerminalColours::kEight, 0x1E, 0x1F, "\x1b[37m"},
      {TerminalColours::kEight, 0x16, 0x1E, "\x1b[1m"},
      {TerminalColours::kEight, 0x1E, 0x16, "\x1b[0;33;44m"},
      {TerminalColours::kMonochrome, 0x07, 0x70, "\x1b[7m"},
      {TerminalColours::kMonochrome, 0x0F, 0x09, "\x1b[4m"},
      {TerminalColours::kMonochrome, 0x70, 0x07, "\x1b[0m"},
  };
  for (const Case& c : cases) {
    TerminalPresenter presenter(Caps(c.colours));
    TextScreen screen;
    presenter.update(screen);
    screen.put(2, 2, Cell{'a', c.from});
    presenter.update(screen);
    screen.put(4, 2, Cell{'b', c.to});
    EXPECT_EQ(presenter.update(screen), Move(4, 2) + c.sent + "b" + Move(1, 1))
        << std::hex << "from 0x" << int{c.from} << " to 0x" << int{c.to};
  }
}

// Where the alternate character set is an SGR font that SGR 0 resets, a change of colours
// without the reset keeps it, the complete setting leaves it.
TEST(PresenterColourTest, AlternateFontKeptByAChangeLeftByAReset) {
  TerminalCapabilities caps = Caps(TerminalColours::kSixteen, false);
  caps.acs_pairs = "qq";
  caps.enter_acs = "\x1b[11m";
  caps.exit_acs = "\x1b[10m";
  TerminalPresenter presenter(caps);
  TextScreen screen;
  presenter.update(screen);
  const uint8_t attrs[] = {0x1E, 0x1F, 0x9F, 0x1F};
  for (int i = 0; i < 4; ++i) screen.put(2 + i, 2, Cell{0xC4, attrs[i]});
  EXPECT_EQ(presenter.update(screen),
            "\x1b[2;2H\x1b[93;44m\x1b[11mq\x1b[97mq\x1b[5mq\x1b[0;97;44m\x1b[11mq\x1b[10m\x1b[H");
}

// A run of blanks that replaces what the terminal shows is erased (ECH) where that costs less
// and the terminal's erase leaves the cells exactly so.
TEST(PresenterEraseTest, BlankRunsErasedWhereTheTerminalKeepsTheirColours) {
  struct Case {
    const char* name;
    TerminalColours colours;
    bool ech;
    bool bce;
    uint8_t attr;
    bool erased;
    bool own_colours = false;  // the screen shows 0x07 in the terminal's own colours
  };
  const Case cases[] = {
      {"own colours without bce", TerminalColours::kSixteen, true, false, 0x07, true, true},
      {"grey on black without bce", TerminalColours::kSixteen, true, false, 0x07, false},
      {"grey on black with bce", TerminalColours::kSixteen, true, true, 0x07, true},
      {"colours with bce", TerminalColours::kSixteen, true, true, 0x1F, true},
      {"colours without bce", TerminalColours::kSixteen, true, false, 0x1F, false},
      {"blinking", TerminalColours::kSixteen, true, true, 0x9F, false},
      {"bright as bold", TerminalColours::kEight, true, true, 0x1F, false},
      {"plain eight colours", TerminalColours::kEight, true, true, 0x17, true},
      {"default colours without bce", TerminalColours::kMonochrome, true, false, 0x07, true},
      {"reverse", TerminalColours::kMonochrome, true, true, 0x70, false},
      {"invisible", TerminalColours::kMonochrome, true, false, 0x00, true},
      {"no ech", TerminalColours::kSixteen, false, true, 0x1F, false},
  };
  const std::string text = "Morvane installeert alles";  // columns 2 to 26
  for (const Case& c : cases) {
    TerminalCapabilities caps = Caps(c.colours);
    caps.erase_cells = c.ech;
    caps.back_colour_erase = c.bce;
    TerminalPresenter presenter(caps);
    TextScreen screen;
    screen.set_own_colours(c.own_colours);
    presenter.update(screen);
    for (std::size_t i = 0; i < text.size(); ++i) {
      screen.put(2 + static_cast<int>(i), 3, Cell{static_cast<uint8_t>(text[i]), c.attr});
    }
    presenter.update(screen);
    // Of the text "Mo" stays: columns 4 to 26 become blanks of the same attribute.
    for (int col = 4; col <= 26; ++col) screen.put(col, 3, Cell{' ', c.attr});
    EXPECT_EQ(presenter.update(screen),
              Move(4, 3) + (c.erased ? std::string("\x1b[23X") : std::string(23, ' ')) + Move(1, 1))
        << c.name;
  }
}

// The cursor stays where the erase began: the next change is reached from there. A short
// run is sent as blanks.
TEST(PresenterEraseTest, NextChangeFromTheRunsStartAndShortRunsWritten) {
  TerminalCapabilities caps = Caps();
  caps.erase_cells = true;
  caps.back_colour_erase = true;
  TerminalPresenter presenter(caps);
  TextScreen screen;
  presenter.update(screen);
  for (int col = 1; col <= 30; ++col) screen.put(col, 3, Cell{'x', 0x07});
  screen.put(40, 3, Cell{'y', 0x07});
  for (int col = 1; col <= 3; ++col) screen.put(col, 5, Cell{'s', 0x07});
  presenter.update(screen);
  for (int col = 1; col <= 30; ++col) screen.put(col, 3, Cell{' ', 0x07});
  screen.put(40, 3, Cell{'z', 0x07});
  for (int col = 1; col <= 3; ++col) screen.put(col, 5, Cell{' ', 0x07});
  EXPECT_EQ(presenter.update(screen), "\x1b[3H\x1b[30X\x1b[39Cz\x1b[5H   \x1b[H");
}

TEST(AttributeSequenceTest, ColourMapping) {
  struct Case {
    uint8_t attr;
    const char* sixteen;
    const char* eight;
  };
  // Every PC colour once as foreground and once as background, bright ones, blink.
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m", "\x1b[0;37;40m"},       {0x10, "\x1b[0;30;44m", "\x1b[0;30;44m"},
      {0x21, "\x1b[0;34;42m", "\x1b[0;34;42m"},       {0x32, "\x1b[0;32;46m", "\x1b[0;32;46m"},
      {0x43, "\x1b[0;36;41m", "\x1b[0;36;41m"},       {0x54, "\x1b[0;31;45m", "\x1b[0;31;45m"},
      {0x65, "\x1b[0;35;43m", "\x1b[0;35;43m"},       {0x76, "\x1b[0;33;47m", "\x1b[0;33;47m"},
      {0x08, "\x1b[0;90;40m", "\x1b[0;1;30;40m"},     {0x19, "\x1b[0;94;44m", "\x1b[0;1;34;44m"},
      {0x2A, "\x1b[0;92;42m", "\x1b[0;1;32;42m"},     {0x3B, "\x1b[0;96;46m", "\x1b[0;1;36;46m"},
      {0x4C, "\x1b[0;91;41m", "\x1b[0;1;31;41m"},     {0x5D, "\x1b[0;95;45m", "\x1b[0;1;35;45m"},
      {0x1E, "\x1b[0;93;44m", "\x1b[0;1;33;44m"},     {0x4F, "\x1b[0;97;41m", "\x1b[0;1;37;41m"},
      {0x9E, "\x1b[0;5;93;44m", "\x1b[0;1;5;33;44m"}, {0xF0, "\x1b[0;5;30;47m", "\x1b[0;5;30;47m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttributeSequence(c.attr, TerminalColours::kSixteen), c.sixteen)
        << "attr 0x" << std::hex << int{c.attr};
    EXPECT_EQ(AttributeSequence(c.attr, TerminalColours::kEight), c.eight)
        << "attr 0x" << std::hex << int{c.attr};
  }
}

TEST(AttributeSequenceTest, MonochromeMapping) {
  struct Case {
    uint8_t attr;
    const char* sgr;
  };
  // Reverse only for the colour part 0x70, nothing for 0x00, underline for foreground 1,
  // bold for bit 3, blink for bit 7, normal video for every other colour.
  const Case cases[] = {
      {0x07, "\x1b[0m"},       {0x70, "\x1b[0;7m"},   {0x0F, "\x1b[0;1m"},
      {0x01, "\x1b[0;4m"},     {0x09, "\x1b[0;1;4m"}, {0x87, "\x1b[0;5m"},
      {0x1F, "\x1b[0;1m"},     {0x17, "\x1b[0m"},     {0x71, "\x1b[0;4m"},
      {0x78, "\x1b[0;1;7m"},   {0xF0, "\x1b[0;5;7m"}, {0xF8, "\x1b[0;1;5;7m"},
      {0x02, "\x1b[0m"},       {0x4C, "\x1b[0;1m"},   {0x4E, "\x1b[0;1m"},
      {0x10, "\x1b[0m"},       {0x11, "\x1b[0;4m"},   {0x30, "\x1b[0m"},
      {0x00, "\x1b[0m"},       {0x08, "\x1b[0m"},     {0x88, "\x1b[0m"},
      {0x80, "\x1b[0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttributeSequence(c.attr, TerminalColours::kMonochrome), c.sgr)
        << "attr 0x" << std::hex << int{c.attr};
  }
}

class MonochromePresenterTest : public PresenterTest {
 protected:
  MonochromePresenterTest() : PresenterTest(Caps(TerminalColours::kMonochrome)) {}
};

TEST_F(MonochromePresenterTest, ReverseAndInvisibleCells) {
  screen_.put(1, 2, Cell{'A', 0x70});
  screen_.put(2, 2, Cell{'B', 0x07});
  screen_.put(3, 2, Cell{'C', 0x00});  // black on black shows nothing
  screen_.put(4, 2, Cell{'D', 0x08});
  EXPECT_EQ(presenter_.update(screen_), Move(1, 2) + "\x1b[7mA\x1b[0mB  " + Move(1, 1));
}

TEST(GlyphTest, AsciiStandIns) {
  struct Case {
    uint8_t byte;
    char shown;
  };
  const Case cases[] = {
      {'A', 'A'},  {' ', ' '},  {'~', '~'},  {0x00, ' '}, {0xFF, ' '}, {0xB3, '|'}, {0xBA, '|'},
      {0xC4, '-'}, {0xCD, '-'}, {0xDA, '+'}, {0xBF, '+'}, {0xC0, '+'}, {0xD9, '+'}, {0xC5, '+'},
      {0xCE, '+'}, {0xB4, '+'}, {0xC9, '+'}, {0xB0, '#'}, {0xB2, '#'}, {0xDB, '#'}, {0xDC, '#'},
      {0xDF, '#'}, {0xFE, '#'}, {0x01, '?'}, {0x1B, '?'}, {0x0A, '?'}, {0x7F, '?'}, {0x82, '?'},
      {0x9B, '?'}, {0xE1, '?'}, {0xF8, '?'},
  };
  // No alternate character set, a locale with nothing beyond ASCII.
  const GlyphTable glyphs(Caps(TerminalColours::kSixteen, false));
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphText(glyphs[c.byte]), std::string(1, c.shown))
        << "byte 0x" << std::hex << int{c.byte};
  }
  for (int byte = 0; byte < 256; ++byte) {
    const TerminalGlyph& glyph = glyphs[static_cast<uint8_t>(byte)];
    ASSERT_EQ(glyph.size, 1u);
    EXPECT_FALSE(glyph.alternate);
    EXPECT_TRUE(glyph.bytes[0] >= 0x20 && glyph.bytes[0] < 0x7F) << "byte 0x" << std::hex << byte;
  }
}

// Every byte a cell can hold goes out as its glyph and nothing else: no byte of a cell reaches
// the terminal as a control character.
TEST(GlyphTest, EveryCellByteIsItsGlyphAndNeverAControlByte) {
  for (bool utf8 : {true, false}) {
    TerminalPresenter presenter(Caps(TerminalColours::kSixteen, utf8));
    const GlyphTable glyphs(presenter.capabilities());
    TextScreen screen;
    for (int byte = 0; byte < 256; ++byte) {
      screen.put(5, 5, Cell{});
      presenter.update(screen);
      screen.put(5, 5, Cell{static_cast<uint8_t>(byte), 0x70});
      const std::string out = presenter.update(screen);
      const std::string glyph = GlyphText(glyphs[static_cast<uint8_t>(byte)]);
      EXPECT_EQ(out, Move(5, 5) + "\x1b[30;47m" + glyph + Move(1, 1))
          << "byte 0x" << std::hex << byte;
      for (char c : glyph) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_FALSE(u < 0x20 || u == 0x7F) << "byte 0x" << std::hex << byte;
      }
      if (utf8) {
        std::string expected;
        AppendUtf8(expected, Cp437ToUnicode(static_cast<uint8_t>(byte)));
        EXPECT_EQ(glyph, expected) << "byte 0x" << std::hex << byte;
      }
    }
  }
}

// Outside UTF-8: lines and shades through the alternate set the terminal maps, letters and
// signs through the locale, VT100 signs where the locale lacks them, '?' for the rest.
TEST(GlyphTest, AlternateSetAndLocaleGlyphs) {
  TerminalCapabilities caps = Caps(TerminalColours::kSixteen, false);
  caps.enter_acs = "\x1b(0";
  caps.exit_acs = "\x1b(B";
  // No crossing ('n'); pi sent as a control byte, which is never used.
  caps.acs_pairs = "llkkmmjjqqxxttuuvvwwaaffgg{\x01";
  caps.locale_glyphs[0x82] = "\xE9";  // e acute in Latin-1
  caps.locale_glyphs[0xF8] = "\xB0";  // degree
  struct Case {
    uint8_t byte;
    std::string sent;
    bool alternate;
  };
  const Case cases[] = {
      {0xDA, "l", true},     {0xC9, "l", true},     {0xBC, "j", true},  {0xB3, "x", true},
      {0xCD, "q", true},     {0xB9, "u", true},     {0xB0, "a", true},  {0xB2, "a", true},
      {0xC5, "+", false},    {0xCE, "+", false},    {0xDB, "#", false}, {0xFE, "#", false},
      {0x82, "\xE9", false}, {0xF8, "\xB0", false}, {0xF1, "g", true},  {0xE3, "?", false},
      {0xF3, "?", false},    {0x01, "?", false},    {0x00, " ", false}, {'A', "A", false},
  };
  const GlyphTable glyphs(caps);
  EXPECT_TRUE(glyphs.uses_alternate());
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphText(glyphs[c.byte]), c.sent) << "byte 0x" << std::hex << int{c.byte};
    EXPECT_EQ(glyphs[c.byte].alternate, c.alternate) << "byte 0x" << std::hex << int{c.byte};
  }
  // Without smacs and rmacs the pairs mean nothing.
  caps.enter_acs.clear();
  const GlyphTable plain(caps);
  EXPECT_FALSE(plain.uses_alternate());
  EXPECT_EQ(GlyphText(plain[0xDA]), "+");
}

// The C locale has ASCII only: nothing else is taken from it.
TEST(GlyphTest, LocaleGlyphsOfTheCLocale) {
  const std::array<std::string, 256> glyphs = LocaleGlyphs();
  EXPECT_EQ(glyphs['A'], "A");
  EXPECT_EQ(glyphs[0x82], "");
  EXPECT_EQ(glyphs[0x01], "");
  EXPECT_EQ(glyphs[0xDA], "");
}

TEST(CapabilitiesTest, ScrollingErasingSyncAndAlternateSetFromTheEntry) {
  terminal::TerminfoFacts facts;
  facts.colours = 8;
  facts.scroll_region_format = "\x1b[%i%p1%d;%p2%dr";
  facts.index = "\n";
  facts.reverse_index = "\x1bM";
  facts.index_lines_format = "\x1b[%p1%dS";
  facts.reverse_index_lines_format = "\x1b[%p1%dT";
  facts.acs_pairs = "qqxx";
  facts.enter_acs = "\x1b(0";
  facts.exit_acs = "\x1b(B";

  TerminalCapabilities caps = terminal::CapabilitiesFrom(facts, "xterm", true, false);
  EXPECT_TRUE(caps.scroll_region);
  EXPECT_EQ(caps.index, "\n");
  EXPECT_EQ(caps.reverse_index, "\x1bM");
  EXPECT_TRUE(caps.index_lines);
  EXPECT_TRUE(caps.reverse_index_lines);
  EXPECT_EQ(caps.enter_acs, "") << "UTF-8 needs no alternate set";
  EXPECT_EQ(caps.begin_update, "");
  EXPECT_EQ(terminal::CapabilitiesFrom(facts, "xterm", false, false).enter_acs, "\x1b(0");
  EXPECT_EQ(terminal::CapabilitiesFrom(facts, "foot", true, false).begin_update, "\x1b[?2026h");
  EXPECT_EQ(terminal::CapabilitiesFrom(facts, "foot", true, false).end_update, "\x1b[?2026l");

  EXPECT_FALSE(caps.erase_cells);
  EXPECT_FALSE(caps.back_colour_erase);
  facts.erase_chars_format = "\x1b[%p1%dX";
  facts.back_colour_erase = true;
  caps = terminal::CapabilitiesFrom(facts, "xterm", true, false);
  EXPECT_TRUE(caps.erase_cells);
  EXPECT_TRUE(caps.back_colour_erase);

  // Forms other than the standard ones are not used.
  facts.erase_chars_format = "\x1b[%p1%dP";
  EXPECT_FALSE(terminal::CapabilitiesFrom(facts, "xterm", true, false).erase_cells);
  EXPECT_FALSE(terminal::CapabilitiesFrom(facts, "xterm", true, false).back_colour_erase)
      << "bce means nothing without ech";
  facts.index_lines_format = "\x1b[%p1%dE";
  facts.reverse_index_lines_format.clear();
  caps = terminal::CapabilitiesFrom(facts, "xterm", true, false);
  EXPECT_TRUE(caps.scroll_region);
  EXPECT_FALSE(caps.index_lines);
  EXPECT_FALSE(caps.reverse_index_lines);
  facts.scroll_region_format = "\x1b[%p1%d;%p2%dr";  // without %i: rows counted from 0
  EXPECT_FALSE(terminal::CapabilitiesFrom(facts, "xterm", true, false).scroll_region);
  facts.scroll_region_format.clear();
  EXPECT_FALSE(terminal::CapabilitiesFrom(facts, "xterm", true, false).scroll_region);
}

TEST_F(PresenterTest, EscapeByteInACellIsAnArrow) {
  screen_.put(2, 1, Cell{0x1B, 0x07});
  const std::string out = presenter_.update(screen_);
  // The cursor stood at (1, 1): the blank there is sent again instead of a move.
  EXPECT_EQ(out, " \xE2\x86\x90" + Move(1, 1));  // U+2190
}

TEST(CursorTest, VisibilityAndShape) {
  struct Case {
    const char* name;
    uint8_t mode;
    CursorShape shape;
    bool styles;
    std::string sent;
  };
  const std::string show = kShow;
  const Case cases[] = {
      {"hidden by bit 5", kModeColourText, {0x20, 0x00}, true, kHide},
      {"hidden by 0-0", kModeColourText, {0, 0}, true, kHide},
      {"hidden in mono", kModeMonoText, {0x26, 0x07}, true, kHide},
      {"full block", kModeColourText, {0, 7}, true, show + kBlockStyle},
      {"half block", kModeColourText, {4, 7}, true, show + kBlockStyle},
      {"split", kModeColourText, {7, 1}, true, show + kBlockStyle},
      {"thin line", kModeColourText, {7, 7}, true, show + kUnderlineStyle},
      {"mono block", kModeMonoText, {0, 13}, true, show + kBlockStyle},
      {"mono underline", kModeMonoText, {12, 13}, true, show + kUnderlineStyle},
      {"colour shape in mono", kModeMonoText, {6, 7}, true, show + kBlockStyle},
      {"mono shape in colour", kModeColourText, {11, 12}, true, show + kUnderlineStyle},
      {"block without styles", kModeColourText, {0, 7}, false, show},
  };
  for (const Case& c : cases) {
    TerminalPresenter presenter(Caps(TerminalColours::kSixteen, true, c.styles));
    TextScreen screen;
    screen.set_mode(c.mode, false);  // the mode's default shape
    presenter.update(screen);
    screen.set_cursor_shape(c.shape);
    EXPECT_EQ(presenter.update(screen), c.sent) << c.name;
    EXPECT_EQ(presenter.update(screen), "") << c.name << ": sent again";
  }
}

TEST(CursorTest, DefaultShapeGivesTheTerminalItsOwnCursor) {
  for (uint8_t mode : {kModeColourText, kModeMonoText}) {
    TerminalPresenter presenter(Caps());
    TextScreen screen;
    screen.set_mode(mode, false);
    screen.set_cursor_shape({0x20, 0});
    presenter.update(screen);
    screen.set_cursor_shape(DefaultCursorShape(mode));
    EXPECT_EQ(presenter.update(screen), std::string(kDefaultStyle) + kShow) << int{mode};
  }
}

}  // namespace
}  // namespace mv
