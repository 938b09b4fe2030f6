#include "platform/key_codes.h"
#include "platform/terminal/key_decoder.h"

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
    {"kcuu1", key::kUp},       {"kcud1", key::kDown},      {"kcub1", key::kLeft},
    {"kcuf1", key::kRight},    {"khome", key::kHome},      {"kend", key::kEnd},
    {"kpp", key::kPgUp},       {"knp", key::kPgDn},        {"kich1", key::kIns},
    {"kdch1", key::kDel},      {"kf1", key::kF1},          {"kf2", key::kF2},
    {"kf3", key::kF3},         {"kf4", key::kF4},          {"kf5", key::kF5},
    {"kf6", key::kF6},         {"kf7", key::kF7},          {"kf8", key::kF8},
    {"kf9", key::kF9},         {"kf10", key::kF10},        {"kf11", key::kF11},
    {"kf12", key::kF12},       {"kcbt", key::kShiftTab},   {"kPRV5", key::kCtrlPgUp},
    {"kNXT5", key::kCtrlPgDn}, {"kHOM5", key::kCtrlHome},  {"kEND5", key::kCtrlEnd},
    {"kLFT5", key::kCtrlLeft}, {"kRIT5", key::kCtrlRight}, {"kUP5", key::kCtrlUp},
    {"kDN5", key::kCtrlDown},  {"kIC5", key::kCtrlIns},    {"kDC5", key::kCtrlDel},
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
