#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dos_error.h"

namespace mv {

// What a failing host call was doing; an I/O error reads differently for a read and a write.
enum class FileOp { Open, Create, Read, Write, Close, MakeDirectory };

// The DOS error number for a host errno (the errno table of the host layer).
uint16_t DosErrorFromErrno(int err, FileOp op);

// One open file, read and written in bytes. Move-only; a file still open when the
// object dies is closed without a check, as DOS closes the files of an ended process.
class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Reads up to `count` bytes with one host read; `got` is what was delivered
  // (0 at the end of the file). Returns 0 or a DOS error number.
  uint16_t read(void* buffer, std::size_t count, std::size_t& got);
  // Reads exactly `count` bytes; fewer at the end of the file is error 100.
  uint16_t read_exact(void* buffer, std::size_t count);
  // Writes `count` bytes; `written` is what the host took. A full disk gives 101.
  uint16_t write(const void* buffer, std::size_t count, std::size_t& written);
  // Closes the file; returns 0 or a DOS error number.
  uint16_t close();

  // The file's size when it was opened, and the read position. The end test compares
  // the two and leaves the position where it is.
  int64_t size() const { return size_; }
  int64_t position() const { return position_; }
  bool at_end() const { return position_ >= size_; }

 private:
  friend class DosFileSystem;
  int fd_ = -1;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// The DOS file system of the installer: drive C: is a host directory (the directory the
// installer was started in), the current drive, with its root as current directory.
// DOS paths are resolved as DOS resolves them and never leave that directory; names
// match existing host entries without regard to case.
class DosFileSystem {
 public:
  explicit DosFileSystem(std::string drive_c_root);

  // The host path a DOS path names, or a DOS error (3 for a missing directory on the
  // way, a bad name, another drive, ".." above the root; 2 for a missing last name
  // only when `must_exist`).
  struct Resolution {
    uint16_t error = dos_error::kNone;
    std::string host_path;
    bool exists = false;  // the last name matched an existing host entry
  };
  Resolution resolve(std::string_view dos_path);

  // Opens an existing file for reading only.
  uint16_t open_read(std::string_view dos_path, DosFile& file);
  // Creates a file, or truncates an existing one, for writing. A file without its
  // owner's write permission (the read-only attribute) fails with 5, even for root.
  uint16_t create(std::string_view dos_path, DosFile& file);
  // Creates one directory.
  uint16_t make_directory(std::string_view dos_path);

  // Opens a host file for reading only; its last name is matched without regard to
  // case in its (host) directory. Used for the installer's own input files.
  uint16_t open_host_read(const std::string& host_path, DosFile& file);

  const std::string& root() const { return root_; }

 private:
  // ... per-directory case-insensitive name cache and helpers, owned by the implementation
  std::string root_;
};

// Whether a DOS path has a form the installer accepts (drive C: or none, no bad name,
// no ".." above the root). 0 or the DOS error the installer would give.
uint16_t CheckDosPathForm(std::string_view dos_path);

}  // namespace mv
