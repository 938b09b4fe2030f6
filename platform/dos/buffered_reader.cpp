/*
 * Serves bytes from one buffer, where begin_ to end_ is the unread part; next() is built on peek()
 * and consume().
 */
#include "platform/dos/buffered_reader.h"

#include <algorithm>

namespace mv {

BufferedReader::BufferedReader(DosFile& file, std::size_t block_size)
    : file_(file),
      block_size_(std::max<std::size_t>(block_size, 1)),
      buffer_(std::make_unique_for_overwrite<uint8_t[]>(block_size_)) {}

uint16_t BufferedReader::peek(std::span<const uint8_t>& bytes) {
  // Refills only when nothing is unread, so the refill overwrites the bytes of earlier spans.
  if (begin_ == end_) {
    // Emptied before the read, so after an error the next peek() reads again.
    begin_ = end_ = 0;
    std::size_t got = 0;
    if (uint16_t error = file_.read(buffer_.get(), block_size_, got)) {
      bytes = {};
      return error;
    }
    end_ = got;
  }
  bytes = std::span<const uint8_t>(buffer_.get() + begin_, end_ - begin_);
  return dos_error::kNone;
}

void BufferedReader::consume(std::size_t count) {
  // Clamped, so begin_ cannot pass end_.
  begin_ += std::min(count, end_ - begin_);
}

uint16_t BufferedReader::next(int& byte) {
  std::span<const uint8_t> bytes;
  if (uint16_t error = peek(bytes)) {
    byte = -1;
    return error;
  }
  if (bytes.empty()) {
    byte = -1;
    return dos_error::kNone;
  }
  byte = bytes[0];
  consume(1);
  return dos_error::kNone;
}

}  // namespace mv
