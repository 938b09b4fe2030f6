/*
 * Checks when ErrorOutputIsElsewhere says that the first descriptor leads somewhere other than the
 * screen given as the second. One pseudo-terminal plays the screen; a second one, a pipe,
 * /dev/null, a reopened descriptor and a closed one are compared with it.
 */
#include "platform/error_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace mv {
namespace {

// The slave side of a fresh pseudo-terminal, held open.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // Leaving early keeps slave_ at -1, which the test reads as a reason to skip; the destructor
    // still closes a master that was opened.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name) slave_ = open(name, O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  int slave() const { return slave_; }
  // Another descriptor of the same terminal.
  int reopen() const { return open(ptsname(master_), O_RDWR | O_NOCTTY); }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(ErrorOutputIsElsewhere, OnlyAnotherFileOrTerminalCounts) {
  PseudoTerminal screen;
  PseudoTerminal other;
  if (screen.slave() < 0 || other.slave() < 0) GTEST_SKIP() << "no pseudo-terminals";
  const int same = screen.reopen();
  ASSERT_GE(same, 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int null_fd = open("/dev/null", O_WRONLY);
  ASSERT_GE(null_fd, 0);
  const int closed_fd = open("/dev/null", O_WRONLY);
  ASSERT_GE(closed_fd, 0);
  // Leaves a number that no longer names an open file. The test opens nothing after this, so the
  // number is not handed out again before it is checked.
  close(closed_fd);

  EXPECT_FALSE(ErrorOutputIsElsewhere(screen.slave(), screen.slave()));
  EXPECT_FALSE(ErrorOutputIsElsewhere(same, screen.slave())) << "the same terminal, opened again";
  EXPECT_TRUE(ErrorOutputIsElsewhere(other.slave(), screen.slave()));
  EXPECT_TRUE(ErrorOutputIsElsewhere(pipe_fds[1], screen.slave()));
  EXPECT_TRUE(ErrorOutputIsElsewhere(null_fd, screen.slave())) << "a device that is no terminal";
  EXPECT_FALSE(ErrorOutputIsElsewhere(closed_fd, screen.slave()));

  close(same);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  close(null_fd);
}

}  // namespace
}  // namespace mv
