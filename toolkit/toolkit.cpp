#include "toolkit/toolkit.h"

namespace mv {

void Toolkit::start_up(const std::function<void()>& before_screen_writer) {
  console_.start_up();
  choose_colour_scheme();
  if (before_screen_writer) before_screen_writer();
  set_up_screen_writer();
}

void Toolkit::choose_colour_scheme() {
  colours_ = ChooseColourScheme(console_.host().display_kind(),
                                static_cast<uint8_t>(console_.text_mode() & 0xFF));
}

void Toolkit::set_up_screen_writer() {
  // The writer draws on the visible screen, starting with the whole of it.
  writer_.reset_writing_area();
}

}  // namespace mv
