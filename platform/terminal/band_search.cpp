#include "platform/terminal/band_search.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace mv {

namespace {

// The distances with the most votes that are weighed exactly.
constexpr int kCandidates = 3;

// A band as weighed: its rows, what its moved rows save less the shift's own bytes, and what
// it would save at most (as if the rows scrolled in cost nothing).
struct Band {
  RowShift shift;
  int moved = 0;
  int bound = 0;
  int first_fresh = 0;
  int last_fresh = 0;
  int order = 0;  // by distance, top, bottom
};

int Sum(const int* prefix, int first, int last) {
  return prefix[last] - prefix[first - 1];
}

// Up to kCandidates distances (up positive), most votes first, of two alike the shorter; 0
// ends the list.
std::array<int, kCandidates> Candidates(const BandRows& rows) {
  int votes[2 * kScreenRows + 1] = {};
  for (int row = 1; row <= kScreenRows; ++row) {
    if (rows.want[row] == rows.have[row]) continue;
    for (int from = 1; from <= kScreenRows; ++from) {
      if (from != row && rows.have[from] == rows.want[row]) ++votes[from - row + kScreenRows];
    }
  }
  std::array<int, kCandidates> candidates{};
  for (int& candidate : candidates) {
    int best = 0;
    for (int i = 0; i <= 2 * kScreenRows; ++i) {
      const int lines = i - kScreenRows;
      if (votes[i] == 0 || (lines > 0 && !rows.can_up) || (lines < 0 && !rows.can_down)) continue;
      if (best == 0 || votes[i] > votes[best + kScreenRows] ||
          (votes[i] == votes[best + kScreenRows] && std::abs(lines) < std::abs(best))) {
        best = lines;
      }
    }
    if (best == 0) break;
    candidate = best;
    votes[best + kScreenRows] = 0;
  }
  return candidates;
}

}  // namespace

std::optional<RowShift> FindBandShift(const BandRows& rows, const BandCosts& costs) {
  if (!rows.can_up && !rows.can_down) return std::nullopt;
  int changed = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (rows.want[row] != rows.have[row]) ++changed;
  }
  if (changed < 2) return std::nullopt;

  const std::array<int, kCandidates> candidates = Candidates(rows);
  if (candidates[0] == 0) return std::nullopt;

  // The cost of a row as one scrolled in blank, worked out where a band needs it.
  int fresh[kScreenRows + 1];
  std::fill(std::begin(fresh), std::end(fresh), -1);
  auto fresh_gain = [&](int first, int last) {
    int gain = 0;
    for (int row = first; row <= last; ++row) {
      if (fresh[row] < 0) fresh[row] = costs.fresh(row);
      gain += rows.plain[row] - fresh[row];
    }
    return gain;
  };
  int plain_sum[kScreenRows + 1] = {};
  for (int row = 1; row <= kScreenRows; ++row) plain_sum[row] = plain_sum[row - 1] + rows.plain[row];

  Band bands[kCandidates * kScreenRows];
  int band_count = 0;
  for (int c = 0; c < kCandidates && candidates[c] != 0; ++c) {
    const int lines = candidates[c];
    const int span = lines > 0 ? lines : -lines;
    // What sending `row` saves when the terminal moved row + lines to it, as prefix sums. For
    // the candidates after the first, a row that differs in more cells from the one moved
    // there than from the one shown is taken to lose a byte per extra cell, without being
    // weighed exactly.
    int moved_sum[kScreenRows + 1] = {};
    for (int row = 1; row <= kScreenRows; ++row) {
      const int from = row + lines;
      int gain = 0;
      if (from >= 1 && from <= kScreenRows && rows.want[row] == rows.have[from] &&
          costs.same(row, from)) {
        gain = rows.plain[row];
      } else if (from >= 1 && from <= kScreenRows) {
        const int moved_cells = c > 0 ? costs.differing(row, from) : 0;
        const int plain_cells = c > 0 ? costs.differing(row, row) : 0;
        gain = c > 0 && moved_cells >= plain_cells ? plain_cells - moved_cells
                                                   : rows.plain[row] - costs.moved(row, from);
      }
      moved_sum[row] = moved_sum[row - 1] + gain;
    }
    for (int end = 1; end <= kScreenRows; ++end) {
      // Going up, `end` is the band's bottom; going down, its top.
      Band band;
      bool found = false;
      if (lines > 0) {
        const int bottom = end;
        if (bottom - span < 1) continue;
        for (int top = 1; top <= bottom - span; ++top) {
          const RowShift shift{top, bottom, lines};
          const int moved = Sum(moved_sum, top, bottom - span) - costs.overhead(shift);
          if (!found || moved > band.moved) {
            band.shift = shift;
            band.moved = moved;
            found = true;
          }
        }
        band.first_fresh = bottom - span + 1;
        band.last_fresh = bottom;
      } else {
        const int top = end;
        if (top + span > kScreenRows) continue;
        for (int bottom = top + span; bottom <= kScreenRows; ++bottom) {
          const RowShift shift{top, bottom, lines};
          const int moved = Sum(moved_sum, top + span, bottom) - costs.overhead(shift);
          if (!found || moved > band.moved) {
            band.shift = shift;
            band.moved = moved;
            found = true;
          }
        }
        band.first_fresh = top;
        band.last_fresh = top + span - 1;
      }
      band.bound = band.moved + Sum(plain_sum, band.first_fresh, band.last_fresh);
      band.order = (c * (kScreenRows + 1) + band.shift.top) * (kScreenRows + 1) + band.shift.bottom;
      if (band.bound > 0) bands[band_count++] = band;
    }
  }

  std::optional<RowShift> best;
  int best_gain = 0;
  int best_order = 0;
  for (;;) {
    int next = -1;
    for (int i = 0; i < band_count; ++i) {
      if (next < 0 || bands[i].bound > bands[next].bound) next = i;
    }
    if (next < 0 || bands[next].bound < best_gain || bands[next].bound <= 0) break;
    Band& band = bands[next];
    const int gain = band.moved + fresh_gain(band.first_fresh, band.last_fresh);
    if (gain > 0 && (gain > best_gain || (gain == best_gain && band.order < best_order))) {
      best = band.shift;
      best_gain = gain;
      best_order = band.order;
    }
    band.bound = 0;  // weighed
  }
  return best;
}

}  // namespace mv
