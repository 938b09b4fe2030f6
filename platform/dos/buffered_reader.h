#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/dos/dos_file_system.h"

namespace mv {

// Reads an open file front to back in large blocks (one host read per block), handing
// out the bytes a block at a time, so that a caller that looks at every byte costs one
// system call per block instead of one per byte.
class BufferedReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = 64 * 1024;

  // The buffer is taken here; std::bad_alloc when there is no memory for it.
  explicit BufferedReader(DosFile& file, std::size_t block_size = kDefaultBlockSize);
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;

  // The bytes read and not yet consumed; when none are left, reads the next block first.
  // `bytes` is empty at the end of the file. Returns 0 or the read's DOS error number.
  uint16_t peek(std::span<const uint8_t>& bytes);
  // Marks the first `count` bytes of the last peek() as consumed.
  void consume(std::size_t count);

  // One byte: `byte` is 0 to 255, or -1 at the end of the file. Returns 0 or a DOS error.
  uint16_t next(int& byte);

 private:
  DosFile& file_;
  std::size_t block_size_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t begin_ = 0;  // first byte not consumed
  std::size_t end_ = 0;    // end of the bytes read
};

}  // namespace mv
