// The list browser over the whole screen, as the information viewer uses it: the cells of
// frame, text area and scroll bars, scrolling with every key at both ends of both axes,
// the keys that end it, Ctrl-Break, and what remove() puts back.

#include "toolkit/list_browser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "tests/support/toolkit_rig.h"

namespace mv {
namespace {

constexpr int kTextLeft = 2;
constexpr int kTextTop = 2;
constexpr int kTextWidth = 78;
constexpr int kTextRows = 23;
constexpr int kBarCol = 80;  // vertical scroll bar, rows 2-24
constexpr int kBarRow = 25;  // horizontal scroll bar, columns 2-79
constexpr uint8_t kBody = 0x4F;
constexpr uint8_t kBorder = 0x4C;
constexpr uint8_t kTrack = 0xB0;
constexpr uint8_t kMark = 0xDB;

struct Rig : test::ToolkitRig {
  // Runs a whole-screen browser over `list` with `keys` (Escape added unless the keys end
  // it themselves) and returns the key that ended it. The screen at each key wait is in
  // host.key_wait_screens(): entry k shows the view after the first k keys.
  int browse(const StringList& list, const std::vector<int>& keys) {
    for (int key : keys) host.add_key(key);
    if (keys.empty() || (keys.back() != key::kEsc && keys.back() != key::kF10)) {
      host.add_key(key::kEsc);
    }
    ListBrowser browser(toolkit);
    browser.window().set_area(1, 1, 80, 25, 1);
    browser.attach(list);
    return browser.run();
  }
};

class ListBrowserTest : public ::testing::Test, public Rig {};

// What text row r (1-23) shows for a view at (first line, first column), from 0.
std::string ExpectedRow(const StringList& list, std::size_t first_line, std::size_t first_col,
                        int r) {
  std::string row;
  const std::size_t index = first_line + static_cast<std::size_t>(r - 1);
  if (index < list.count()) {
    const std::string_view entry = list.at(index);
    if (first_col < entry.size()) row = std::string(entry.substr(first_col, kTextWidth));
  }
  row.resize(kTextWidth, ' ');
  return row;
}

void ExpectView(const TextScreen& s, const StringList& list, std::size_t first_line,
                std::size_t first_col) {
  for (int r = 1; r <= kTextRows; ++r) {
    const int row = kTextTop + r - 1;
    EXPECT_EQ(s.row_text(row, kTextLeft, kTextLeft + kTextWidth - 1),
              ExpectedRow(list, first_line, first_col, r))
        << "text row " << r << " for the view at line " << first_line + 1 << ", column "
        << first_col + 1;
    for (int col = kTextLeft; col < kTextLeft + kTextWidth; ++col) {
      ASSERT_EQ(s.at(col, row).attr, kBody) << col << "," << row;
    }
  }
}

// The position of the mark on a scroll bar (0-based along its track), or -1 for none;
// every other cell must be the track, all in the border colour. The bar's `length` cells
// run from (col, row) in steps of (step_col, step_row).
int MarkOnBar(const TextScreen& s, int col, int row, int step_col, int step_row, int length) {
  int mark = -1;
  for (int i = 0; i < length; ++i) {
    const int c = col + i * step_col;
    const int r = row + i * step_row;
    const Cell cell = s.at(c, r);
    EXPECT_EQ(cell.attr, kBorder) << c << "," << r;
    if (cell.ch == kMark) {
      EXPECT_EQ(mark, -1) << "two marks";
      mark = i;
    } else {
      EXPECT_EQ(cell.ch, kTrack) << c << "," << r;
    }
  }
  return mark;
}
int MarkOnVerticalBar(const TextScreen& s) {
  return MarkOnBar(s, kBarCol, kTextTop, 0, 1, kTextRows);
}
int MarkOnHorizontalBar(const TextScreen& s) {
  return MarkOnBar(s, kTextLeft, kBarRow, 1, 0, kTextWidth);
}

// A bar's mark for a view at `first` of 0 to `last`: at the start of its `track` cells at
// the first view, at the end at the last, strictly between them in between.
void ExpectMarkForView(int mark, std::size_t first, std::size_t last, int track) {
  if (first == 0) {
    EXPECT_EQ(mark, 0) << "the first view";
  } else if (first == last) {
    EXPECT_EQ(mark, track - 1) << "the last view";
  } else {
    EXPECT_GT(mark, 0) << "view " << first;
    EXPECT_LT(mark, track - 1) << "view " << first;
  }
}

// The frame without title or close mark: corners, top row and left column.
void ExpectFrame(const TextScreen& s) {
  EXPECT_EQ(s.at(1, 1), (Cell{0xDA, kBorder}));
  EXPECT_EQ(s.at(80, 1), (Cell{0xBF, kBorder}));
  EXPECT_EQ(s.at(1, 25), (Cell{0xC0, kBorder}));
  EXPECT_EQ(s.at(80, 25), (Cell{0xD9, kBorder}));
  for (int col = 2; col <= 79; ++col) EXPECT_EQ(s.at(col, 1), (Cell{0xC4, kBorder})) << col;
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(s.at(1, row), (Cell{0xB3, kBorder})) << row;
}

void Fill(StringList& list, const std::vector<std::string>& entries) {
  for (const std::string& e : entries) list.append(e);
}

TEST_F(ListBrowserTest, ShortTextFillsTheRowsAndShowsEveryByteAsItsGlyph) {
  std::string controls;
  for (int byte : {0x09, 0x0D, 0x0A, 0x00, 0x01, 0x1A, 0x1B, 0x1F, 0x7F, 0xFF}) {
    controls.push_back(static_cast<char>(byte));
  }
  controls += " end";
  StringList list;
  Fill(list, {"Welkom bij Morvane", "", controls});
  host.screen().set_cursor_shape(CursorShape{6, 7});
  EXPECT_EQ(browse(list, {}), key::kEsc);

  ASSERT_EQ(host.key_wait_screens().size(), 1u);
  const TextScreen& s = host.key_wait_screens()[0];
  ExpectFrame(s);
  ExpectView(s, list, 0, 0);
  EXPECT_EQ(s.row_text(2, 2, 19), "Welkom bij Morvane");
  EXPECT_EQ(s.row_text(3, 2, 79), std::string(78, ' '));
  for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
    EXPECT_EQ(s.at(2 + i, 4), (Cell{static_cast<uint8_t>(controls[i]), kBody})) << "byte " << i;
  }
  for (int row = 5; row <= 24; ++row) EXPECT_EQ(s.row_text(row, 2, 79), std::string(78, ' '));
  EXPECT_EQ(MarkOnVerticalBar(s), -1) << "the text fits: no mark";
  EXPECT_EQ(MarkOnHorizontalBar(s), -1);
  EXPECT_TRUE(IsHiddenCursor(s.cursor_shape())) << "no cursor while browsing";
}

TEST_F(ListBrowserTest, EmptyListShowsFrameBarsWithoutMarksAndBlankRows) {
  StringList list;
  browse(list, {key::kDown, key::kPgDn, key::kEnd, key::kCtrlPgDn});
  const TextScreen& s = host.key_wait_screens().back();
  ExpectFrame(s);
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(s.row_text(row, 2, 79), std::string(78, ' '));
  EXPECT_EQ(MarkOnVerticalBar(s), -1);
  EXPECT_EQ(MarkOnHorizontalBar(s), -1);
}

// A mark appears on an axis exactly when the text does not fit on it.
TEST_F(ListBrowserTest, MarksOnlyWhereTheTextDoesNotFit) {
  struct Case {
    int lines;
    int width;
    bool vertical;
    bool horizontal;
  };
  const Case cases[] = {
      {23, 78, false, false},
      {24, 78, true, false},
      {23, 79, false, true},
      {1, 255, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines of " + std::to_string(c.width));
    Rig rig;
    std::vector<std::string> entries(static_cast<std::size_t>(c.lines), "x");
    entries[0] = std::string(static_cast<std::size_t>(c.width), 'w');
    StringList list;
    Fill(list, entries);
    rig.browse(list, {key::kCtrlPgDn, key::kEnd});
    const std::vector<TextScreen>& screens = rig.host.key_wait_screens();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(MarkOnVerticalBar(screens[0]), c.vertical ? 0 : -1);
    EXPECT_EQ(MarkOnVerticalBar(screens[2]), c.vertical ? kTextRows - 1 : -1);
    EXPECT_EQ(MarkOnHorizontalBar(screens[0]), c.horizontal ? 0 : -1);
    EXPECT_EQ(MarkOnHorizontalBar(screens[2]), c.horizontal ? kTextWidth - 1 : -1);
    ExpectView(screens[2], list, c.vertical ? 1 : 0, c.horizontal ? c.width - 78 : 0);
  }
}

// 100 entries, "Rnnn:" and filler; entry 10 is the longest, 100 bytes, ending in "EINDE".
void FillLongText(StringList& list) {
  for (int i = 0; i < 100; ++i) {
    char head[8];
    std::snprintf(head, sizeof head, "R%03d:", i + 1);
    std::string entry = head;
    const std::size_t length = i == 9 ? 100 : 40 + static_cast<std::size_t>(i % 30);
    while (entry.size() < length) entry.push_back(static_cast<char>('a' + entry.size() % 26));
    if (i == 9) entry.replace(95, 5, "EINDE");
    list.append(entry);
  }
}

TEST_F(ListBrowserTest, EveryKeyScrollsAndTheViewStopsAtBothEndsOfBothAxes) {
  StringList list;
  FillLongText(list);
  // 100 lines: the last page starts at line 78 (77 from 0); longest 100: End shows from
  // column 23 (22 from 0).
  struct Step {
    int key;
    std::size_t line;  // the view after the key, from 0
    std::size_t col;
  };
  const Step steps[] = {
      {key::kUp, 0, 0},        {key::kLeft, 0, 0},     {key::kPgUp, 0, 0},
      {key::kDown, 1, 0},      {key::kDown, 2, 0},     {key::kUp, 1, 0},
      {key::kPgDn, 24, 0},     {key::kPgDn, 47, 0},    {key::kPgDn, 70, 0},
      {key::kPgDn, 77, 0},     {key::kDown, 77, 0},    {key::kPgDn, 77, 0},
      {key::kCtrlPgDn, 77, 0}, {key::kPgUp, 54, 0},    {key::kPgUp, 31, 0},
      {key::kCtrlPgUp, 0, 0},  {key::kCtrlPgUp, 0, 0}, {key::kCtrlPgDn, 77, 0},
      {key::kUp, 76, 0},       {key::kRight, 76, 1},   {key::kRight, 76, 2},
      {key::kEnd, 76, 22},     {key::kRight, 76, 22},  {key::kEnd, 76, 22},
      {key::kLeft, 76, 21},    {key::kHome, 76, 0},    {key::kLeft, 76, 0},
      {key::kPgUp, 53, 0},     {key::kPgUp, 30, 0},    {key::kPgUp, 7, 0},
      {key::kPgUp, 0, 0},      {key::kEnd, 0, 22},     {key::kPgDn, 23, 22},
      {key::kCtrlPgUp, 0, 22},
  };
  std::vector<int> keys;
  for (const Step& step : steps) keys.push_back(step.key);
  // The screen at the host's last change notice before each key wait (none where a key
  // changed nothing).
  std::vector<std::optional<TextScreen>> signalled(std::size(steps) + 1);
  host.on_screen_changed = [&](HeadlessHost& h) {
    signalled.at(h.key_wait_screens().size()) = h.screen();
  };
  auto last_signalled_before = [&](std::size_t wait) -> const TextScreen* {
    for (std::size_t k = wait + 1; k-- > 0;) {
      if (signalled[k].has_value()) return &*signalled[k];
    }
    return nullptr;
  };
  browse(list, keys);

  const std::vector<TextScreen>& screens = host.key_wait_screens();
  ASSERT_EQ(screens.size(), std::size(steps) + 1);
  ExpectView(screens[0], list, 0, 0);
  int last_vertical = -1;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("after key " + std::to_string(i + 1) + " (" + std::to_string(steps[i].key) + ")");
    const TextScreen& s = screens[i + 1];
    ExpectView(s, list, steps[i].line, steps[i].col);
    ExpectFrame(s);

    // The marks follow the view, reaching both ends of their tracks at both ends.
    const int vertical = MarkOnVerticalBar(s);
    const int horizontal = MarkOnHorizontalBar(s);
    ExpectMarkForView(vertical, steps[i].line, 77, kTextRows);
    if (i > 0 && steps[i].line > steps[i - 1].line) {
      EXPECT_GE(vertical, last_vertical);
    }
    if (i > 0 && steps[i].line < steps[i - 1].line) {
      EXPECT_LE(vertical, last_vertical);
    }
    last_vertical = vertical;
    ExpectMarkForView(horizontal, steps[i].col, 22, kTextWidth);
    // At End the longest entry (line 10) ends at the right edge of the text area.
    if (steps[i].col == 22 && steps[i].line <= 9 && 9 < steps[i].line + kTextRows) {
      EXPECT_EQ(s.row_text(kTextTop + 9 - static_cast<int>(steps[i].line), 75, 79), "EINDE");
    }

    // What the key wait shows has been signalled to the host before it.
    const TextScreen* told = last_signalled_before(i + 1);
    ASSERT_NE(told, nullptr) << "nothing signalled before the key wait";
    EXPECT_TRUE(told->cells() == s.cells()) << "a drawn change was not signalled";
  }

  // Ctrl+PgDn (key 13) puts the last line on the last text row.
  EXPECT_EQ(screens[13].row_text(24, 2, 6), "R100:");
}

TEST_F(ListBrowserTest, EscapeAndF10EndTheRunOtherKeysAreIgnored) {
  StringList list;
  FillLongText(list);
  for (int ending : {key::kEsc, key::kF10}) {
    SCOPED_TRACE(ending);
    Rig rig;
    const std::vector<int> ignored = {
        'a',       key::kEnter, key::kSpace,    key::kTab,     key::kF1,       key::kF9,
        key::kIns, key::kDel,   key::kCtrlHome, key::kCtrlEnd, key::kCtrlLeft, key::kShiftTab};
    std::vector<int> keys = {key::kDown, key::kRight};
    keys.insert(keys.end(), ignored.begin(), ignored.end());
    keys.push_back(ending);
    keys.push_back('z');  // not read: the run ended before it
    EXPECT_EQ(rig.browse(list, keys), ending);
    EXPECT_EQ(rig.host.keys_left(), 2u) << "'z' and the Escape that browse() adds stay unread";
    const std::vector<TextScreen>& screens = rig.host.key_wait_screens();
    ASSERT_EQ(screens.size(), 3 + ignored.size());
    for (std::size_t i = 2; i < screens.size(); ++i) {
      EXPECT_TRUE(screens[i].cells() == screens[2].cells())
          << "key " << i + 1 << " changed the view";
    }
    ExpectView(screens.back(), list, 1, 1);
  }
}

TEST_F(ListBrowserTest, CtrlBreakDoesNotEndTheBrowseAndStaysPending) {
  StringList list;
  FillLongText(list);
  EXPECT_EQ(browse(list, {key::kDown, kScriptBreak, key::kDown, key::kEsc}), key::kEsc);
  EXPECT_TRUE(host.break_pending()) << "left for the console";
  ExpectView(host.key_wait_screens().back(), list, 2, 0);
}

TEST_F(ListBrowserTest, CountAndLongestAreTakenWhenTheListIsAttached) {
  StringList list;
  Fill(list, {"een"});
  host.add_keys({key::kDown, key::kEnd, key::kEsc});
  ListBrowser browser(toolkit);
  browser.window().set_area(1, 1, 80, 25, 1);
  browser.attach(list);
  for (int i = 0; i < 30; ++i) list.append(std::string(100, 'n'));
  browser.run();
  const TextScreen& s = host.key_wait_screens().back();
  EXPECT_EQ(s.row_text(2, 2, 79), "een" + std::string(75, ' '));
  EXPECT_EQ(s.row_text(3, 2, 79), std::string(78, ' ')) << "appended later: not seen";
  EXPECT_EQ(MarkOnVerticalBar(s), -1);
  EXPECT_EQ(MarkOnHorizontalBar(s), -1);
}

TEST_F(ListBrowserTest, RemovePutsBackWhatItCoveredWithWritingAreaAndCursor) {
  TextScreen& screen = host.screen();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      screen.put(col, row, Cell{static_cast<uint8_t>('A' + (col * row) % 26), 0x1E});
    }
  }
  console.set_writing_area(Rect{5, 5, 30, 10});
  console.go_to(3, 2);
  screen.set_cursor_shape(CursorShape{6, 7});
  const TextScreen before = screen;

  StringList list;
  FillLongText(list);
  host.add_keys({key::kPgDn, key::kEsc});
  ListBrowser browser(toolkit);
  browser.window().set_area(1, 1, 80, 25, 1);
  browser.attach(list);
  browser.run();
  EXPECT_TRUE(IsHiddenCursor(screen.cursor_shape()));
  browser.remove();

  EXPECT_TRUE(screen.cells() == before.cells());
  EXPECT_EQ(screen.cursor_shape(), before.cursor_shape());
  EXPECT_EQ(screen.cursor_col(), before.cursor_col());
  EXPECT_EQ(screen.cursor_row(), before.cursor_row());
  EXPECT_EQ(console.writing_area(), (Rect{5, 5, 30, 10}));
}

}  // namespace
}  // namespace mv
