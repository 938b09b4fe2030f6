#include "platform/line_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "tests/support/ignored_signal.h"

namespace mv {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// A file in memory; take() returns what was written to it since the last take().
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("line_output_test", MFD_CLOEXEC)) {}
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  std::string take() {
    std::string out;
    char buffer[65536];
    ssize_t n;
    while ((n = pread(fd_, buffer, sizeof buffer, taken_)) > 0) {
      out.append(buffer, static_cast<size_t>(n));
      taken_ += n;
    }
    return out;
  }

 private:
  int fd_;
  off_t taken_ = 0;
};

TEST(LineOutput, LinesWaitForTheBatchTheDelayOrAFlush) {
  MemoryFile file;
  ASSERT_GE(file.fd(), 0);
  {
    // A delay that never passes: only the flush writes.
    LineOutput output(file.fd(), hours(1));
    output.add_line("C:\\MV\\A.TXT");
    output.add_line("");
    output.tick();
    EXPECT_EQ(file.take(), "");
    EXPECT_TRUE(output.flush());
    EXPECT_EQ(file.take(), "C:\\MV\\A.TXT\n\n");
  }
  {
    // No delay: each line as it comes.
    LineOutput output(file.fd(), milliseconds(0));
    output.add_line("een");
    EXPECT_EQ(file.take(), "een\n");
    output.add_line("twee");
    EXPECT_EQ(file.take(), "twee\n");
  }
  {
    // A batch full goes out without a flush, in whole lines.
    LineOutput output(file.fd(), hours(1));
    const std::string line(99, 'x');
    std::string written;
    while (written.size() < LineOutput::kBatchBytes) {
      output.add_line(line);
      written += line + "\n";
    }
    EXPECT_EQ(file.take(), written);
    output.add_line("rest");
    EXPECT_EQ(file.take(), "");
    EXPECT_TRUE(output.flush());
    EXPECT_EQ(file.take(), "rest\n");
  }
}

TEST(LineOutput, AFailedWriteDropsTheRestAndKeepsItsError) {
  const test::IgnoredSignal no_sigpipe(SIGPIPE);
  {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);  // nobody reads any more
    LineOutput output(fds[1], milliseconds(0));
    EXPECT_EQ(output.error(), 0);
    output.add_line("C:\\MV\\A.TXT");
    EXPECT_EQ(output.error(), EPIPE);
    output.add_line("C:\\MV\\B.TXT");
    EXPECT_FALSE(output.flush());
    EXPECT_EQ(output.error(), EPIPE);
    close(fds[1]);
  }
  {
    // A descriptor open for reading only.
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    LineOutput output(fd, hours(1));
    output.add_line("x");
    EXPECT_FALSE(output.flush());
    EXPECT_EQ(output.error(), EBADF);
    close(fd);
  }
}

}  // namespace
}  // namespace mv
