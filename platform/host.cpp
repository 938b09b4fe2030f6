#include "platform/host.h"

namespace mv {

void Host::set_video_mode(uint8_t mode, bool more_rows) {
  screen_.set_mode(mode, more_rows);
}

}  // namespace mv
