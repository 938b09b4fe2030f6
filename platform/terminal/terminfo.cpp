#include "platform/terminal/terminfo.h"

#include <langinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/key_codes.h"

// <term.h> defines a macro for every capability name (lines, columns, tab, ...): it comes last
// and only here.
#include <term.h>

namespace mv::terminal {

namespace {

std::string StringCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  // Drop padding ("$<5>"): a terminal emulator needs none.
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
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

std::string FormatCursorStyle(const std::string& format, int style) {
  const char* text = tiparm(format.c_str(), style);
  return text == nullptr ? std::string() : std::string(text);
}

// Terminal types that understand DECSCUSR though their terminfo entry may not say so.
bool IsXtermLike(const char* term) {
  if (term == nullptr) return false;
  for (const char* prefix : {"xterm", "tmux", "rxvt-unicode", "alacritty", "foot", "kitty",
                             "wezterm", "vte", "gnome", "konsole"}) {
    if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

}  // namespace

bool LoadTerminfo(int* error) {
  if (cur_term != nullptr) return true;
  return setupterm(nullptr, STDOUT_FILENO, error) == 0;
}

TerminfoFacts ReadTerminfo() {
  TerminfoFacts facts;
  if (cur_term == nullptr) return facts;
  facts.colours = tigetnum(const_cast<char*>("colors"));
  facts.is_hard_copy = tigetflag(const_cast<char*>("hc")) > 0;
  facts.cursor_addressing = !StringCapability("cup").empty();
  facts.hide_cursor = StringCapability("civis");
  facts.show_cursor = StringCapability("cnorm");
  facts.cursor_style_format = StringCapability("Ss");
  facts.width = tigetnum(const_cast<char*>("cols"));
  facts.height = tigetnum(const_cast<char*>("lines"));
  return facts;
}

TerminalCapabilities CapabilitiesOfTerminal() {
  const TerminfoFacts facts = ReadTerminfo();
  TerminalCapabilities caps;
  const char* codeset = nl_langinfo(CODESET);
  caps.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') {
    caps.colours = TerminalColours::Monochrome;
  } else if (facts.colours >= 16) {
    caps.colours = TerminalColours::Sixteen;
  } else if (facts.colours >= 8) {
    caps.colours = TerminalColours::Eight;
  } else {
    caps.colours = TerminalColours::Monochrome;
  }
  caps.hide_cursor = facts.hide_cursor;
  caps.show_cursor = facts.show_cursor;
  if (caps.show_cursor.empty() && !caps.hide_cursor.empty()) caps.show_cursor = "\x1b[?25h";
  std::string format = facts.cursor_style_format;
  if (format.empty() && IsXtermLike(std::getenv("TERM"))) format = "\x1b[%p1%d q";
  if (!format.empty()) {
    caps.default_cursor_style = FormatCursorStyle(format, 0);
    caps.block_cursor_style = FormatCursorStyle(format, 2);
    caps.underline_cursor_style = FormatCursorStyle(format, 4);
  }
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
