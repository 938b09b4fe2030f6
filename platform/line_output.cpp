/*
 * Gathers lines in one buffer and writes them in batches; the first write error is kept and stops
 * all later output.
 */
#include "platform/line_output.h"

#include <unistd.h>

#include <cerrno>

namespace mv {

LineOutput::LineOutput(int fd, Clock::duration max_delay)
    : fd_(fd), max_delay_(max_delay), last_write_(Clock::now()) {
  waiting_.reserve(kBatchBytes + 256);
}

void LineOutput::add_line(std::string_view text) {
  if (error_ != 0) return;
  waiting_.append(text);
  waiting_.push_back('\n');
  if (waiting_.size() >= kBatchBytes || due(Clock::now())) flush();
}

void LineOutput::tick() {
  if (!waiting_.empty() && due(Clock::now())) flush();
}

bool LineOutput::flush() {
  std::size_t done = 0;
  while (done < waiting_.size() && error_ == 0) {
    const ssize_t n = ::write(fd_, waiting_.data() + done, waiting_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      // What was written is erased below and the rest stays in order: with 100 bytes waiting and
      // 60 written, 40 remain and the result is false.
      break;
    } else {
      // A write that returns 0 sets no errno, so EIO is recorded and the loop ends.
      error_ = n < 0 ? errno : EIO;
      waiting_.clear();
      return false;
    }
  }
  waiting_.erase(0, done);
  last_write_ = Clock::now();
  return error_ == 0 && waiting_.empty();
}

bool LineOutput::due(Clock::time_point now) const {
  return now - last_write_ >= max_delay_;
}

}  // namespace mv
