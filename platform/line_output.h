#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace mv {

// Lines written to a descriptor in few writes (the path listing of a run without a
// terminal): what is added waits until 64 KiB have gathered or `max_delay` has passed since
// the last write, tested whenever a line is added and at tick(), and flush() writes out the
// rest. So a reader sees each line within about `max_delay` while the program is busy,
// without one write per line.
//
// A write that fails (a pipe nobody reads any more, a full disk, a descriptor open for
// reading only) drops what waits and every line after it; error() keeps its errno. A write
// broken off by a signal (EINTR) is not retried: what is left waits, for whoever handles the
// signal to decide.
class LineOutput {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kBatchBytes = 64 * 1024;

  explicit LineOutput(int fd, Clock::duration max_delay = std::chrono::milliseconds(50));

  // Adds `text` and a line end.
  void add_line(std::string_view text);
  // Writes out what waits when `max_delay` has passed since the last write: a chance to do
  // so during one long step.
  void tick();
  // Writes out everything that waits; true when every line added so far has been written.
  bool flush();
  // The errno of the write that failed, 0 while none did.
  int error() const { return error_; }

 private:
  bool due(Clock::time_point now) const;

  int fd_;
  Clock::duration max_delay_;
  Clock::time_point last_write_;
  std::string waiting_;
  int error_ = 0;
};

}  // namespace mv
