#include "platform/host.h"

namespace mv {

void Host::set_video_mode(uint8_t mode, bool more_rows) {
  // A mode set shows 0x07 in the terminal's own colours again.
  TextScreen::Batch whole(screen_);
  screen_.set_mode(mode, more_rows);
  screen_.set_own_colours(true);
}

}  // namespace mv
