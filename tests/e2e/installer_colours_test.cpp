// The terminal's own colours around a run of the built mvinstall, as the terminal emulator
// reports each cell: the screen before the first window and after the restore is in the
// terminal's default colours (attribute 0x07 as SGR 0), while windows stand their shadows are
// light grey on black.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "tests/e2e/distribution.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/terminal_checks.h"
#include "tests/support/package_bytes.h"

namespace mv::e2e {
namespace {

// Larger than the screen array, so that the terminal's cells outside it are seen too.
PtyOptions WideTerminal() {
  PtyOptions options;
  options.columns = 100;
  options.rows = 30;
  return options;
}

bool DefaultColours(const TermCell& c) {
  return c.fg.is_default() && c.bg.is_default() && !c.reverse && !c.bold;
}

// The cells of the terminal that are not in its default colours, as text for a failure.
std::string CellsNotInDefaultColours(const PtyTerminal& t, int columns, int rows) {
  std::string found;
  int count = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= columns; ++col) {
      const TermCell c = t.cell(col, row);
      if (DefaultColours(c)) continue;
      if (++count <= 5) {
        found += "\n  column " + std::to_string(col) + " row " + std::to_string(row) + ": " +
                 c.describe();
      }
    }
  }
  if (count > 5) found += "\n  ... " + std::to_string(count) + " cells in all";
  return found;
}

// How each way of ending leaves the terminal: in its own colours all over, or with the
// windows standing, not one cell of the screen array in the default colours and the shadow's
// cells light grey on black.
TEST(InstallerColours, ClosingScreenInTheTerminalsOwnColours) {
  const std::string package = test::PackageBytes({{"C:\\MV\\A.TXT", "a"}});
  struct Case {
    const char* name;
    bool package;
    bool info_text;
    std::function<bool(PtyTerminal&)> drive;  // takes the run to its end
    int status;
    std::string_view first_row;  // the screen's first row starts so (the closing line: the
                                 // whole closing screen); empty: the window stands
    bool own_colours;            // the whole terminal in its default colours
  };
  const Case cases[] = {
      {"the normal end", true, true,
       [](PtyTerminal& t) {
         if (!ReachInstallation(t) || !t.wait_for_text("Installatie voltooid!")) return false;
         t.send("x");
         return true;
       },
       0, test::kClosingLine, true},
      {"Nee", true, true,
       [](PtyTerminal& t) { return LeaveInfoBrowser(t) && AnswerPrompt(t, false); }, 0,
       test::kClosingLine, true},
      {"a failure before the first window (no information text)", true, false,
       [](PtyTerminal&) { return true; }, 2, "Er is wat mis gegaan tijdens de installatie...",
       true},
      {"a failure inside the installation window (no package)", false, true,
       [](PtyTerminal& t) { return ReachInstallation(t); }, 2, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Distribution dist(c.package ? &package : nullptr);
    if (!c.info_text) std::filesystem::remove(dist.dir() / "demoinf.txt");
    auto t = dist.start({}, WideTerminal());
    ASSERT_TRUE(c.drive(*t)) << t->describe();
    const std::optional<int> status = t->wait_exit();
    ASSERT_TRUE(status.has_value()) << t->describe();
    EXPECT_EQ(*status, c.status);
    ExpectTerminalGivenBack(*t);
    if (c.first_row == test::kClosingLine) {
      EXPECT_TRUE(ShowsClosingScreen(*t)) << t->describe();
    } else if (!c.first_row.empty()) {
      EXPECT_EQ(t->row_text(1).rfind(c.first_row, 0), 0u) << t->describe();
    }
    if (c.own_colours) {
      EXPECT_EQ(CellsNotInDefaultColours(*t, t->columns(), t->rows()), "") << t->describe();
      continue;
    }
    EXPECT_EQ(t->text_at(10, 5, 1), "┌") << "the window stands\n" << t->describe();
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_FALSE(DefaultColours(t->cell(col, row)))
            << "column " << col << " row " << row << "\n" << t->describe();
      }
    }
    // The installation window's shadow: two columns at its right, one row below it.
    for (const TermPosition shadow : {TermPosition{71, 6}, TermPosition{72, 21}, TermPosition{12, 21}}) {
      const TermCell cell = t->cell(shadow.col, shadow.row);
      EXPECT_TRUE(cell.fg.is_index(ansi::kWhite) && cell.bg.is_index(ansi::kBlack))
          << "shadow at column " << shadow.col << " row " << shadow.row << ": "
          << cell.describe();
    }
  }
}

}  // namespace
}  // namespace mv::e2e
