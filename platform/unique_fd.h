#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace mv {

// The one owner of a host file descriptor: closed when the owner dies or is given another
// one, handed on by moving. -1 is "none".
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives the descriptor up without closing it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, without a check, and takes `fd` instead.
  void reset(int fd = -1) {
    const int old = std::exchange(fd_, fd);
    if (old >= 0) {
      const int saved = errno;  // a close in passing leaves the caller's errno alone
      ::close(old);
      errno = saved;
    }
  }
  // Closes the descriptor held: 0, or the errno of the close (EBADF when none is held).
  // The descriptor is given up either way; a failed close is not retried.
  [[nodiscard]] int close() {
    const int fd = release();
    if (fd < 0) return EBADF;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

}  // namespace mv
