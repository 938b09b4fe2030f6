#include "platform/headless_host.h"

namespace mv {

HeadlessHost::HeadlessHost(DisplayKind display, uint8_t startup_mode) : display_(display) {
  // The host's start-up state: blank screen in 0x07, cursor home, the mode's default shape.
  screen_.set_mode(startup_mode, false);
  screen_.set_watcher(this);
}

void HeadlessHost::screen_changed(const TextScreen&) {
  if (!on_screen_changed || in_callback_) return;
  // Reset however the call ends: a test's call may throw (memory running out, say).
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{in_callback_};
  in_callback_ = true;
  on_screen_changed(*this);
}

void HeadlessHost::pause(int ms) {
  pauses_.push_back({ms, screen_});
}

int HeadlessHost::wait_key() {
  key_wait_screens_.push_back(screen_);
  if (break_flag_) return kNoKey;
  if (keys_.empty()) throw KeyScriptExhausted{};
  int key = keys_.front();
  keys_.pop_front();
  if (key == kScriptBreak) {
    break_flag_ = true;
    return kNoKey;
  }
  return key;
}

int HeadlessHost::wait_key_keeping_break() {
  key_wait_screens_.push_back(screen_);
  for (;;) {
    if (keys_.empty()) throw KeyScriptExhausted{};
    int key = keys_.front();
    keys_.pop_front();
    if (key != kScriptBreak) return key;
    break_flag_ = true;
  }
}

bool HeadlessHost::take_break() {
  bool was = break_flag_;
  break_flag_ = false;
  return was;
}

}  // namespace mv
