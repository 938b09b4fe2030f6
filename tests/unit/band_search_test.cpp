// The band search on screens of numbered rows: which band of rows a scroll region should move,
// given what each row costs sent as it is, moved, or scrolled in blank.

#include "platform/terminal/band_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace mv {
namespace {

// Rows are numbers: a row as wanted that has the number of an old row is that row's content.
// Sending a row costs 10 bytes, a blank one (number 0) 2; a row the terminal already shows
// costs nothing.
struct NumberedRows final : BandCosts {
  std::array<int, kScreenRows + 1> want{};
  std::array<int, kScreenRows + 1> have{};
  int shift_bytes = 8;

  NumberedRows() {
    for (int row = 1; row <= kScreenRows; ++row) want[row] = have[row] = row;
  }
  int send(int row) const { return want[row] == 0 ? 2 : 10; }
  int moved(int row, int from) const override { return want[row] == have[from] ? 0 : send(row); }
  int fresh(int row) const override { return send(row); }
  int overhead(const RowShift&) const override { return shift_bytes; }
  bool same(int row, int from) const override { return want[row] == have[from]; }
  int differing(int row, int from) const override { return same(row, from) ? 0 : kScreenColumns; }

  BandRows rows(bool can_up = true, bool can_down = true) const {
    BandRows r;
    for (int row = 1; row <= kScreenRows; ++row) {
      r.want[row] = static_cast<uint64_t>(want[row]) * 0x9E3779B97F4A7C15ull + 1;
      r.have[row] = static_cast<uint64_t>(have[row]) * 0x9E3779B97F4A7C15ull + 1;
      r.plain[row] = want[row] == have[row] ? 0 : send(row);
    }
    r.can_up = can_up;
    r.can_down = can_down;
    return r;
  }
};

// Rows first..last take the content of the old rows `lines` further down (up when negative);
// the rows left over get new numbers from 100 on.
void Move(NumberedRows& s, int first, int last, int lines) {
  NumberedRows before = s;
  for (int row = first; row <= last; ++row) {
    const int from = row + lines;
    s.want[row] = from >= first && from <= last ? before.want[from] : 100 + row;
  }
}

TEST(BandSearch, FindsTheBandWorthMoving) {
  struct Case {
    const char* name;
    std::function<void(NumberedRows&)> change;
    bool can_up;
    bool can_down;
    std::optional<RowShift> band;
  };
  const Case cases[] = {
      {"nothing changed", [](NumberedRows&) {}, true, true, std::nullopt},
      {"one row changed", [](NumberedRows& s) { s.want[7] = 100; }, true, true, std::nullopt},
      {"rows 3 to 20 up one line", [](NumberedRows& s) { Move(s, 3, 20, 1); }, true, true,
       RowShift{3, 20, 1}},
      {"rows 5 to 15 down two lines", [](NumberedRows& s) { Move(s, 5, 15, -2); }, true, true,
       RowShift{5, 15, -2}},
      {"the whole screen up three lines, blank rows in",
       [](NumberedRows& s) {
         Move(s, 1, 25, 3);
         for (int row = 23; row <= 25; ++row) s.want[row] = 0;
       },
       true, true, RowShift{1, 25, 3}},
      {"up, on a terminal that moves rows only down",
       [](NumberedRows& s) { Move(s, 3, 20, 1); }, false, true, std::nullopt},
      {"down, on a terminal that moves rows only up",
       [](NumberedRows& s) { Move(s, 5, 15, -2); }, true, false, std::nullopt},
      {"two bands: the one that saves more",
       [](NumberedRows& s) {
         Move(s, 2, 6, 1);
         Move(s, 10, 20, -1);
       },
       true, true, RowShift{10, 20, -1}},
      // Half the rows come free moving either way, and the two save alike: the distance
      // with as many votes that is weighed first (down) is taken.
      {"rows swapped in pairs",
       [](NumberedRows& s) {
         for (int row = 1; row < kScreenRows; row += 2) std::swap(s.want[row], s.want[row + 1]);
       },
       true, true, RowShift{1, 24, -1}},
      {"rows swapped in pairs, on a terminal that moves rows only up",
       [](NumberedRows& s) {
         for (int row = 1; row < kScreenRows; row += 2) std::swap(s.want[row], s.want[row + 1]);
       },
       true, false, RowShift{1, 24, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NumberedRows s;
    c.change(s);
    EXPECT_EQ(FindBandShift(s.rows(c.can_up, c.can_down), s), c.band);
  }
}

TEST(BandSearch, MovesNothingWhenTheShiftCostsMoreThanItSaves) {
  NumberedRows s;
  Move(s, 3, 6, 1);  // three rows moved save 30 bytes
  s.shift_bytes = 29;
  EXPECT_EQ(FindBandShift(s.rows(), s), (RowShift{3, 6, 1}));
  s.shift_bytes = 30;
  EXPECT_EQ(FindBandShift(s.rows(), s), std::nullopt);
}

// A hash that agrees is not taken for the content: a row whose cells differ from the old row
// of the same hash is not moved in as it were that row.
TEST(BandSearch, RowsOfOneHashButOtherCellsAreNotMovedIn) {
  struct Colliding final : BandCosts {
    const NumberedRows& rows;
    explicit Colliding(const NumberedRows& r) : rows(r) {}
    int moved(int row, int) const override { return rows.send(row); }
    int fresh(int row) const override { return rows.send(row); }
    int overhead(const RowShift&) const override { return rows.shift_bytes; }
    bool same(int, int) const override { return false; }
    int differing(int, int) const override { return kScreenColumns; }
  };
  NumberedRows s;
  Move(s, 3, 20, 1);
  EXPECT_EQ(FindBandShift(s.rows(), Colliding(s)), std::nullopt);
}

}  // namespace
}  // namespace mv
