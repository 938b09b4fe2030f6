// The prompt box: geometry, button faces, focus, keys, memory failure and what it leaves
// behind, on the headless host.

#include "toolkit/prompt_box.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "platform/run_end.h"
#include "tests/support/toolkit_rig.h"

namespace mv {
namespace {

// Corners of a single-line frame in code page 437, compared below with the raw cell codes on the
// screen.
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;

// Each entry holds the text with the highlighted part between tildes, the result, the key and the
// face width. The tildes take no cell: " ~1~ Eerste " shows 10 characters on a face of 12.
const PromptButton kThreeButtons[] = {
    {" ~1~ Eerste ", 1, key::kF1, 12},
    {" ~2~ Tweede ", 2, key::kF2, 12},
    {" ~3~ Derde ", 3, key::kF3, 12},
};

// Each case gets a fresh rig and checks two things: the area computed before anything is drawn,
// and the screen as it stood when the box waited for its key. The box is centred by whole
// division, an odd remainder going to the right or the bottom: width 45 leaves 35 columns, 17 of
// them from the division, so the left edge is column 17.
TEST(PromptBoxGeometry, CentredBoxAndButtonPlaces) {
  const PromptButton narrow[] = {{" ~A~ ", 1, 'a', 5}, {" ~B~ ", 2, 'b', 5}};
  const PromptButton wide_one[] = {{" ~ENTER~ Ok ", 7, key::kEnter, 10}};
  struct Case {
    const char* what;
    std::string title;
    std::vector<std::string> lines;
    std::span<const PromptButton> buttons;  // empty: the box's own two buttons
    Rect box;
    // The title is centred in the interior. In the first case the interior starts at column 24 and
    // has 32 - 22 = 10 cells to spare, so the title starts at 24 + 5 = 29.
    int title_col;
    std::vector<std::pair<int, std::string>> faces;  // screen column, visible text
    int button_row;
  };
  // The interior takes the largest of three widths: title + 10, longest line, and button widths +
  // number of buttons + 4. For "Lang" these are 14, 60 and 15, so the line decides. The first face
  // starts one gap past the left edge and the next follows after its width and another gap: 23 + 8
  // = 31, then 31 + 5 + 8 = 44. The height is the number of lines plus 4: two frame rows, the
  // button row and the shadow row.
  const Case cases[] = {
      {"width set by the title + 10",
       "Nieuwe versie gevonden",  // 22 -> interior 32, box 34
       {"Kort."},
       narrow,
       {23, 10, 56, 14},
       29,
       {{31, " A "}, {44, " B "}},  // gap (34 - 10) div 3 = 8
       12},
      {"width set by the buttons, three of them",
       "Keuze",
       {"Kies een van drie."},
       kThreeButtons,  // 36 + 3 + 4 -> interior 43, box 45
       {17, 10, 61, 14},
       37,
       {{19, " 1 Eerste "}, {33, " 2 Tweede "}, {47, " 3 Derde "}},  // gap (45 - 36) div 4 = 2
       12},
      {"width set by the longest line",
       "Lang",
       {"Eerste regel", std::string(60, '-'), "Derde"},
       wide_one,  // interior 60, box 62, height 7
       {9, 9, 70, 15},
       38,
       {{35, " ENTER Ok "}},  // gap (62 - 10) div 2 = 26
       13},
      {"odd width, the box's own buttons",
       "Standaard",
       {std::string(55, '*'), "tweede"},  // box 57 x 6
       {},
       {11, 9, 67, 14},
       35,
       {{21, " ENTER OK "}, {41, " ESC Annuleren "}},  // gap (57 - 25) div 3 = 10
       12},
      {"no lines: the buttons right under the top frame",
       "Leeg",
       {},
       {},
       {23, 10, 55, 13},
       37,
       {{25, " ENTER OK "}, {37, " ESC Annuleren "}},  // gap (33 - 25) div 3 = 2
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ToolkitRig s;
    PromptBox box(s.toolkit, 1, c.title);
    if (!c.buttons.empty()) box.set_buttons(c.buttons);
    for (const std::string& line : c.lines) box.add_line(line);
    EXPECT_EQ(box.area(), c.box);

    // A box that was given no buttons must answer Enter with kPromptOk; otherwise the case's own
    // first button is chosen by its key.
    const PromptButton first =
        c.buttons.empty() ? PromptButton{"", kPromptOk, key::kEnter, 0} : c.buttons.front();
    s.host.add_key(first.key);
    EXPECT_EQ(box.run(), first.result);
    // The snapshot taken at the key wait is the only view of the box, because run() takes it off
    // the screen before returning. The count is asserted first, as front() on an empty vector is
    // undefined.
    ASSERT_EQ(s.host.key_wait_screens().size(), 1u);
    const TextScreen& shown = s.host.key_wait_screens().front();

    EXPECT_EQ(shown.at(c.box.left, c.box.top).ch, kTopLeft);
    EXPECT_EQ(shown.at(c.box.right, c.box.top).ch, kTopRight);
    EXPECT_EQ(shown.at(c.box.left, c.box.bottom).ch, kBottomLeft);
    EXPECT_EQ(shown.at(c.box.right, c.box.bottom).ch, kBottomRight);
    EXPECT_EQ(
        shown.row_text(c.box.top, c.title_col, c.title_col + static_cast<int>(c.title.size()) - 1),
        c.title);
    // The frame line runs right up to the title, with no blank between them.
    EXPECT_EQ(shown.at(c.title_col - 1, c.box.top).ch, 0xC4);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      // Columns in row_text are inclusive, so a line starting at left + 1 ends at left + its
      // length.
      EXPECT_EQ(shown.row_text(c.box.top + 1 + static_cast<int>(i), c.box.left + 1,
                               c.box.left + static_cast<int>(c.lines[i].size())),
                c.lines[i]);
    }
    for (const auto& [col, text] : c.faces) {
      EXPECT_EQ(shown.row_text(c.button_row, col, col + static_cast<int>(text.size()) - 1), text)
          << "column " << col;
      // A face drawn one column too early would leave its own colour here, so the whole cell is
      // compared and not just the blank.
      EXPECT_EQ(shown.at(col - 1, c.button_row), (Cell{' ', s.toolkit.colours().body}))
          << "nothing of the button before column " << col;
    }
  }
}

TEST(PromptBoxFaces, MarksHiddenTextCutTo25AndFaceToItsWidth) {
  test::ToolkitRig s;
  PromptBox box(s.toolkit, 1, "Knoppen");
  // 29 characters, cut to 25: the marks go, 23 remain.
  const PromptButton buttons[] = {{" ~A~bcdefghijklmnopqrstuvwxyz", 1, 'a', 30},
                                  {" ~N~ee ", 2, 'n', 4}};
  // The interior is 34 + 2 + 4 = 40 and the gap (42 - 34) div 3 = 2. The faces therefore start at
  // 19 + 2 = 21 and 21 + 30 + 2 = 53.
  box.set_buttons(buttons);  // box 42 x 4 at column 19, row 10; gap 2
  s.host.add_key('n');
  EXPECT_EQ(box.run(), 2);
  const TextScreen& shown = s.host.key_wait_screens().front();
  // The half block that closes the face stands right after the 23 visible characters, at column
  // 44, although the button keeps its 30 columns when the next one is placed.
  EXPECT_EQ(shown.row_text(11, 21, 44), " Abcdefghijklmnopqrstuv\xDC");
  EXPECT_EQ(shown.row_text(11, 53, 57), " Nee\xDC") << "face cut to the width of 4";
  // The shadow has the face's width of 4 but lies one row down and one column to the right, so it
  // covers 54 to 57 and column 58 stays blank.
  EXPECT_EQ(shown.row_text(12, 54, 57), "\xDF\xDF\xDF\xDF") << "shadow under the face";
  EXPECT_EQ(shown.at(58, 12).ch, ' ');
  EXPECT_NE(shown.at(22, 11).attr, shown.at(23, 11).attr) << "A highlighted, b not";
}

TEST(PromptBoxFaces, BoxLargerThanTheScreenIsCutToIt) {
  test::ToolkitRig s;
  s.paint_background();
  // A copy, because the host's screen changes while the box is up.
  const TextScreen before = s.host.screen();
  PromptBox box(s.toolkit, 1, "Groot");
  // Every line is over 100 characters and there are 30 of them, so both the width and the height
  // exceed the 80 by 25 screen.
  for (int i = 1; i <= 30; ++i) box.add_line(std::to_string(i) + std::string(100, '.'));
  EXPECT_EQ(box.area(), (Rect{1, 1, 80, 25}));
  s.host.add_key(key::kEsc);
  EXPECT_EQ(box.run(), kPromptCancel);
  const TextScreen& shown = s.host.key_wait_screens().front();
  EXPECT_EQ(shown.at(80, 25).ch, kBottomRight);
  EXPECT_EQ(shown.row_text(2, 2, 79), "1" + std::string(77, '.'));
  // Rows 2 to 22 hold the lines, row 23 the buttons, row 24 their shadow and row 25 the frame. The
  // 22nd line would fall on the button row and must be dropped.
  EXPECT_EQ(shown.row_text(22, 2, 4), "21.") << "21 lines fit above the buttons";
  EXPECT_EQ(shown.row_text(23, 2, 79).find("22."), std::string::npos);
  EXPECT_EQ(s.host.screen().cells(), before.cells());
}

// The attribute of the first cell of each face (the leading blank, never highlighted).
std::vector<uint8_t> FaceAttributes(const TextScreen& screen, const std::vector<int>& columns,
                                    int row) {
  std::vector<uint8_t> attrs;
  for (int col : columns) attrs.push_back(screen.at(col, row).attr);
  return attrs;
}

TEST(PromptBoxFocus, TabAndShiftTabMoveAndWrapVisiblyOnBothDisplays) {
  for (DisplayKind display : {DisplayKind::kColour, DisplayKind::kMonochrome}) {
    SCOPED_TRACE(display == DisplayKind::kColour ? "colour" : "monochrome");
    test::ToolkitRig s(display);
    PromptBox box(s.toolkit, 1, "Keuze");
    box.set_buttons(kThreeButtons);
    box.add_line("Kies een van drie.");
    // The focus goes 0, 1, 2, wraps to 0 on the third Tab, wraps back to 2 on Shift+Tab, then
    // moves to 1. F3 ends the run from there, which shows that a button's key does not depend on
    // the focus.
    s.host.add_keys({key::kTab, key::kTab, key::kTab, key::kShiftTab, key::kShiftTab, key::kF3});
    EXPECT_EQ(box.run(), 3) << "F3 chooses button 3 with the focus on button 2";

    // Each snapshot is taken before its key acts, so the first shows the starting focus and the
    // last shows the state F3 was pressed in.
    const std::size_t focus_at_wait[] = {0, 1, 2, 0, 2, 1};
    const auto& screens = s.host.key_wait_screens();
    ASSERT_EQ(screens.size(), std::size(focus_at_wait));
    for (std::size_t w = 0; w < screens.size(); ++w) {
      // The columns are those of the three-button geometry case, which has the same title, line
      // and buttons.
      const std::vector<uint8_t> attrs = FaceAttributes(screens[w], {19, 33, 47}, 12);
      const uint8_t focused = attrs[focus_at_wait[w]];
      for (std::size_t b = 0; b < attrs.size(); ++b) {
        if (b == focus_at_wait[w]) continue;
        // The focus must stand out from every other face, not just from its neighbour.
        EXPECT_NE(attrs[b], focused) << "wait " << w << ", button " << b + 1;
        if (display == DisplayKind::kMonochrome) {
          // Reverse video (a background) for the others, normal video for the focus.
          EXPECT_NE(attrs[b] & 0x70, 0) << "wait " << w << ", button " << b + 1;
          EXPECT_EQ(focused & 0x70, 0) << "wait " << w;
          EXPECT_NE(focused & 0x07, 0) << "wait " << w << ": visible";
        }
      }
    }
  }
}

TEST(PromptBoxKeys, AButtonsKeyWinsOverFocusMovesAndOtherKeysDoNothing) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    uint8_t result;
  };
  // Button 1 takes Tab for itself, so the key that normally moves the focus has to choose here.
  const PromptButton buttons[] = {{" ~TAB~ Verder ", 5, key::kTab, 14},
                                  {" ~ESC~ Stop ", 6, key::kEsc, 12},
                                  {" ~S~top ", 7, 's', 7}};
  const Case cases[] = {
      {"Tab is button 1's key", {key::kTab}, 5},
      {"Shift+Tab still moves, Esc chooses", {key::kShiftTab, key::kEsc}, 6},
      {"the letter key", {'s'}, 7},
      {"keys of no button", {'S', key::kEnter, key::kSpace, 'T', key::kF10, key::kDown, 's'}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ToolkitRig s;
    PromptBox box(s.toolkit, 1, "Toetsen");
    box.set_buttons(buttons);
    for (int k : c.keys) s.host.add_key(k);
    EXPECT_EQ(box.run(), c.result);
    // No key may be left over: the run must end exactly at the choosing key. In the last case six
    // keys pass without effect, among them 'S', since letters are matched with their case, and
    // Enter, which does not choose the focused button when no button has it as key.
    EXPECT_EQ(s.host.keys_left(), 0u);
    EXPECT_EQ(s.host.key_wait_screens().size(), c.keys.size()) << "one wait per key";
  }
}

TEST(PromptBoxRun, PutsBackCellsWritingAreaAndCursorAndHidesTheCursorMeanwhile) {
  test::ToolkitRig s;
  s.paint_background();
  // Area, cursor position and cursor shape are set to unusual values, so that putting back mere
  // defaults would fail the checks at the end.
  s.console.set_writing_area(Rect{3, 4, 40, 20});
  s.console.go_to(5, 6);
  s.host.screen().set_cursor_shape(CursorShape{2, 9});
  const TextScreen before = s.host.screen();

  PromptBox box(s.toolkit, 2, "Terug");
  box.add_line("Wat onder het vak lag, komt terug.");
  // The focus moves redraw the faces between opening and closing, so what lay under the box must
  // survive repeated drawing.
  s.host.add_keys({key::kTab, key::kShiftTab, key::kTab, key::kEsc});
  EXPECT_EQ(box.run(), kPromptCancel);

  for (const TextScreen& shown : s.host.key_wait_screens()) {
    EXPECT_TRUE(IsHiddenCursor(shown.cursor_shape()));
    // Proves the box was really up at each wait; without this the comparison after the run could
    // pass with nothing ever drawn.
    EXPECT_NE(shown.cells(), before.cells());
  }
  EXPECT_EQ(s.host.screen().cells(), before.cells());
  EXPECT_EQ(s.console.writing_area(), (Rect{3, 4, 40, 20}));
  EXPECT_EQ(s.host.screen().cursor_col(), before.cursor_col());
  EXPECT_EQ(s.host.screen().cursor_row(), before.cursor_row());
  EXPECT_EQ(s.host.screen().cursor_shape(), (CursorShape{2, 9}));
}

TEST(PromptBoxRun, MemoryRunningOutWhileShownEndsWith203AndTakesTheBoxAway) {
  test::ToolkitRig s;
  s.paint_background();
  const TextScreen before = s.host.screen();
  PromptBox box(s.toolkit, 1, "Geheugen");
  box.add_line("Het geheugen raakt op.");
  // Memory runs out at the first change once the box's line stands in its frame.
  bool fail_next = true;
  // The hook runs on screen changes and throws from inside the drawing, so the failure strikes
  // while the box is partly built.
  s.host.on_screen_changed = [&](HeadlessHost& h) {
    const TextScreen& shown = h.screen();
    bool line_shown = false;
    for (int row = 1; row <= kScreenRows && !line_shown; ++row) {
      line_shown = shown.row_text(row).find("Het geheugen raakt op.") != std::string::npos;
    }
    if (fail_next && line_shown) {
      // Cleared before the throw, so that the screen changes that take the box away do not fail a
      // second time.
      fail_next = false;
      throw std::bad_alloc();
    }
  };
  // If the failure were swallowed, this key would let the run finish and reach FAIL() below.
  s.host.add_key(key::kEnter);
  try {
    box.run();
    FAIL() << "the run went on";
  } catch (const RunEnd& end) {
    // The bad_alloc must come out as a RunEnd carrying the exit code and the place of failure, not
    // as itself.
    EXPECT_EQ(end.exit_code, 203);
    EXPECT_EQ(end.place, (FailurePlace{0x0004, 0x0104}));
    EXPECT_TRUE(end.error_line);
  }
  // The screen and the writing area must be restored on the way out of an exception too.
  EXPECT_EQ(s.host.screen().cells(), before.cells());
  EXPECT_EQ(s.console.writing_area(), kWholeScreen);
}

}  // namespace
}  // namespace mv
