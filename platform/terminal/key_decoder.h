#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mv {

// A terminal key sequence and the DOS key code it stands for.
using KeySequence = std::pair<std::string, int>;

// Turns the bytes a terminal sends into DOS key codes: an ordinary key is its character
// code (Enter 13, Esc 27, Tab 9, Backspace 8), an extended key 256 + its scan code.
// UTF-8 characters become their code page 437 byte where one exists.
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
  // or the start of one): wait a short time for more, then call expire().
  bool waiting() const;
  // The wait is over: held bytes are taken as they stand (a lone Esc becomes 27).
  void expire();
  // Drops everything held and decoded.
  void clear();

 private:
  void decode(bool final);
  std::vector<KeySequence> sequences_;
  std::string pending_;
  std::deque<int> keys_;
};

}  // namespace mv
