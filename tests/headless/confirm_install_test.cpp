// The confirmation prompt: what it shows on a colour and a monochrome display, and how
// the user's keys answer it.

#include "installer/confirm_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "tests/support/toolkit_rig.h"

namespace mv {
namespace {

// The box: columns 12-67, rows 6-17; interior columns 13-66, rows 7-16.
constexpr Rect kBox{12, 6, 67, 17};
// The interior starts at screen column 13 and row 7, so adding 12 to an interior column and 6 to
// an interior row gives the screen position: row 9 is 15, column 34 is 46.
constexpr int kButtonRow = 15;  // interior row 9
constexpr int kShadowRow = 16;
constexpr int kYesColumn = 24;  // interior column 12
constexpr int kNoColumn = 46;   // interior column 34

// Interior rows 7 to 14 from top to bottom, blank rows included. A line must not exceed the 54
// interior columns; the fifth, with its trailing blank, is exactly 54 long and gets no padding.
const char* const kLines[] = {
    "",
    "Morvane word nu op uw schijf geinstalleerd.",
    "Indien u een eerdere versie van MV op uw schijf heeft",
    "staan word deze overschreven. (het is dus verstandig",
    "om een copy te maken van uw persoonlijke bakens e.d.) ",
    "",
    "Installatie voortzetten?",
    "",
};

// The toolkit as the installer runs it, with something recognisable under the box.
struct PromptScreen : test::ToolkitRig {
  explicit PromptScreen(DisplayKind display = DisplayKind::kColour) : ToolkitRig(display) {
    // Runs after the base has set up the toolkit. The pattern makes it visible whether the prompt
    // puts back what its box covered; on an empty screen a plain clear would pass too.
    paint_background();
  }
};

// `count` must not be negative: the cast would turn it into a huge length and the string
// constructor would throw.
std::string Repeat(int count, char ch) {
  return std::string(static_cast<std::size_t>(count), ch);
}

// The box's rows as text, top frame to bottom frame.
std::vector<std::string> ExpectedRows() {
  std::vector<std::string> rows;
  // 20 + 14 + 20 fills the 54 interior columns, which puts the title in screen columns 33-46.
  rows.push_back("\xDA" + Repeat(20, '\xC4') + "Installatie MV" + Repeat(20, '\xC4') + "\xBF");
  for (const char* line : kLines) {
    std::string text = line;
    rows.push_back("\xB3" + text + Repeat(54 - static_cast<int>(text.size()), ' ') + "\xB3");
  }
  // The Ja button takes 10 columns, 24-33, and its shadow glyph column 34; the Nee button takes 9,
  // 46-54, and its shadow glyph column 55.
  rows.push_back("\xB3" + Repeat(11, ' ') + " ENTER Ja " + "\xDC" + Repeat(11, ' ') + " ESC Nee " +
                 "\xDC" + Repeat(11, ' ') + "\xB3");
  // Each lower shadow is as wide as its button but starts one column further right: 25-34 and
  // 47-55.
  rows.push_back("\xB3" + Repeat(12, ' ') + Repeat(10, '\xDF') + Repeat(12, ' ') +
                 Repeat(9, '\xDF') + Repeat(11, ' ') + "\xB3");
  rows.push_back("\xC0" + Repeat(54, '\xC4') + "\xD9");
  return rows;
}

// The box is gone once the prompt returns, so the checks read the screen the host kept at the
// moment the prompt waited for its key.
TEST(ConfirmInstall, PromptCellsOnColourAndMonochromeDisplays) {
  struct Case {
    DisplayKind display;
    uint8_t border, title, body;
  };
  // On the monochrome display frame, title and body share one attribute, so only the colour case
  // can tell a title cell from a frame cell.
  const Case cases[] = {
      {DisplayKind::kColour, 0x4C, 0x4E, 0x4F},
      {DisplayKind::kMonochrome, 0x70, 0x70, 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display == DisplayKind::kColour ? "colour" : "monochrome");
    PromptScreen run(c.display);
    // The key has to be queued before the call, because the prompt does its waiting inside it.
    run.host.add_key(key::kEnter);
    EXPECT_TRUE(ConfirmInstall(run.toolkit));
    // One wait means that Enter alone ended the prompt. The assertion stops the test here
    // otherwise, as front() needs a list that is not empty.
    ASSERT_EQ(run.host.key_wait_screens().size(), 1u);
    const TextScreen& s = run.host.key_wait_screens().front();

    const std::vector<std::string> rows = ExpectedRows();
    for (int row = kBox.top; row <= kBox.bottom; ++row) {
      EXPECT_EQ(s.row_text(row, kBox.left, kBox.right), rows[static_cast<std::size_t>(row - 6)])
          << "row " << row;
    }

    // Frame and title colours; the lines in the body colour.
    for (int col = kBox.left; col <= kBox.right; ++col) {
      const bool title = col >= 33 && col <= 46;
      EXPECT_EQ(s.at(col, kBox.top).attr, title ? c.title : c.border) << "top, column " << col;
      EXPECT_EQ(s.at(col, kBox.bottom).attr, c.border) << "bottom, column " << col;
    }
    for (int row = kBox.top + 1; row < kBox.bottom; ++row) {
      EXPECT_EQ(s.at(kBox.left, row).attr, c.border) << row;
      EXPECT_EQ(s.at(kBox.right, row).attr, c.border) << row;
    }
    for (int row = 7; row <= 14; ++row) {
      for (int col = 13; col <= 66; ++col) {
        ASSERT_EQ(s.at(col, row).attr, c.body) << col << "," << row;
      }
    }

    // ENTER and ESC highlighted in their faces; Ja has the focus and stands out from Nee.
    const uint8_t yes_face = s.at(kYesColumn, kButtonRow).attr;
    const uint8_t yes_hot = s.at(kYesColumn + 1, kButtonRow).attr;
    const uint8_t no_face = s.at(kNoColumn, kButtonRow).attr;
    const uint8_t no_hot = s.at(kNoColumn + 1, kButtonRow).attr;
    for (int col = kYesColumn + 1; col <= kYesColumn + 5; ++col) {
      EXPECT_EQ(s.at(col, kButtonRow).attr, yes_hot) << "ENTER, column " << col;
    }
    for (int col = kYesColumn + 6; col <= kYesColumn + 9; ++col) {
      EXPECT_EQ(s.at(col, kButtonRow).attr, yes_face) << "Ja, column " << col;
    }
    for (int col = kNoColumn + 1; col <= kNoColumn + 3; ++col) {
      EXPECT_EQ(s.at(col, kButtonRow).attr, no_hot) << "ESC, column " << col;
    }
    for (int col = kNoColumn + 4; col <= kNoColumn + 8; ++col) {
      EXPECT_EQ(s.at(col, kButtonRow).attr, no_face) << "Nee, column " << col;
    }
    EXPECT_NE(yes_hot, yes_face);
    EXPECT_NE(no_hot, no_face);
    EXPECT_NE(yes_face, no_face) << "the focus";
    // The row's other cells stay body blanks.
    for (int col : {13, 23, 35, 45, 56, 66}) {
      EXPECT_EQ(s.at(col, kButtonRow), (Cell{' ', c.body})) << col;
      EXPECT_EQ(s.at(col, kShadowRow), (Cell{' ', c.body})) << col;
    }
  }
}

// Enter and Esc answer for their own button wherever the focus is, so moving it with Tab does not
// change the result. Letters, space and Alt keys must leave the prompt waiting.
TEST(ConfirmInstall, AnswersByKeyAndPutsTheScreenBack) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool yes;
  };
  const Case cases[] = {
      {"Enter first", {key::kEnter}, true},
      {"Esc first, the focus on Ja", {key::kEsc}, false},
      {"Enter with the focus on Nee", {key::kTab, key::kEnter}, true},
      {"Enter after Shift+Tab", {key::kShiftTab, key::kEnter}, true},
      {"Esc after the focus went round", {key::kTab, key::kTab, key::kEsc}, false},
      {"keys of no button",
       {'J',       'N',        'j',          'n',        key::kSpace, 'E', 'T', 'R',
        'S',       'C',        'e',          't',        'r',         's', 'c', key::kBackspace,
        key::kF10, key::kDown, key::kCtrlAt, key::kEnter},
       true},
      {"keys of no button, then Esc", {'N', 'n', 'E', 'S', 'C', key::kSpace, key::kEsc}, false},
      {"Alt keys are no button's",
       {key::kAltJ, key::kAltN, key::kAltX, key::kAltEnter, key::kAltOther, key::kEnter},
       true},
      {"Alt keys are no button's, then Esc", {key::kAltN, key::kAltJ, key::kEsc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PromptScreen run;
    // A copy, since the host's own screen is drawn on during the prompt.
    const TextScreen before = run.host.screen();
    for (int k : c.keys) run.host.add_key(k);
    EXPECT_EQ(ConfirmInstall(run.toolkit), c.yes);
    // Each key read costs one wait. The case with 20 keys must show 20 waits; had a letter
    // answered, there would be fewer waits and keys left over.
    EXPECT_EQ(run.host.key_wait_screens().size(), c.keys.size()) << "no earlier key ended it";
    EXPECT_EQ(run.host.keys_left(), 0u);
    EXPECT_EQ(run.host.screen().cells(), before.cells());
    EXPECT_EQ(run.host.screen().cursor_shape(), before.cursor_shape());
    EXPECT_EQ(run.console.writing_area(), kWholeScreen);
  }
}

TEST(ConfirmInstall, CtrlBreakStaysPendingAndDoesNotEndThePrompt) {
  PromptScreen run;
  // The script holds the break and no key after it, so a prompt that goes on waiting runs out of
  // script, and that exception is the proof that the break did not answer it.
  run.host.add_keys({kScriptBreak});
  EXPECT_THROW(ConfirmInstall(run.toolkit), KeyScriptExhausted) << "still waiting for a button";
  EXPECT_TRUE(run.host.break_pending());

  PromptScreen answered;
  // Here the break arrives between a key that means nothing and the Esc that answers. The prompt
  // must return normally and leave the break unhandled.
  answered.host.add_keys({'j', kScriptBreak, key::kEsc});
  EXPECT_FALSE(ConfirmInstall(answered.toolkit));
  EXPECT_TRUE(answered.host.break_pending()) << "left for the console's next write or read";
}

}  // namespace
}  // namespace mv
