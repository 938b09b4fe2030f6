#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/text_screen.h"

namespace mv {

// A band of whole rows whose content moved: rows top to bottom (1-based, inclusive), shifted
// up by `lines` (down when negative).
struct RowShift {
  int top = 0;
  int bottom = 0;
  int lines = 0;
  friend bool operator==(const RowShift&, const RowShift&) = default;
};

// What the band search knows of the screen: a hash of every row as wanted and as the terminal
// shows it, the bytes each row costs in a frame without a shift, and the ways the terminal can
// move rows. Arrays are by row, from 1 (index 0 unused).
struct BandRows {
  std::array<uint64_t, kScreenRows + 1> want{};
  std::array<uint64_t, kScreenRows + 1> have{};
  std::array<int, kScreenRows + 1> plain{};
  bool can_up = false;    // rows can move up (index)
  bool can_down = false;  // rows can move down (reverse index)
};

// The bytes the search weighs, as the caller counts them.
class BandCosts {
 public:
  virtual ~BandCosts() = default;
  // Bytes for row `row` when the terminal shows the old content of row `from` there.
  virtual int moved(int row, int from) const = 0;
  // Bytes for row `row` on a blank row (one the shift scrolled in).
  virtual int fresh(int row) const = 0;
  // Bytes of the shift itself: the region, the lines moved, the region's reset.
  virtual int overhead(const RowShift& shift) const = 0;
  // Row `row` as wanted equals the old row `from` cell for cell (asked only when the hashes
  // agree).
  virtual bool same(int row, int from) const = 0;
  // How many cells of row `row` as wanted differ from the old row `from`.
  virtual int differing(int row, int from) const = 0;
};

// The band of rows worth moving by a scroll region, or nothing when no band saves bytes.
// Rows are compared whole, by their hashes: each changed row that the terminal shows elsewhere
// votes for that distance, and the few distances with the most votes are weighed. For each of
// them and each place of the rows scrolled in, the band's best other end is chosen by what its
// moved rows save; bands are then weighed exactly, the most promising first, until none can beat
// the best. Of bands that save alike, the first in the order distance, top, bottom is taken.
// Nothing when fewer than two rows changed. Depends on nothing but its arguments.
std::optional<RowShift> FindBandShift(const BandRows& rows, const BandCosts& costs);

}  // namespace mv
