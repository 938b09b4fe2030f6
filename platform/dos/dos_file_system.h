#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/beneath_directory.h"
#include "platform/dos/beneath_open.h"
#include "platform/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/unique_fd.h"

namespace mv {

// What a failing host call was doing; an I/O error reads differently for a read and a write.
enum class FileOp { kOpen, kCreate, kRead, kWrite, kClose, kMakeDirectory };

// The DOS error number for a host errno. ENOENT is 2 (file not found) for an open and
// 3 (path not found) for a create or a new directory; EIO is a read fault for an open
// or a read and a write fault otherwise; ENOSPC and EDQUOT are 101 for a write or a
// close and 5 (the directory is full) for a create or a new directory. EXDEV, a link
// that leads out of the drive, is 5; EINTR, a system call broken off by Ctrl-C, is the
// user break, 255, whatever the operation.
[[nodiscard]] uint16_t DosErrorFromErrno(int err, FileOp op);

// One open file, read and written in bytes. Move-only; a file still open when the
// object dies is closed without a check, as DOS closes the files of an ended process.
class DosFile {
 public:
  DosFile() = default;

  // Takes over a descriptor opened elsewhere (a pipe, say); its size is the file's when
  // it is a regular file, else 0.
  static DosFile FromDescriptor(UniqueFd fd);

  bool is_open() const { return fd_.valid(); }
  // Reads up to `count` bytes with one host read; `got` is what was delivered
  // (0 at the end of the file). Returns 0 or a DOS error number.
  [[nodiscard]] uint16_t read(void* buffer, std::size_t count, std::size_t& got);
  // Reads exactly `count` bytes; fewer at the end of the file is error 100.
  [[nodiscard]] uint16_t read_exact(void* buffer, std::size_t count);
  // Writes `count` bytes; `written` is what the host took. A full disk gives 101.
  [[nodiscard]] uint16_t write(const void* buffer, std::size_t count, std::size_t& written);
  // Closes the file; returns 0 or a DOS error number.
  [[nodiscard]] uint16_t close();

  // The file's size when it was opened, and the read position. The end test compares
  // the two and leaves the position where it is.
  int64_t size() const { return size_; }
  int64_t position() const { return position_; }
  bool at_end() const { return position_ >= size_; }

 private:
  friend class DosFileSystem;
  DosFile(UniqueFd fd, int64_t size) : fd_(std::move(fd)), size_(size) {}
  UniqueFd fd_;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// The DOS file system of the installer: drive C: is a host directory (the directory the
// installer was started in), the current drive, with its root as current directory.
// DOS paths are resolved as DOS resolves them; names match existing host entries without
// regard to case.
//
// Nothing leaves the drive's directory: every host path is resolved beneath it, symbolic
// links that were there before included. A link is followed while what it names stays
// beneath the drive; one that leads out (an absolute target, a climb above the root, a
// dangling one whose target would lie outside) fails with 5, and nothing is created or
// changed through it.
//
// The drive may change while it is written (another process renames names in it): every
// decision is made on the opened file, never on a name looked at before, and a directory
// is written through only while it still lies beneath the drive.
class DosFileSystem {
 public:
  // `resolver` kKernel uses the kernel's beneath-resolution where the host has it and
  // the walk where it does not; kWalk always walks (so tests reach both).
  explicit DosFileSystem(std::string drive_c_root,
                         BeneathResolver resolver = BeneathResolver::kKernel);
  DosFileSystem(const DosFileSystem&) = delete;
  DosFileSystem& operator=(const DosFileSystem&) = delete;

  // The resolution in use: kKernel only where the host offers it.
  BeneathResolver resolver() const { return resolver_; }

  // The host path a DOS path names, or a DOS error: 3 for a missing directory on the
  // way, a bad name, another drive, ".." above the root; 5 for a directory on the way
  // that is a link leading out of the drive. A missing last name is no error here;
  // `exists` tells. A path that names the root ("C:", "\", "") resolves to the root
  // itself.
  struct Resolution {
    uint16_t error = dos_error::kNone;
    std::string host_path;
    bool exists = false;  // the last name matched an existing host entry
  };
  Resolution resolve(std::string_view dos_path);

  // Opens an existing regular file for reading only: 2 when it is missing, 5 for a
  // directory, FIFO, device or socket (refused at once, without blocking), 3 for a path
  // that names no file (the root, or one ending in a separator).
  [[nodiscard]] uint16_t open_read(std::string_view dos_path, DosFile& file);
  // Creates a file, or empties an existing one, for writing. A file without its owner's
  // write permission (the read-only attribute) fails with 5, even for root; so does a
  // directory, FIFO, device or socket of that name, and a protected file. A path that
  // names no file fails with 3. An existing file is opened as it is, checked on its
  // descriptor, and then replaced by a new, empty file of the same owner and permissions
  // renamed over its name, so that no other name of it (a hard link in the drive or
  // outside it) sees the package's bytes; only where the directory lets no new file be
  // made is a file of one link truncated in place. When the directory leaves the drive
  // meanwhile, the path is resolved again.
  [[nodiscard]] uint16_t create(std::string_view dos_path, DosFile& file);
  // Creates one directory (mode 0777 less the umask): 5 when the name exists (the root
  // included), 3 when its parent is missing. A trailing separator is allowed: "C:\A\"
  // creates A. The new directory is kept open for the entries that follow.
  [[nodiscard]] uint16_t make_directory(std::string_view dos_path);

  // Opens a regular host file for reading only; its last name is matched without regard
  // to case in its (host) directory, which is taken as given (relative to the working
  // directory when relative). Used for the installer's own input files. 2 when the
  // file is missing, 3 when the directory is, 5 for a directory, FIFO, device or socket.
  [[nodiscard]] uint16_t open_host_read(const std::string& host_path, DosFile& file);

