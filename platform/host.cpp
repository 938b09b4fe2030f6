#include "platform/host.h"

namespace mv {

void Host::set_video_mode(uint8_t mode, bool more_rows) {
  screen_.fill(kWholeScreen, Cell{' ', kDefaultAttribute});
  screen_.cursor_col = 1;
  screen_.cursor_row = 1;
  screen_.cursor_shape = DefaultCursorShape(mode);
  screen_.mode = mode;
  screen_.more_rows = more_rows;
  screen_.own_colours = true;
  screen_changed();
}

}  // namespace mv
