#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos_error.h"

namespace mv {

// What a failing host call was doing; an I/O error reads differently for a read and a write.
enum class FileOp { Open, Create, Read, Write, Close, MakeDirectory };

// The DOS error number for a host errno. ENOENT is 2 (file not found) for an open and
// 3 (path not found) for a create or a new directory; EIO is a read fault for an open
// or a read and a write fault otherwise; ENOSPC and EDQUOT are 101 for a write or a
// close and 5 (the directory is full) for a create or a new directory.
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
  ~DosFileSystem();
  DosFileSystem(const DosFileSystem&) = delete;
  DosFileSystem& operator=(const DosFileSystem&) = delete;

  // The host path a DOS path names, or a DOS error: 3 for a missing directory on the
  // way, a bad name, another drive, ".." above the root. A missing last name is no
  // error here; `exists` tells. A path that names the root ("C:", "\", "") resolves
  // to the root itself.
  struct Resolution {
    uint16_t error = dos_error::kNone;
    std::string host_path;
    bool exists = false;  // the last name matched an existing host entry
  };
  Resolution resolve(std::string_view dos_path);

  // Opens an existing file for reading only: 2 when it is missing, 5 for a directory,
  // 3 for a path that names no file (the root, or one ending in a separator).
  uint16_t open_read(std::string_view dos_path, DosFile& file);
  // Creates a file, or truncates an existing one, for writing. A file without its
  // owner's write permission (the read-only attribute) fails with 5, even for root; so
  // does a directory of that name. A path that names no file fails with 3.
  uint16_t create(std::string_view dos_path, DosFile& file);
  // Creates one directory (mode 0777 less the umask): 5 when the name exists (the root
  // included), 3 when its parent is missing. A trailing separator is allowed: "C:\A\"
  // creates A.
  uint16_t make_directory(std::string_view dos_path);

  // Opens a host file for reading only; its last name is matched without regard to
  // case in its (host) directory, which is taken as given (relative to the working
  // directory when relative). Used for the installer's own input files. 2 when the
  // file is missing, 3 when the directory is, 5 for anything but a regular file (a
  // directory, FIFO, device or socket), refused without blocking.
  uint16_t open_host_read(const std::string& host_path, DosFile& file);

  const std::string& root() const { return root_; }

 private:
  // The entries of one host directory, read once and then kept up to date with what
  // this object creates in it. Keyed by the ASCII-folded name; names that fold alike
  // are kept in byte order, so the choice among them does not depend on the order of
  // the host's listing.
  struct Listing {
    bool readable = true;  // false: the host refused the listing; names are used as given
    std::unordered_map<std::string, std::vector<std::string>> by_folded;
    void add(const std::string& name);
  };
  // Where a DOS path leads.
  struct Target {
    uint16_t error = dos_error::kNone;
    std::string directory;  // host directory of the last name
    std::string name;       // host name, as found or as given; empty for the root
    bool exists = false;
    bool ends_in_separator = false;
    std::string host_path() const;
  };

  Target locate(std::string_view dos_path);
  // The listing of a host directory, read on first use; nullptr and `error` when the
  // directory cannot be read.
  Listing* listing(const std::string& directory, uint16_t& error);
  // Looks `name` up in a host directory, an exact match first: `actual` is the host's
  // spelling when `found`, else `name`. Returns 0 or the DOS error of the listing.
  uint16_t find(const std::string& directory, const std::string& name, std::string& actual,
                bool& found);
  // Opens a host path into `file` (O_CLOEXEC added, mode 0666 for a new file). A
  // directory is refused with 5: DOS opens no directory as a file.
  static uint16_t open_host_file(const std::string& path, int flags, FileOp op, DosFile& file);
  // Records a name this object created.
  void remember(const std::string& directory, const std::string& name);
  // A descriptor of a host directory, so that files in it are created by their short
  // name; the last one is kept, since a package writes its entries directory by
  // directory. -1 when it cannot be opened (the full path is used then).
  int directory_fd(const std::string& directory);

  std::string root_;
  std::unordered_map<std::string, Listing> listings_;  // by host directory path
  int directory_fd_ = -1;
  std::string directory_fd_path_;
};

// Whether a DOS path has a form the installer accepts (drive C: or none, no bad name,
// no ".." above the root, no name too long for the host), without looking at any
// file. 0 or the DOS error the installer would give (3). A path ending in a separator
// passes: it is a directory's form, though no file can be created under it.
uint16_t CheckDosPathForm(std::string_view dos_path);

}  // namespace mv
