#include "platform/error_output.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace mv {

bool ErrorOutputIsElsewhere(int error_fd, int screen_fd) {
  struct stat error_stat {};
  if (fstat(error_fd, &error_stat) != 0) return false;
  if (!isatty(error_fd)) return true;
  // /dev/tty is the controlling terminal, which the screen is drawn on.
  if (error_stat.st_rdev == makedev(5, 0)) return false;
  struct stat screen_stat {};
  if (fstat(screen_fd, &screen_stat) != 0) return true;
  return error_stat.st_rdev != screen_stat.st_rdev;
}

}  // namespace mv
