#pragma once

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_presenter.h"

namespace mv::terminal {

// What the terminal's terminfo entry says, as far as the installer asks.
struct TerminfoFacts {
  int colours = -1;
  bool is_hard_copy = false;
  bool cursor_addressing = false;
  std::string hide_cursor;
  std::string show_cursor;
  std::string cursor_style_format;  // Ss, empty when absent
  int width = -1;                   // cols and lines: the size when the kernel does not know it
  int height = -1;
};

// Loads the entry of $TERM for standard output, once. `error` is terminfo's: -1 when no
// database was found, 0 when the type is unknown.
bool LoadTerminfo(int* error);
// The facts of the loaded entry (all unknown when none is loaded).
TerminfoFacts ReadTerminfo();
// What the presenter may use on this terminal, from its entry, $TERM and the locale.
TerminalCapabilities CapabilitiesOfTerminal();

}  // namespace mv::terminal

namespace mv {
// The key sequences of the loaded terminal type (key_up, key_f1, ...).
std::vector<KeySequence> TerminfoKeySequences();
}  // namespace mv