  // Files no entry may overwrite, by their identity (device and inode), whatever name
  // they are reached by: an open file (the package), or the one a host path names. The
  // running program (/proc/self/exe) is protected from the start.
  void protect(const DosFile& file);
  void protect_host_file(const std::string& host_path);

  const std::string& root() const { return root_; }

 private:
  // The entries of one directory, read once and then kept up to date with what this
  // object creates in it. Keyed by the ASCII-folded name; names that fold alike are kept
  // in byte order, so the choice among them does not depend on the order of the host's
  // listing.
  struct Listing {
    bool readable = true;  // false: the host refused the listing; names are used as given
    std::unordered_map<std::string, std::vector<std::string>> by_folded;
    void add(const std::string& name);
    // `name` as the directory spells it, an exact match first; false when it is absent.
    bool match(const std::string& name, std::string& actual) const;
  };
  // Where a DOS path leads.
  struct Target {
    uint16_t error = dos_error::kNone;
    std::string directory;  // of the last name, relative to the drive ("" for the root)
    std::string name;       // host name, as found or as given; empty for the root
    bool exists = false;
    bool ends_in_separator = false;
  };
  Target locate(std::string_view dos_path);
  // Looks `name` up in a directory of the drive. Returns 0 or the DOS error of the
  // directory (3 missing, 5 a link leading out).
  [[nodiscard]] uint16_t find(const std::string& directory, const std::string& name,
                              std::string& actual, bool& found);
  // The listing of a directory of the drive, read on first use; nullptr and `error`
  // when the directory cannot be read.
  Listing* listing(const std::string& directory, uint16_t& error);
  // The same for a host directory, as given.
  Listing* host_listing(const std::string& directory, uint16_t& error);
  // Opens a path relative to the drive's directory, beneath it.
  UniqueFd open_beneath(const std::string& relative, int flags, mode_t mode = 0);
  // A directory of the drive held open (O_PATH), so that files in it are made by their
  // short name; the last one is kept, since a package writes its entries directory by
  // directory, and used again only while it still lies beneath the drive (else the path
  // is opened afresh). nullptr and `error` when it cannot be opened.
  const BeneathDirectory* enter(const std::string& directory, uint16_t& error);
  // Whether the listing that names were looked up in for `directory` is that of `held`,
  // the directory open by that path now.
  bool listed_as(const std::string& directory, const BeneathDirectory& held) const;
  // Forgets which directory each path leads to (not the listings, kept by identity) and
  // the kept directory: the drive has changed under this object.
  void forget_paths();
  // Makes something at `dos_path` by `make`, in its directory, open beneath the drive;
  // `refuse` gives the error of a target that cannot be made there (or 0). `make` sets
  // `left` when the directory left the drive before it was done, having undone what it
  // made; the path is then resolved again (a few times at most).
  using MakeStep = std::function<uint16_t(const BeneathDirectory& directory, const Target& target,
                                          bool& left)>;
  [[nodiscard]] uint16_t make_at(std::string_view dos_path,
                                 const std::function<uint16_t(const Target&)>& refuse,
                                 const MakeStep& make);
  // The step of make_directory(): makes the directory, keeps it open and its listing empty.
  [[nodiscard]] uint16_t new_directory(const BeneathDirectory& directory, const Target& target,
                                       bool& left);
  // Opens the target of create() in `directory`. `left` (and 5) when the directory left
  // the drive before the file could be handed out; nothing is written then, and a name
  // made for it is removed again.
  [[nodiscard]] uint16_t open_for_writing(const BeneathDirectory& directory, const Target& target,
                                          DosFile& file, bool& left);
  // Opens what an existing name leads to for writing, after the checks of create().
  [[nodiscard]] uint16_t overwrite(const BeneathDirectory& directory,
                                   const std::string& directory_path, const std::string& name,
                                   DosFile& file, bool& left);
  // Replaces the file `old_fd` (its status `old`) that `name` held by a new, empty one of
  // the same owner and permissions.
  [[nodiscard]] uint16_t replace(const BeneathDirectory& directory, const std::string& name,
                                 const struct stat& old, UniqueFd old_fd, DosFile& file,
                                 bool& left);
  // Truncates the file `fd` (one link) and hands it out, where no new file can be made.
  [[nodiscard]] static uint16_t truncate_in_place(const BeneathDirectory& directory, UniqueFd fd,
                                                  DosFile& file, bool& left);
  // Hands `fd`, a file just made as `name` in `directory`, out as `file` if the directory
  // still lies beneath the drive; else removes the name again and sets `left`.
  [[nodiscard]] static uint16_t hand_over(const BeneathDirectory& directory,
                                          const std::string& name, UniqueFd fd, DosFile& file,
                                          bool& left);
  bool is_protected(dev_t device, ino_t inode) const;
  // Records a name this object created.
  void remember(const std::string& directory, const std::string& name);

  std::string root_;
  BeneathResolver resolver_;
  UniqueFd root_fd_;  // O_PATH; invalid when the drive's directory cannot be opened
  int root_error_ = 0;
  BeneathDirectory drive_;  // root_fd_, held as the directory that is always beneath
  // The listings of the drive's directories, by their identity, and the identity of each
  // directory path (relative to the drive) met so far.
  using DirectoryId = FileId;
  std::map<DirectoryId, Listing> listings_;
  std::unordered_map<std::string, DirectoryId> directory_ids_;
  std::unordered_map<std::string, Listing> host_listings_;  // by host directory
  BeneathDirectory kept_;  // the directory last written in
  std::string kept_path_;
  std::vector<FileId> protected_;
  unsigned temporary_names_ = 0;
};

}  // namespace mv
