#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace mv {

// A key script entry that stands for the Ctrl-Break keystroke (Ctrl-C) arriving.
inline constexpr int kScriptBreak = -100;

// Thrown when the program waits for a key that the script does not have, so a test
// that forgot a key fails instead of hanging.
struct KeyScriptExhausted {};

// A host without a terminal: keys come from a script, the screen is the model itself,
// pauses are recorded instead of waited, port writes are recorded in order.
class HeadlessHost : public Host, private ScreenWatcher {
 public:
  explicit HeadlessHost(DisplayKind display = DisplayKind::kColour,
                        uint8_t startup_mode = kModeColourText);
  // The screen reports to this host: a copy would not be told of its screen's changes.
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // --- set-up by the test
  void add_keys(std::initializer_list<int> keys) { keys_.insert(keys_.end(), keys); }
  void add_key(int key) { keys_.push_back(key); }
  // Sets the break flag now, as a Ctrl-C arriving between two operations would.
  void press_break() { break_flag_ = true; }
  void set_own_path(std::string path) { own_path_ = std::move(path); }
  // Called after every change of the screen (for example to press Ctrl-Break when a
  // certain line appears); not again for changes the call itself makes.
  std::function<void(HeadlessHost&)> on_screen_changed;

  // --- what the run did
  struct Pause {
    int ms;
    TextScreen screen;  // the screen as it stood when the pause began
  };
  const std::vector<Pause>& pauses() const { return pauses_; }
  // The screen as it stood at each key wait.
  const std::vector<TextScreen>& key_wait_screens() const { return key_wait_screens_; }
  const std::vector<std::pair<uint16_t, uint8_t>>& port_writes() const { return port_writes_; }
  std::size_t keys_left() const { return keys_.size(); }
  int handlers_installed() const { return handlers_installed_; }

  // --- Host
  void install_handlers() override { ++handlers_installed_; }
  DisplayKind display_kind() const override { return display_; }
  void pause(int ms) override;
  int wait_key() override;
  int wait_key_keeping_break() override;
  void drain_keys() override { keys_.clear(); }
  bool break_pending() const override { return break_flag_; }
  bool take_break() override;
  void write_port(uint16_t port, uint8_t value) override { port_writes_.emplace_back(port, value); }
  std::string own_path() const override { return own_path_; }

 private:
  void screen_changed(const TextScreen& screen) override;

  DisplayKind display_;
  std::deque<int> keys_;
  bool break_flag_ = false;
  bool in_callback_ = false;
  std::string own_path_;
  std::vector<Pause> pauses_;
  std::vector<TextScreen> key_wait_screens_;
  std::vector<std::pair<uint16_t, uint8_t>> port_writes_;
  int handlers_installed_ = 0;
};

}  // namespace mv
