#pragma once

#include <functional>

#include "toolkit/colour_scheme.h"
#include "toolkit/console.h"
#include "toolkit/screen_writer.h"

namespace mv {

// The toolkit's shared state: its colour scheme, its screen writer and its mode.
// In pop-up mode every window saves what it covers when it is drawn and puts it back,
// with the writing area and cursor shape of that moment, when it is removed; the toolkit
// keeps no registry of windows and never repaints the screen by itself.
class Toolkit {
 public:
  explicit Toolkit(Console& console) : console_(console), writer_(console) {}

  Console& console() { return console_; }
  ScreenWriter& screen_writer() { return writer_; }

  // Start-up of the console and the toolkit, in their fixed order: the console (text
  // mode, writing area, start-up text colour), the colour scheme, then the caller's own
  // steps that must see the display before the screen writer is bound to it, then the
  // screen writer. The toolkit is left in desktop mode.
  void start_up(const std::function<void()>& before_screen_writer = nullptr);

  // Detects the display and chooses the colour scheme (once, at start-up).
  void choose_colour_scheme();
  const ColourScheme& colours() const { return colours_; }

  // Makes the whole visible screen the screen writer's writing area. Nothing else: the
  // host has no mouse driver, so there is no mouse to reset.
  void set_up_screen_writer();

  void switch_to_popup_mode() { popup_mode_ = true; }
  bool popup_mode() const { return popup_mode_; }

 private:
  Console& console_;
  ScreenWriter writer_;
  ColourScheme colours_{};
  bool popup_mode_ = false;
};

}  // namespace mv
