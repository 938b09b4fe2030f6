/*
 * Passes cursor shapes straight to the host's screen, but sends lines through the console, cut to
 * the line capacity.
 */
#include "toolkit/screen_writer.h"

namespace mv {

namespace {
constexpr std::size_t kLineCapacity = 255;
}

void ScreenWriter::set_cursor_shape(uint8_t start, uint8_t end) {
  console_.host().screen().set_cursor_shape(CursorShape{start, end});
}

void ScreenWriter::write_line(std::string_view text) {
  console_.write_line(text.substr(0, kLineCapacity));
}

}  // namespace mv
