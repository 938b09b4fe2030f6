#include "platform/key_decoder.h"

// term.h defines a macro for every capability name (lines, columns, ...): it comes last and
// only here.
#include <term.h>

namespace mv {

namespace {

struct KeyCapability {
  const char* name;
  int key;
};

// Standard capabilities, then the extended ones that ncurses entries give for the
// Ctrl-modified keys.
constexpr KeyCapability kKeyCapabilities[] = {
    {"kcuu1", 328}, {"kcud1", 336}, {"kcub1", 331}, {"kcuf1", 333}, {"khome", 327}, {"kend", 335},
    {"kpp", 329},   {"knp", 337},   {"kich1", 338}, {"kdch1", 339}, {"kf1", 315},   {"kf2", 316},
    {"kf3", 317},   {"kf4", 318},   {"kf5", 319},   {"kf6", 320},   {"kf7", 321},   {"kf8", 322},
    {"kf9", 323},   {"kf10", 324},  {"kf11", 389},  {"kf12", 390},  {"kcbt", 271},  {"kPRV5", 388},
    {"kNXT5", 374}, {"kHOM5", 375}, {"kEND5", 373}, {"kLFT5", 371}, {"kRIT5", 372}, {"kUP5", 397},
    {"kDN5", 401},  {"kIC5", 402},  {"kDC5", 403},
};

}  // namespace

std::vector<KeySequence> TerminfoKeySequences() {
  std::vector<KeySequence> sequences;
  if (cur_term == nullptr) return sequences;
  for (const KeyCapability& capability : kKeyCapabilities) {
    const char* value = tigetstr(const_cast<char*>(capability.name));
    // Absent: nullptr; not a string capability or cancelled: (char*)-1.
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') continue;
    sequences.emplace_back(value, capability.key);
  }
  return sequences;
}

}  // namespace mv
