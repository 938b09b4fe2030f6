#pragma once

namespace mv {

// Whether the standard error descriptor `error_fd` leads somewhere other than the
// terminal the screen is drawn on (`screen_fd`): it is no terminal, or another one. A
// closed `error_fd` leads nowhere (false).
bool ErrorOutputIsElsewhere(int error_fd, int screen_fd);

}  // namespace mv
