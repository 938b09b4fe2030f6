#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/host.h"

namespace mv {

// The real host: the screen array shown on the terminal the program runs in (sent by an
// output thread of its own, see TerminalOutput), keys read from it, signals handled (by the
// main thread, see TerminalState), serial ports through the kernel's modem-control interface.
class TerminalHost : public Host {
 public:
  // Why this terminal cannot be used (not a terminal, unknown type, smaller than 80 x 25),
  // or nothing when it can. Loads the terminal's terminfo entry.
  static std::optional<std::string> Refusal();

  // Takes the terminal: line settings for single keys, autowrap off, screen cleared.
  TerminalHost();
  // Gives the terminal back (as finish()).
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Sends the final screen, ends the output thread and gives the terminal back: line
  // settings, cursor visibility and shape, colours and autowrap as they were; the screen
  // stays standing and the cursor stays where the screen's cursor is.
  void finish();

  void install_handlers() override;
  DisplayKind display_kind() const override;
  void set_video_mode(uint8_t mode, bool more_rows) override;
  void flush() override;
  void pause(int ms) override;
  int wait_key() override;
  int wait_key_keeping_break() override;
  void drain_keys() override;
  bool break_pending() const override;
  bool take_break() override;
  void write_port(uint16_t port, uint8_t value) override;
  std::string own_path() const override;

 private:
  // Waits for the next key; with `break_ends_wait`, a pending Ctrl-Break ends the wait.
  int next_key(bool break_ends_wait);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mv
