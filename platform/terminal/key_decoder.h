#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv {

// A terminal key sequence and the DOS key code it stands for.
using KeySequence = std::pair<std::string, int>;

// Turns the bytes a terminal sends into DOS key codes: an ordinary key is its character
// code (Enter 13, Esc 27, Tab 9, Backspace 8), an extended key 256 + its scan code.
// UTF-8 characters become their code page 437 byte where one exists. Esc followed by a
// character (or by a key sequence) is Alt with that key; Esc Esc is two Esc keys. A
// sequence that means no key, is cut short or is unknown (CSI, SS3, and the OSC and DCS
// strings) is dropped, never read as Esc and more keys. It knows nothing of time: the
// caller says when a wait for more bytes is over (expire()).
class KeyDecoder {
 public:
  // `terminal_sequences` are the current terminal's own (from terminfo); they are tried
  // before the built-in xterm, rxvt, linux-console, screen and tmux forms.
  explicit KeyDecoder(std::vector<KeySequence> terminal_sequences = {});

  // Adds bytes read from the terminal.
  void feed(const char* bytes, std::size_t count);
  // The next complete key, if one is decoded.
  std::optional<int> next();
  // True while bytes are held that may still grow into a longer sequence (a lone Esc,
  // or the start of one), or a sequence is being skipped: wait a short time for more,
  // then call expire() if none came.
  bool waiting() const;
  // The wait is over with nothing more: held bytes are taken as they stand (a lone Esc
  // becomes 27, a sequence cut short is dropped).
  void expire();
  // Drops everything held and decoded.
  void clear();

 private:
  // What is being dropped as it arrives: the rest of a CSI too long to be a key, or a
  // control string (an OSC also ends at BEL).
  enum class Skipping { kNothing, kCsiRest, kString, kOsc };

  void decode(bool final);
  bool skip(std::string_view in, std::size_t& pos, bool final);
  std::vector<KeySequence> sequences_;
  std::string pending_;
  std::deque<int> keys_;
  Skipping skipping_ = Skipping::kNothing;
};

}  // namespace mv
