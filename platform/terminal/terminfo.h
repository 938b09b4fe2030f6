#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_capabilities.h"

namespace mv::terminal {

// What the terminal's terminfo entry says, as far as the installer asks. Strings are empty
// when the entry lacks them.
struct TerminfoFacts {
  int colours = -1;
  bool is_hard_copy = false;
  bool cursor_addressing = false;
  std::string hide_cursor;
  std::string show_cursor;
  std::string cursor_style_format;  // Ss
  int width = -1;                   // cols and lines: the size when the kernel does not know it
  int height = -1;
  std::string scroll_region_format;        // csr
  std::string index;                       // ind
  std::string reverse_index;               // ri
  std::string index_lines_format;          // indn
  std::string reverse_index_lines_format;  // rin
  std::string erase_chars_format;          // ech
  bool back_colour_erase = false;          // bce
  std::string acs_pairs;                   // acsc
  std::string enter_acs;                   // smacs
  std::string exit_acs;                    // rmacs
  std::string enable_acs;                  // enacs
  std::string begin_update;                // the extended Sync with 1 and with 2
  std::string end_update;
};

// Loads the entry of $TERM for standard output, once. `error` is terminfo's: -1 when no
// database was found, 0 when the type is unknown.
bool LoadTerminfo(int* error);
// The facts of the loaded entry (all unknown when none is loaded).
TerminfoFacts ReadTerminfo();
// The facts of another terminal type's entry, leaving the loaded one in place; nothing when
// the type is unknown.
std::optional<TerminfoFacts> ReadTerminfoOf(const char* term);

// What the presenter may use on a terminal of type `term` with these facts, in a locale whose
// character set is UTF-8 or not, with or without NO_COLOR. The locale's glyphs are left empty.
TerminalCapabilities CapabilitiesFrom(const TerminfoFacts& facts, std::string_view term, bool utf8,
                                      bool no_colour);
// What the presenter may use on this terminal, from its entry, $TERM, NO_COLOR and the locale.
TerminalCapabilities CapabilitiesOfTerminal();

}  // namespace mv::terminal

namespace mv {
// The key sequences of the loaded terminal type (key_up, key_f1, ...).
std::vector<KeySequence> TerminfoKeySequences();
}  // namespace mv
