#pragma once

#include <cstdint>
#include <string>

#include "platform/text_screen.h"

namespace mv {

enum class DisplayKind { kColour, kMonochrome };

// A wait_key() that was ended by a Ctrl-Break instead of a key returns this.
inline constexpr int kNoKey = -1;

// The small DOS-like machine the installer runs on: a text screen, a keyboard that
// gives DOS key codes, a Ctrl-Break flag, I/O ports and the program's own path.
// The terminal host and the headless host of the tests both provide it.
class Host {
 public:
  virtual ~Host() = default;

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

  // Installs the process's signal handling, before the console starts: Ctrl-C sets the
  // break flag and breaks off a blocking system call (which then fails with the user
  // break, 255); a signal that ends the process puts the terminal back first; a write over
  // the file size limit or into a pipe nobody reads fails instead of ending the process.
  // Device errors need no handler: file operations return them as error numbers. The
  // base does nothing.
  virtual void install_handlers() {}

  // The kind of display attached, as the adapter reports it.
  virtual DisplayKind display_kind() const = 0;

  // Sets a video mode: the screen is cleared to blanks in attribute 0x07, the cursor
  // goes to the top left corner and takes the mode's default shape; 0x07 shows in the
  // terminal's own colours until the next window is drawn.
  virtual void set_video_mode(uint8_t mode, bool more_rows);

  // What is drawn on the screen reaches the display on its own: the screen tells its host
  // of every change (see ScreenWatcher), and the host sends it out (at most every 50 ms).
  // This sends everything drawn so far to the display now.
  virtual void flush() {}
  // Flushes, then waits `ms` milliseconds.
  virtual void pause(int ms) = 0;

  // Blocks until a key arrives and returns its DOS key code (an ordinary key is its
  // character code, an extended key 256 + scan code). Returns kNoKey when a Ctrl-Break
  // arrived instead; the break flag is then set.
  virtual int wait_key() = 0;
  // Blocks until a key arrives, as wait_key(), but a Ctrl-Break does not end the wait: it
  // stays pending in the break flag, for the console to act on at its next text write or
  // key read. The toolkit's modal windows (list browser, prompt box) read their keys so.
  virtual int wait_key_keeping_break() = 0;
  // Empties the keyboard buffer.
  virtual void drain_keys() = 0;
  // The Ctrl-Break flag, set asynchronously by the break keystroke.
  virtual bool break_pending() const = 0;
  // Tests and clears the Ctrl-Break flag.
  virtual bool take_break() = 0;

  // A byte write to an I/O port.
  virtual void write_port(uint16_t port, uint8_t value) = 0;

  // The full path of the running program, empty when it cannot be told.
  virtual std::string own_path() const = 0;

 protected:
  // The screen as a mode set leaves it: blank in 0x07, shown in the terminal's own colours.
  Host() { screen_.set_own_colours(true); }

  TextScreen screen_;
};

}  // namespace mv
