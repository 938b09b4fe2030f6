/*
 * Pins down how a text screen clips what is drawn on it and how it reports changes. Many of the
 * clipping tests compare the screen with a copy taken beforehand, so a stray write anywhere fails
 * them, not just one near the target. The later tests attach a watcher and follow the generation
 * count: outside a batch, a call that changes something brings one step and one notice, a call
 * that does not brings neither. Batches and a watcher that throws come last, as they alter when a
 * notice comes and where its exception goes.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace mv {
namespace {

// Notes every change notice, with the screen as the watcher saw it.
struct RecordingWatcher final : ScreenWatcher {
  void screen_changed(const TextScreen& screen) override { seen.push_back(screen); }
  std::vector<TextScreen> seen;
};

// A screen with a different character in every cell of the first rows, so that a scroll or
// a stray write shows.
TextScreen Patterned() {
  TextScreen screen;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      // The letter moves on by one per column and per row and wraps after 26: 1,1 holds 'c', while
      // 2,1 and 1,2 both hold 'd'. Neighbours in a row or column therefore differ, and the '#' and
      // blank that the tests write never occur in the pattern.
      screen.put(col, row, Cell{static_cast<uint8_t>('a' + (col + row) % 26), 0x1E});
    }
  }
  return screen;
}

// The cells that differ between two screens, as "col,row" texts.
std::vector<std::string> Differences(const TextScreen& a, const TextScreen& b) {
  std::vector<std::string> out;
  // The list runs row by row from left to right, so expected lists must keep that order: 79,24,
  // then 80,24, then 79,25. A changed attribute counts even when the character stays, which the
  // set_attributes cases rely on.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      if (!(a.at(col, row) == b.at(col, row))) {
        out.push_back(std::to_string(col) + "," + std::to_string(row));
      }
    }
  }
  return out;
}

TEST(TextScreenPut, WritesOnTheScreenAndNothingOffItAtAnyEdge) {
  struct Case {
    int col;
    int row;
    bool on_screen;
  };
  // The four corners first, then positions just past the edges, then the extremes of int, where a
  // check that did arithmetic on the coordinates before comparing them could overflow.
  const Case cases[] = {
      {1, 1, true},    {80, 1, true},   {1, 25, true},       {80, 25, true},       {0, 10, false},
      {81, 10, false}, {40, 0, false},  {40, 26, false},     {-1, -1, false},      {81, 26, false},
      {0, 25, false},  {80, 26, false}, {INT_MIN, 1, false}, {INT_MAX, 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    const TextScreen before = Patterned();
    TextScreen screen = before;
    screen.put(c.col, c.row, Cell{'#', 0x4F});
    if (c.on_screen) {
      EXPECT_EQ(Differences(before, screen),
                std::vector<std::string>{std::to_string(c.col) + "," + std::to_string(c.row)});
      EXPECT_EQ(screen.at(c.col, c.row), (Cell{'#', 0x4F}));
    } else {
      EXPECT_TRUE(Differences(before, screen).empty());
    }
  }
}

TEST(TextScreenPut, WithinARectangleOnlyInsideIt) {
  const Rect box{10, 5, 20, 8};
  struct Case {
    int col;
    int row;
    bool inside;
  };
  // Both corners belong to the rectangle: 10,5 and 20,8 are written, while one column or row
  // further out is refused.
  const Case cases[] = {{10, 5, true},  {20, 8, true},  {9, 5, false},
                        {21, 8, false}, {15, 4, false}, {15, 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    TextScreen screen;
    screen.put(c.col, c.row, Cell{'#', 0x4F}, box);
    EXPECT_EQ(screen.at(c.col, c.row).ch, c.inside ? '#' : ' ');
  }
  // A rectangle beyond the screen does not widen it.
  TextScreen screen;
  const TextScreen blank = screen;
  // Column 81 lies inside the rectangle's 70 to 90 but off the 80-column screen, so a write has to
  // satisfy both limits.
  screen.put(81, 5, Cell{'#', 0x4F}, Rect{70, 1, 90, 25});
  EXPECT_TRUE(Differences(blank, screen).empty());
}

TEST(TextScreenPutText, KeepsThePartOfTheRunOnTheScreen) {
  const std::string long_run(100, 'x');
  struct Case {
    const char* name;
    int col;
    int row;
    std::string text;
    Rect within;
    int first_col;      // where the written part starts; 0: nothing written
    std::string shown;  // what stands from first_col on
  };
  // The first character belongs at col even when that is off the screen, so a cut on the left
  // drops characters rather than moving the text. From -2, A to C fall on columns -2 to 0 and D
  // lands on column 1; from 8 within 10 to 20, A and B are lost and C to M fill the eleven
  // columns. In the INT_MAX case, adding the run's length to col would overflow an int.
  const Case cases[] = {
      {"inside", 5, 3, "ABC", kWholeScreen, 5, "ABC"},
      {"up to column 80", 78, 3, "ABC", kWholeScreen, 78, "ABC"},
      {"over the right edge", 78, 3, "ABCDE", kWholeScreen, 78, "ABC"},
      {"from left of the screen", -2, 3, "ABCDE", kWholeScreen, 1, "DE"},
      {"from column 0", 0, 3, "ABCDE", kWholeScreen, 1, "BCDE"},
      {"over both edges", -5, 3, long_run, kWholeScreen, 1, std::string(80, 'x')},
      {"all left of the screen", -10, 3, "ABC", kWholeScreen, 0, ""},
      {"all right of the screen", 81, 3, "ABC", kWholeScreen, 0, ""},
      {"row 0", 5, 0, "ABC", kWholeScreen, 0, ""},
      {"row 26", 5, 26, "ABC", kWholeScreen, 0, ""},
      {"empty", 5, 3, "", kWholeScreen, 0, ""},
      {"far left", INT_MIN, 3, long_run, kWholeScreen, 0, ""},
      {"far right", INT_MAX, 3, long_run, kWholeScreen, 0, ""},
      {"within, cut on both sides", 8, 5, "ABCDEFGHIJKLMNO", Rect{10, 5, 20, 5}, 10, "CDEFGHIJKLM"},
      {"within, on a row outside it", 10, 6, "ABC", Rect{10, 5, 20, 5}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    const TextScreen blank = screen;
    screen.put_text(c.col, c.row, c.text, 0x1E, c.within);
    const std::vector<std::string> changed = Differences(blank, screen);
    // Columns count from 1, so 0 is free to mark a case that must leave the screen untouched.
    if (c.first_col == 0) {
      EXPECT_TRUE(changed.empty());
      continue;
    }
    const int last_col = c.first_col + static_cast<int>(c.shown.size()) - 1;
    // The count covers the whole screen. As every letter differs from the blank it replaces, this
    // and the text check below together prove that exactly the shown cells changed.
    EXPECT_EQ(changed.size(), c.shown.size());
    EXPECT_EQ(screen.row_text(c.row, c.first_col, last_col), c.shown);
    for (int col = c.first_col; col <= last_col; ++col) EXPECT_EQ(screen.at(col, c.row).attr, 0x1E);
  }
}

TEST(TextScreenPutCells, KeepsThePartOfTheRunOnTheScreen) {
  const std::vector<Cell> run{{'A', 0x1E}, {'B', 0x2E}, {'C', 0x3E}, {'D', 0x4E}};
  TextScreen screen;
  const TextScreen blank = screen;
  screen.put_cells(-1, 2, run);  // A and B left of the screen
  screen.put_cells(79, 3, run);  // C and D right of it
  screen.put_cells(1, 26, run);
  EXPECT_EQ(Differences(blank, screen), (std::vector<std::string>{"1,2", "2,2", "79,3", "80,3"}));
  EXPECT_EQ(screen.at(1, 2), run[2]);
  EXPECT_EQ(screen.at(2, 2), run[3]);
  EXPECT_EQ(screen.at(79, 3), run[0]);
  EXPECT_EQ(screen.at(80, 3), run[1]);
}

TEST(TextScreenPutChar, KeepsTheCellsAttribute) {
  TextScreen screen;
  screen.put(3, 3, Cell{'x', 0x4F});
  screen.put_char(3, 3, 'y');
  // Off the screen, put_char has to do nothing; the row check below would catch a character moved
  // to column 1 or 80 instead.
  screen.put_char(0, 3, 'y');
  screen.put_char(81, 3, 'y');
  EXPECT_EQ(screen.at(3, 3), (Cell{'y', 0x4F}));
  EXPECT_EQ(screen.row_text(3), "  y" + std::string(77, ' '));
}

TEST(TextScreenAreas, FillRecolourAndScrollStayOnTheScreen) {
  const TextScreen before = Patterned();
  {
    TextScreen screen = before;
    // The rectangle is cut to its overlap with the screen: columns -5 to 2 and rows -5 to 1 leave
    // just 1,1 and 2,1.
    screen.fill(Rect{-5, -5, 2, 1}, Cell{'#', 0x4F});
    EXPECT_EQ(Differences(before, screen), (std::vector<std::string>{"1,1", "2,1"}));
    screen = before;
    screen.fill(Rect{79, 25, 200, 200}, Cell{'#', 0x4F});
    EXPECT_EQ(Differences(before, screen), (std::vector<std::string>{"79,25", "80,25"}));
  }
  {
    TextScreen screen = before;
    screen.set_attributes(Rect{80, 24, 90, 30}, 0x07);
    EXPECT_EQ(Differences(before, screen), (std::vector<std::string>{"80,24", "80,25"}));
    EXPECT_EQ(screen.at(80, 24), (Cell{before.at(80, 24).ch, 0x07}));
  }
  {
    // Clipped to columns 79-80 and rows 24-25: row 24 takes row 25, row 25 is blank.
    TextScreen screen = before;
    screen.scroll_up(Rect{79, 24, 85, 30}, Cell{' ', 0x70});
    // All four cells are listed because the pattern differs between the two rows: 79,24 goes from
    // 'z' to 'a' and 80,24 from 'a' to 'b', while row 25 turns blank.
    EXPECT_EQ(Differences(before, screen),
              (std::vector<std::string>{"79,24", "80,24", "79,25", "80,25"}));
    EXPECT_EQ(screen.at(79, 24), before.at(79, 25));
    EXPECT_EQ(screen.at(80, 24), before.at(80, 25));
    EXPECT_EQ(screen.at(79, 25), (Cell{' ', 0x70}));
  }
  // Right of the screen, below it, reversed with right less than left, and above to the left: none
  // of these covers a cell, so even the generation must stay as it was.
  for (const Rect& off :
       {Rect{81, 1, 90, 25}, Rect{1, 26, 80, 30}, Rect{10, 10, 5, 12}, Rect{-10, -10, 0, 0}}) {
    TextScreen screen = before;
    screen.fill(off, Cell{'#', 0x4F});
    screen.set_attributes(off, 0x4F);
    screen.scroll_up(off, Cell{'#', 0x4F});
    EXPECT_TRUE(Differences(before, screen).empty()) << off.left << "," << off.top;
    EXPECT_EQ(screen.generation(), before.generation());
  }
}

// Every member that changes what the screen holds moves the generation on by one and tells
// the watcher once, after the change; one that leaves it as it was, and every read, does not.
TEST(TextScreenGeneration, MovesOnWithEveryChangeAndOnlyThen) {
  using Step = std::function<void(TextScreen&)>;
  struct Case {
    const char* name;
    bool changes;
    Step step;
  };
  // Each step meets a screen that is blank but for an 'x' in 0x1E at 1,1, where the cursor stands
  // too. The cases that expect no change repeat values already there, touch no cell, or just read.
  // A call that touches many cells, such as the nine-cell fill, still counts as one change.
  const Case cases[] = {
      {"put", true,
       [](TextScreen& s) {
         s.put(5, 5, Cell{'#', 0x4F});
       }},
      {"put of the value there", false,
       [](TextScreen& s) {
         s.put(1, 1, Cell{'x', 0x1E});
       }},
      {"put off the screen", false,
       [](TextScreen& s) {
         s.put(81, 1, Cell{'#', 0x4F});
       }},
      {"put_char", true, [](TextScreen& s) { s.put_char(5, 5, '#'); }},
      {"put_char of the character there", false, [](TextScreen& s) { s.put_char(1, 1, 'x'); }},
      {"put_text", true, [](TextScreen& s) { s.put_text(5, 5, "abc", 0x4F); }},
      {"put_text partly off the screen", true,
       [](TextScreen& s) { s.put_text(79, 5, "abc", 0x4F); }},
      {"put_text off the screen", false, [](TextScreen& s) { s.put_text(-5, 5, "abc", 0x4F); }},
      {"put_text of an empty run", false, [](TextScreen& s) { s.put_text(5, 5, "", 0x4F); }},
      {"put_cells", true,
       [](TextScreen& s) {
         s.put_cells(5, 5, std::vector<Cell>{{'#', 0x4F}});
       }},
      {"fill", true,
       [](TextScreen& s) {
         s.fill(Rect{1, 1, 3, 3}, Cell{'#', 0x4F});
       }},
      {"fill of an empty rectangle", false,
       [](TextScreen& s) {
         s.fill(Rect{5, 5, 4, 5}, Cell{});
       }},
      {"set_attributes", true,
       [](TextScreen& s) {
         s.set_attributes(Rect{1, 1, 3, 3}, 0x70);
       }},
      {"set_attributes to those there", false,
       [](TextScreen& s) {
         s.set_attributes(Rect{1, 1, 1, 1}, 0x1E);
       }},
      {"scroll_up", true,
       [](TextScreen& s) {
         s.scroll_up(Rect{1, 1, 80, 3}, Cell{});
       }},
      {"line_end", true, [](TextScreen& s) { s.line_end(kWholeScreen, Cell{}); }},
      {"set_cursor", true, [](TextScreen& s) { s.set_cursor(10, 10); }},
      {"set_cursor off the screen", true, [](TextScreen& s) { s.set_cursor(0, 30); }},
      {"set_cursor where it stands", false, [](TextScreen& s) { s.set_cursor(1, 1); }},
      {"set_cursor_shape", true,
       [](TextScreen& s) {
         s.set_cursor_shape({0, 0});
       }},
      {"set_cursor_shape as it is", false,
       [](TextScreen& s) {
         s.set_cursor_shape({6, 7});
       }},
      {"set_own_colours", true, [](TextScreen& s) { s.set_own_colours(true); }},
      {"set_own_colours as they are", false, [](TextScreen& s) { s.set_own_colours(false); }},
      {"set_mode", true, [](TextScreen& s) { s.set_mode(kModeMonoText, false); }},
      {"set_mode to the mode in force", true,
       [](TextScreen& s) { s.set_mode(kModeColourText, false); }},
      {"assignment", true, [](TextScreen& s) { s = TextScreen{}; }},
      {"reads", false,
       [](TextScreen& s) {
         const TextScreen& r = s;
         (void)r.at(1, 1);
         (void)r.cells();
         (void)r.row_text(1);
         (void)r.cursor_col();
         (void)r.cursor_shape();
         (void)(r == TextScreen{});
         TextScreen copy = r;
         copy.put(2, 2, Cell{'#', 0x4F});  // a copy has no watcher
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    // Written before the watcher is set, so this put is not among the recorded notices; the
    // generation to compare with is read after it.
    screen.put(1, 1, Cell{'x', 0x1E});
    RecordingWatcher watcher;
    screen.set_watcher(&watcher);
    const TextScreen before = screen;
    const uint64_t generation = screen.generation();
    c.step(screen);
    if (c.changes) {
      // For the assignment case this also means that the target counts on from its own number and
      // keeps its watcher, instead of taking over those of the new screen.
      EXPECT_EQ(screen.generation(), generation + 1);
      ASSERT_EQ(watcher.seen.size(), 1u);
      EXPECT_TRUE(watcher.seen[0] == screen) << "the watcher saw the screen after the change";
    } else {
      EXPECT_EQ(screen.generation(), generation);
      EXPECT_TRUE(watcher.seen.empty());
      // Catches a change made silently, with neither a new generation nor a notice.
      EXPECT_TRUE(screen == before);
    }
  }
}

TEST(TextScreenGeneration, ACopyKeepsItAndTheContentsButNotTheWatcher) {
  TextScreen screen;
  RecordingWatcher watcher;
  screen.set_watcher(&watcher);
  screen.put_text(1, 1, "abc", 0x1E);
  const TextScreen copy = screen;
  EXPECT_EQ(copy.generation(), screen.generation());
  EXPECT_TRUE(copy == screen);
  TextScreen changed_copy = copy;
  changed_copy.put(1, 1, Cell{'z', 0x1E});
  EXPECT_EQ(watcher.seen.size(), 1u) << "only the watched screen's own change";
  EXPECT_FALSE(changed_copy == screen);
  screen.set_watcher(nullptr);
  screen.put(2, 2, Cell{'#', 0x4F});
  EXPECT_EQ(watcher.seen.size(), 1u) << "no notice once the watcher is taken off";
}

// A batch holds the notices back: the watcher is told once, at the outermost batch's end,
// and sees everything drawn in it; the generation moves on with every change all the same.
TEST(TextScreenBatch, TellsTheWatcherOnceAtTheOutermostEnd) {
  TextScreen screen;
  RecordingWatcher watcher;
  screen.set_watcher(&watcher);
  {
    TextScreen::Batch outer(screen);
    screen.put_text(1, 1, "abc", 0x1E);
    {
      TextScreen::Batch inner(screen);
      screen.set_cursor(4, 1);
    }
    EXPECT_TRUE(watcher.seen.empty()) << "not at the inner batch's end";
    screen.fill(Rect{1, 2, 80, 2}, Cell{'-', 0x1E});
    // The three changes so far, put_text, set_cursor and fill, were each counted when made, though
    // the watcher has heard of none of them.
    EXPECT_EQ(screen.generation(), 3u);
    EXPECT_TRUE(watcher.seen.empty());
  }
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_TRUE(watcher.seen[0] == screen);
  {
    TextScreen::Batch unchanged(screen);
    screen.put_text(1, 1, "abc", 0x1E);  // as it stands
  }
  EXPECT_EQ(watcher.seen.size(), 1u) << "no notice for a batch that changed nothing";
  screen.put(5, 5, Cell{'#', 0x4F});
  EXPECT_EQ(watcher.seen.size(), 2u) << "told at once again after the batch";
}

struct ThrowingWatcher final : ScreenWatcher {
  void screen_changed(const TextScreen&) override {
    // Counted before the throw, so the test can tell a watcher that was called from one that was
    // skipped.
    ++calls;
    throw std::bad_alloc();
  }
  int calls = 0;
};

// What the watcher throws at a batch's end passes on; while another exception unwinds the
// batch, the watcher is still told, and that exception goes on.
TEST(TextScreenBatch, AWatcherThatThrowsAtTheEnd) {
  TextScreen screen;
  ThrowingWatcher watcher;
  screen.set_watcher(&watcher);
  // The batch ends at the closing brace, so the watcher's exception has to leave through the
  // batch's destructor; a destructor that did not allow exceptions would end the program here.
  EXPECT_THROW(
      {
        TextScreen::Batch batch(screen);
        screen.put(1, 1, Cell{'a', 0x07});
      },
      std::bad_alloc);
  EXPECT_EQ(watcher.calls, 1);
  // Here the destructor runs while the runtime_error unwinds the stack. A second exception
  // escaping from it would end the program through std::terminate, so the watcher's bad_alloc has
  // to be dropped inside the batch.
  EXPECT_THROW(
      {
        TextScreen::Batch batch(screen);
        screen.put(2, 1, Cell{'b', 0x07});
        throw std::runtime_error("drawing stopped");
      },
      std::runtime_error);
  EXPECT_EQ(watcher.calls, 2);
  // Both writes stand although each batch ended with an exception: nothing is rolled back.
  EXPECT_EQ(screen.row_text(1, 1, 2), "ab");
}

}  // namespace
}  // namespace mv
