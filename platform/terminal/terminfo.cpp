/*
 * Turns the terminfo entry for a terminal into what the rest of the program needs: a set of
 * capabilities for drawing and a list of key sequences. LoadTerminfo fills the curses library's
 * global cur_term, which the readers below depend on, so it has to succeed before them; without it
 * they return default facts or an empty list. Raw facts are read first, then CapabilitiesFrom
 * weighs them against the terminal type, the character set and the colour preference. Key
 * sequences skip that step and come straight from the entry.
 */
#include "platform/terminal/terminfo.h"

#include <langinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/key_codes.h"
#include "platform/terminal/terminal_glyphs.h"

// <term.h> defines a macro for every capability name (lines, columns, tab, ...): it comes last
// and only here.
#include <term.h>

namespace mv::terminal {

namespace {

// Both failure results of tigetstr become an empty string, so callers need only test empty().
std::string StringCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  // Drop padding ("$<5>"): a terminal emulator needs none.
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
    // The loop's own ++p then steps past the '>', so "\x1b[H$<5>" becomes "\x1b[H". A "$<" with no
    // closing '>' is kept as ordinary text.
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

// The result is copied at once because tiparm returns a buffer of its own that the next call
// overwrites. With "\x1b[%p1%d q" and 2 this gives "\x1b[2 q".
std::string Format(const std::string& format, int parameter) {
  const char* text = tiparm(format.c_str(), parameter);
  return text == nullptr ? std::string() : std::string(text);
}

bool HasPrefix(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    // substr stops at the end of a shorter text, so "xte" is compared whole and does not match
    // "xterm".
    if (text.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// Terminal types that understand DECSCUSR though their terminfo entry may not say so.
bool IsXtermLike(std::string_view term) {
  return HasPrefix(term, {"xterm", "tmux", "rxvt-unicode", "alacritty", "foot", "kitty", "wezterm",
                          "vte", "gnome", "konsole"});
}

// Terminal types known to draw a frame between DECSET 2026 and DECRST 2026 at once, though
// their terminfo entry may not say so. Kept to the emulators that have done so from their
// first releases that set these types; any other type gets synchronized updates only from
// its entry's Sync.
bool HasSynchronizedUpdate(std::string_view term) {
  return HasPrefix(term, {"foot", "xterm-kitty", "wezterm", "contour"});
}

constexpr char kBeginUpdate[] = "\x1b[?2026h";
constexpr char kEndUpdate[] = "\x1b[?2026l";

// The scroll region and the multi-line scrolls are used only in their ECMA-48 / DEC forms, so
// that a region is reset by CSI r whatever the terminal's height.
constexpr char kStandardScrollRegion[] = "\x1b[%i%p1%d;%p2%dr";
constexpr char kStandardIndexLines[] = "\x1b[%p1%dS";
constexpr char kStandardReverseIndexLines[] = "\x1b[%p1%dT";
// Erasing characters, likewise in its ECMA-48 form only.
constexpr char kStandardEraseChars[] = "\x1b[%p1%dX";

TerminfoFacts FactsOfLoadedEntry() {
  TerminfoFacts facts;
  if (cur_term == nullptr) return facts;
  // A missing number comes back negative, so an entry without colours falls below every colour
  // threshold in CapabilitiesFrom.
  facts.colours = tigetnum(const_cast<char*>("colors"));
  // tigetflag gives -1 for a name that is not a boolean capability, so only a positive result
  // counts as set.
  facts.is_hard_copy = tigetflag(const_cast<char*>("hc")) > 0;
  facts.cursor_addressing = !StringCapability("cup").empty();
  facts.hide_cursor = StringCapability("civis");
  facts.show_cursor = StringCapability("cnorm");
  facts.cursor_style_format = StringCapability("Ss");
  facts.width = tigetnum(const_cast<char*>("cols"));
  facts.height = tigetnum(const_cast<char*>("lines"));
  facts.scroll_region_format = StringCapability("csr");
  facts.index = StringCapability("ind");
  facts.reverse_index = StringCapability("ri");
  facts.index_lines_format = StringCapability("indn");
  facts.reverse_index_lines_format = StringCapability("rin");
  facts.erase_chars_format = StringCapability("ech");
  facts.back_colour_erase = tigetflag(const_cast<char*>("bce")) > 0;
  facts.acs_pairs = StringCapability("acsc");
  facts.enter_acs = StringCapability("smacs");
  facts.exit_acs = StringCapability("rmacs");
  facts.enable_acs = StringCapability("enacs");
  const std::string sync = StringCapability("Sync");
  if (!sync.empty()) {
    // Sync takes one parameter: 1 begins a synchronized update and 2 ends it.
    facts.begin_update = Format(sync, 1);
    facts.end_update = Format(sync, 2);
  }
  return facts;
}

}  // namespace

// Does nothing when an entry is already loaded, and then leaves `error` unwritten. `error` must
// not be null: setupterm would print a message and exit the process on failure instead of
// returning.
bool LoadTerminfo(int* error) {
  if (cur_term != nullptr) return true;
  return setupterm(nullptr, STDOUT_FILENO, error) == 0;
}

TerminfoFacts ReadTerminfo() {
  return FactsOfLoadedEntry();
}

// Reads another type's entry without disturbing the loaded one: setupterm replaces cur_term, so
// the old pointer is put back on both paths.
std::optional<TerminfoFacts> ReadTerminfoOf(const char* term) {
  TERMINAL* loaded = cur_term;
  int error = 0;
  if (setupterm(const_cast<char*>(term), STDOUT_FILENO, &error) != 0) {
    set_curterm(loaded);
    return std::nullopt;
  }
  // The facts are taken while the other entry is still current; StringCapability has copied the
  // strings, so they outlive del_curterm below.
  TerminfoFacts facts = FactsOfLoadedEntry();
  TERMINAL* other = set_curterm(loaded);
  if (other != nullptr && other != loaded) del_curterm(other);
  return facts;
}

TerminalCapabilities CapabilitiesFrom(const TerminfoFacts& facts, std::string_view term, bool utf8,
                                      bool no_colour) {
  TerminalCapabilities caps;
  caps.utf8 = utf8;
  // The colour preference overrides the entry. Otherwise 256 colours give kSixteen, 8 to 15 give
  // kEight, and fewer or an unknown number give kMonochrome.
  if (no_colour) {
    caps.colours = TerminalColours::kMonochrome;
  } else if (facts.colours >= 16) {
    caps.colours = TerminalColours::kSixteen;
  } else if (facts.colours >= 8) {
    caps.colours = TerminalColours::kEight;
  } else {
    caps.colours = TerminalColours::kMonochrome;
  }
  caps.hide_cursor = facts.hide_cursor;
  caps.show_cursor = facts.show_cursor;
  // A terminal that can hide the cursor must also be able to show it again, so the DEC sequence
  // stands in for a missing one.
  if (caps.show_cursor.empty() && !caps.hide_cursor.empty()) caps.show_cursor = "\x1b[?25h";
  std::string format = facts.cursor_style_format;
  if (format.empty() && IsXtermLike(term)) format = "\x1b[%p1%d q";
  if (!format.empty()) {
    // DECSCUSR parameters: 0 is the terminal's default, 2 a steady block, 4 a steady underline.
    caps.default_cursor_style = Format(format, 0);
    caps.block_cursor_style = Format(format, 2);
    caps.underline_cursor_style = Format(format, 4);
  }

  // The format text must match exactly; an equivalent region written differently is refused.
  // Everything in the block below depends on the region, so index and reverse_index then stay
  // unset too.
  caps.scroll_region = facts.scroll_region_format == kStandardScrollRegion;
  if (caps.scroll_region) {
    caps.index = facts.index;
    caps.reverse_index = facts.reverse_index;
    caps.index_lines = facts.index_lines_format == kStandardIndexLines;
    caps.reverse_index_lines = facts.reverse_index_lines_format == kStandardReverseIndexLines;
  }
  caps.erase_cells = facts.erase_chars_format == kStandardEraseChars;
  // Whether erased cells take the background colour matters only if erasing is used at all.
  caps.back_colour_erase = caps.erase_cells && facts.back_colour_erase;

  // The alternate character set is needed only without UTF-8, and only if it can be both entered
  // and left; enable_acs may still be empty.
  if (!utf8 && !facts.enter_acs.empty() && !facts.exit_acs.empty()) {
    caps.acs_pairs = facts.acs_pairs;
    caps.enter_acs = facts.enter_acs;
    caps.exit_acs = facts.exit_acs;
    caps.enable_acs = facts.enable_acs;
  }

  // Half a pair counts as none, since an update that is begun must also be ended. The entry's own
  // pair wins over the list of known types.
  if (!facts.begin_update.empty() && !facts.end_update.empty()) {
    caps.begin_update = facts.begin_update;
    caps.end_update = facts.end_update;
  } else if (HasSynchronizedUpdate(term)) {
    caps.begin_update = kBeginUpdate;
    caps.end_update = kEndUpdate;
  }
  return caps;
}

TerminalCapabilities CapabilitiesOfTerminal() {
  // nl_langinfo reports the locale set by setlocale, so that call must come earlier; in the
  // default "C" locale this is not UTF-8.
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  const char* no_colour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // An empty NO_COLOR counts as unset, while any other value, even "0", turns colours off. An
  // unset TERM becomes "", which matches none of the known prefixes.
  TerminalCapabilities caps = CapabilitiesFrom(ReadTerminfo(), term == nullptr ? "" : term, utf8,
                                               no_colour != nullptr && *no_colour != '\0');
  if (!utf8) caps.locale_glyphs = LocaleGlyphs();
  return caps;
}

}  // namespace mv::terminal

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

// Keys the entry lacks are left out, and the rest keep the table's order. Two keys that share a
// sequence both appear.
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
