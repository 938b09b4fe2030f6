#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/host.h"

namespace mv {

// The terminal host could not be set up (no descriptor, no thread, no memory for it). The
// terminal is as it was; what() is one line for standard error.
class TerminalSetupError : public std::exception {
 public:
  explicit TerminalSetupError(const char* reason) : reason_(reason) {}
  const char* what() const noexcept override { return reason_; }

 private:
  const char* reason_;  // a fixed text: no memory is needed to report a lack of it
};

// The real host: the screen array shown on the terminal the program runs in (sent by an
// output thread of its own, see TerminalOutput), keys read from it, signals handled (by the
// main thread, see TerminalSignals), serial ports through the kernel's modem-control interface.
class TerminalHost : public Host {
 public:
  // Why this terminal cannot be used (not a terminal, unknown type, smaller than 80 x 25),
  // or nothing when it can. Loads the terminal's terminfo entry.
  static std::optional<std::string> Refusal();

  // Takes the terminal: line settings for single keys, autowrap off, screen cleared. Throws
  // TerminalSetupError (having given the terminal back) when it cannot be set up. Once it
  // stands, an output that ran out of memory ends the run at the next key wait or pause
  // (std::bad_alloc), its frames still sent.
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
  // The set-up, after the claim; the constructor undoes it when it fails.
  void take_terminal();
  void give_back_after_failed_set_up();
  // Throws std::bad_alloc, once, when the output ran out of memory.
  void end_if_output_failed();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mv
