#include "platform/dos/dos_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>

namespace mv {

namespace {

// As many symbolic links as the kernel follows in one resolution.
constexpr int kMaxLinks = 40;
// How often one entry is made again when its directory leaves the drive while it is
// made, or a name keeps changing under it, before it fails with 5.
constexpr int kAttempts = 8;

std::string JoinHostPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// A path relative to the drive's directory: "" is the directory itself.
std::string JoinRelative(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

// The drive's directory as an absolute host path without a trailing '/' (the host's
// root excepted). ".." and "." in it are taken lexically; symbolic links are kept.
std::string DriveRoot(const std::string& given) {
  const std::filesystem::path asked(given.empty() ? std::string(".") : given);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(asked, ec);
  std::string root = ec ? asked.string() : absolute.lexically_normal().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Turns a descriptor opened with O_NONBLOCK into a file to read: only a regular file is
// one (a directory, FIFO, device or socket is refused with 5), and its reads block again.
[[nodiscard]] uint16_t CheckRegularForReading(const UniqueFd& fd, int64_t& size) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return DosErrorFromErrno(errno, FileOp::kOpen);
  if (!S_ISREG(st.st_mode)) return dos_error::kAccessDenied;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return DosErrorFromErrno(errno, FileOp::kOpen);
  }
  size = static_cast<int64_t>(st.st_size);
  return dos_error::kNone;
}

// The error of an open that failed. A socket, a FIFO without a reader (for writing), or a
// device without its driver fails the open itself (ENXIO and the like): when the name is
// no regular file, that is the refusal of any non-regular file, 5. `stat_name` looks at
// the name without opening it (only to choose the error: nothing is opened after it).
template <typename StatName>
[[nodiscard]] uint16_t OpenError(int err, FileOp op, StatName stat_name) {
  if (err == ENXIO || err == ENODEV || err == ENOMEDIUM) {
    struct stat st {};
    if (stat_name(st) && !S_ISREG(st.st_mode)) return dos_error::kAccessDenied;
  }
  return DosErrorFromErrno(err, op);
}

constexpr int kOpenForReading = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

uint16_t DosErrorFromErrno(int err, FileOp op) {
  const bool makes_entry = op == FileOp::kCreate || op == FileOp::kMakeDirectory;
  switch (err) {
    case EINTR:
      return dos_error::kUserBreak;
    case ENOENT:
      return makes_entry ? dos_error::kPathNotFound : dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case EXDEV:
      return dos_error::kAccessDenied;
    case EROFS:
      return dos_error::kWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return dos_error::kDriveNotReady;
    case EIO:
      return op == FileOp::kOpen || op == FileOp::kRead ? dos_error::kReadFault
                                                      : dos_error::kWriteFault;
    case ENOSPC:
    case EDQUOT:
      // No room for a new entry is DOS's full directory.
      return makes_entry ? dos_error::kAccessDenied : dos_error::kWriteError;
    case EFBIG:
      return dos_error::kWriteError;
    case ENOMEM:
      return dos_error::kOutOfMemory;
    default:
      return dos_error::kGeneralFailure;
  }
}

// ---------------------------------------------------------------------------------
// DosFile

DosFile DosFile::FromDescriptor(UniqueFd fd) {
  struct stat st {};
  const bool regular = fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  return DosFile(std::move(fd), regular ? static_cast<int64_t>(st.st_size) : 0);
}

uint16_t DosFile::read(void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  // Not retried on EINTR: a read that Ctrl-C broke off ends the run as a break.
  const ssize_t n = ::read(fd_.get(), buffer, count);
  if (n < 0) return DosErrorFromErrno(errno, FileOp::kRead);
  got = static_cast<std::size_t>(n);
  position_ += n;
  return dos_error::kNone;
}

uint16_t DosFile::read_exact(void* buffer, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    std::size_t got = 0;
    if (uint16_t error = read(bytes + done, count - done, got)) return error;
    if (got == 0) return dos_error::kReadError;
    done += got;
  }
  return dos_error::kNone;
}

uint16_t DosFile::write(const void* buffer, std::size_t count, std::size_t& written) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  written = 0;
  while (written < count) {
    const ssize_t n = ::write(fd_.get(), bytes + written, count - written);
    if (n < 0) return DosErrorFromErrno(errno, FileOp::kWrite);
    if (n == 0) return dos_error::kWriteError;
    written += static_cast<std::size_t>(n);
    position_ += n;
  }
  return dos_error::kNone;
}

uint16_t DosFile::close() {
  const int err = fd_.close();
  return err == 0 ? dos_error::kNone : DosErrorFromErrno(err, FileOp::kClose);
}

// ---------------------------------------------------------------------------------
// DosFileSystem

DosFileSystem::DosFileSystem(std::string drive_c_root, BeneathResolver resolver)
    : root_(DriveRoot(drive_c_root)), resolver_(resolver) {
  root_fd_.reset(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!root_fd_.valid() || ::fstat(root_fd_.get(), &st) != 0) {
    root_error_ = errno;
    root_fd_.reset();
  } else {
    drive_.hold_root(root_fd_.get(), {st.st_dev, st.st_ino});
    if (resolver_ == BeneathResolver::kKernel && !KernelResolvesBeneath(root_fd_.get())) {
      resolver_ = BeneathResolver::kWalk;
    }
  }
  protect_host_file("/proc/self/exe");
}

UniqueFd DosFileSystem::open_beneath(const std::string& relative, int flags, mode_t mode) {
  if (!root_fd_.valid()) {
    errno = root_error_;
    return UniqueFd();
  }
  return OpenBeneath(root_fd_.get(), relative.empty() ? "." : relative, flags, mode, resolver_);
}

const BeneathDirectory* DosFileSystem::enter(const std::string& directory, uint16_t& error) {
  if (directory.empty()) {
    if (drive_.valid()) return &drive_;
    error = DosErrorFromErrno(root_error_, FileOp::kCreate);
    return nullptr;
  }
  if (kept_.valid() && kept_path_ == directory && kept_.still_beneath()) return &kept_;
  // Not kept, or moved out of the drive since: the path is resolved again, and again
  // when what it led to has been moved out before it could be held (EXDEV).
  kept_.reset();
  for (int attempt = 1;; ++attempt) {
    UniqueFd opened = open_beneath(directory, O_PATH | O_DIRECTORY);
    if (!opened.valid()) break;
    if (kept_.hold(std::move(opened), drive_.id())) {
      kept_path_ = directory;
      return &kept_;
    }
    if (errno != EXDEV || attempt == kAttempts) break;
  }
  error = DosErrorFromErrno(errno, FileOp::kCreate);
  return nullptr;
}

bool DosFileSystem::listed_as(const std::string& directory, const BeneathDirectory& held) const {
  auto known = directory_ids_.find(directory);
  return known == directory_ids_.end() || known->second == held.id();
}

void DosFileSystem::forget_paths() {
  directory_ids_.clear();
  kept_.reset();
}

void DosFileSystem::protect(const DosFile& file) {
  struct stat st {};
  if (file.is_open() && ::fstat(file.fd_.get(), &st) == 0) {
    protected_.emplace_back(st.st_dev, st.st_ino);
  }
}

void DosFileSystem::protect_host_file(const std::string& host_path) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) == 0) protected_.emplace_back(st.st_dev, st.st_ino);
}

bool DosFileSystem::is_protected(dev_t device, ino_t inode) const {
  return std::find(protected_.begin(), protected_.end(), std::make_pair(device, inode)) !=
         protected_.end();
}

void DosFileSystem::Listing::add(const std::string& name) {
  std::vector<std::string>& names = by_folded[FoldAsciiCase(name)];
  auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at == names.end() || *at != name) names.insert(at, name);
}

bool DosFileSystem::Listing::match(const std::string& name, std::string& actual) const {
  auto alike = by_folded.find(FoldAsciiCase(name));
  if (alike == by_folded.end()) return false;
  const std::vector<std::string>& names = alike->second;
  actual = std::find(names.begin(), names.end(), name) != names.end() ? name : names.front();
  return true;
}

namespace {

// Reads a directory's names into `listing` and closes it; false and `error` on failure.
template <typename Listing>
[[nodiscard]] bool ReadNames(DIR* dir, Listing& listing, uint16_t& error) {
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    listing.add(std::string(name));
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) {
    error = DosErrorFromErrno(err, FileOp::kRead);
    return false;
  }
  return true;
}

// The error of a directory that cannot be listed (EACCES aside).
[[nodiscard]] uint16_t ListingError(int err) {
  return err == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(err, FileOp::kOpen);
}

}  // namespace

DosFileSystem::Listing* DosFileSystem::listing(const std::string& directory, uint16_t& error) {
  auto known = directory_ids_.find(directory);
  if (known != directory_ids_.end()) return &listings_.at(known->second);

  // One listing per directory, however it is reached (links inside the drive give a
  // directory more than one path), so that a name made through one path is seen through
  // every other.
  Listing fresh;
  UniqueFd fd = open_beneath(directory, O_RDONLY | O_DIRECTORY);
  if (!fd.valid()) {
    if (errno != EACCES) {
      error = ListingError(errno);
      return nullptr;
    }
    // May be searched but not listed: names are taken as given.
    fresh.readable = false;
    fd = open_beneath(directory, O_PATH | O_DIRECTORY);
    if (!fd.valid()) {
      error = ListingError(errno);
      return nullptr;
    }
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    error = DosErrorFromErrno(errno, FileOp::kOpen);
    return nullptr;
  }
  const DirectoryId id{st.st_dev, st.st_ino};
  auto cached = listings_.find(id);
  if (cached == listings_.end()) {
    if (fresh.readable) {
      DIR* dir = ::fdopendir(fd.get());
      if (dir == nullptr) {
        error = DosErrorFromErrno(errno, FileOp::kOpen);
        return nullptr;
      }
      static_cast<void>(fd.release());  // the DIR owns it now
      if (!ReadNames(dir, fresh, error)) return nullptr;
    }
    cached = listings_.emplace(id, std::move(fresh)).first;
  }
  directory_ids_.emplace(directory, id);
  return &cached->second;
}

DosFileSystem::Listing* DosFileSystem::host_listing(const std::string& directory, uint16_t& error) {
  auto cached = host_listings_.find(directory);
  if (cached != host_listings_.end()) return &cached->second;

  Listing fresh;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    if (errno != EACCES) {
      error = ListingError(errno);
      return nullptr;
    }
    fresh.readable = false;
  } else if (!ReadNames(dir, fresh, error)) {
    return nullptr;
  }
  return &host_listings_.emplace(directory, std::move(fresh)).first->second;
}

uint16_t DosFileSystem::find(const std::string& directory, const std::string& name,
                             std::string& actual, bool& found) {
  actual = name;
  found = false;
  uint16_t error = dos_error::kNone;
  Listing* names = listing(directory, error);
  if (names == nullptr) return error;
  if (!names->readable) {
    // Only a guess, as a listing is: what is made is decided by the open.
    const BeneathDirectory* held = enter(directory, error);
    if (held == nullptr) return error;
    struct stat st {};
    found = ::fstatat(held->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return dos_error::kNone;
  }
  found = names->match(name, actual);
  return dos_error::kNone;
}

void DosFileSystem::remember(const std::string& directory, const std::string& name) {
  auto known = directory_ids_.find(directory);
  // A directory not listed yet will show the name when it is.
  if (known == directory_ids_.end()) return;
  Listing& names = listings_.at(known->second);
  if (names.readable) names.add(name);
}

DosFileSystem::Target DosFileSystem::locate(std::string_view dos_path) {
  Target target;
  DosPathParts parts = ParseDosPath(dos_path);
  if (parts.error != dos_error::kNone) {
    target.error = parts.error;
    return target;
  }
  target.ends_in_separator = parts.ends_in_separator;
  if (parts.names.empty()) {
    target.exists = true;  // the root
    return target;
  }
  for (std::size_t i = 0; i < parts.names.size(); ++i) {
    std::string actual;
    bool found = false;
    if (uint16_t error = find(target.directory, parts.names[i], actual, found)) {
      target.error = error;
      return target;
    }
    if (i + 1 < parts.names.size()) {
      if (!found) {
        target.error = dos_error::kPathNotFound;
        return target;
      }
      target.directory = JoinRelative(target.directory, actual);
    } else {
      target.name = std::move(actual);
      target.exists = found;
    }
  }
  return target;
}

DosFileSystem::Resolution DosFileSystem::resolve(std::string_view dos_path) {
  Target target = locate(dos_path);
  Resolution resolution;
  resolution.error = target.error;
  if (target.error == dos_error::kNone) {
    const std::string relative = JoinRelative(target.directory, target.name);
    resolution.host_path = relative.empty() ? root_ : JoinHostPath(root_, relative);
    resolution.exists = target.exists;
  }
  return resolution;
}

uint16_t DosFileSystem::open_read(std::string_view dos_path, DosFile& file) {
  Target target = locate(dos_path);
  if (target.error != dos_error::kNone) return target.error;
  if (target.name.empty() || target.ends_in_separator) return dos_error::kPathNotFound;
  // A name missing from the listing is still tried as given: the open tells.
  const std::string relative = JoinRelative(target.directory, target.name);
  UniqueFd fd = open_beneath(relative, kOpenForReading);
  if (!fd.valid()) {
    return OpenError(errno, FileOp::kOpen, [&](struct stat& st) {
      UniqueFd name = open_beneath(relative, O_PATH);
      return name.valid() && ::fstat(name.get(), &st) == 0;
    });
  }
  int64_t size = 0;
  if (uint16_t error = CheckRegularForReading(fd, size)) return error;
  file = DosFile(std::move(fd), size);
  return dos_error::kNone;
}

uint16_t DosFileSystem::make_at(std::string_view dos_path,
                                const std::function<uint16_t(const Target&)>& refuse,
                                const MakeStep& make) {
  for (int attempt = 1;; ++attempt) {
    // The names are looked up in the listings; the directory is then opened by the path
    // they give. A listing read from another directory than the one open now (the path
    // was given to another directory since) sends the lookup round again.
    Target target = locate(dos_path);
    if (target.error != dos_error::kNone) return target.error;
    if (uint16_t error = refuse(target)) return error;
    uint16_t error = dos_error::kNone;
    const BeneathDirectory* directory = enter(target.directory, error);
    if (directory == nullptr) return error;
    const bool last = attempt == kAttempts;
    if (!listed_as(target.directory, *directory) && !last) {
      forget_paths();
      continue;
    }
    bool left = false;
    error = make(*directory, target, left);
    if (!left || last) return error;
    forget_paths();  // the directory was moved out of the drive: resolve the path again
  }
}

uint16_t DosFileSystem::create(std::string_view dos_path, DosFile& file) {
  return make_at(
      dos_path,
      [](const Target& target) {
        return target.name.empty() || target.ends_in_separator ? dos_error::kPathNotFound
                                                               : dos_error::kNone;
      },
      [&](const BeneathDirectory& directory, const Target& target, bool& left) {
        return open_for_writing(directory, target, file, left);
      });
}

uint16_t DosFileSystem::hand_over(const BeneathDirectory& directory, const std::string& name,
                                  UniqueFd fd, DosFile& file, bool& left) {
  if (!directory.still_beneath()) {
    // Moved out of the drive between its check and the open: the name made there goes.
    fd.reset();
    ::unlinkat(directory.fd(), name.c_str(), 0);
    left = true;
    return dos_error::kAccessDenied;
  }
  file = DosFile(std::move(fd), 0);
  return dos_error::kNone;
}

uint16_t DosFileSystem::open_for_writing(const BeneathDirectory& directory, const Target& target,
                                         DosFile& file, bool& left) {
  if (!target.exists) {
    // A name the directory does not hold is created outright, as a new file: O_EXCL
    // follows no link. Only when it has turned up since the directory was read is it
    // treated as an existing name.
    UniqueFd fd(::openat(directory.fd(), target.name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    const int err = errno;
    remember(target.directory, target.name);
    if (fd.valid()) return hand_over(directory, target.name, std::move(fd), file, left);
    if (err != EEXIST) return DosErrorFromErrno(err, FileOp::kCreate);
  }
  return overwrite(directory, target.directory, target.name, file, left);
}

uint16_t DosFileSystem::overwrite(const BeneathDirectory& start, const std::string& directory_path,
                                  const std::string& name, DosFile& file, bool& left) {
  const BeneathDirectory* directory = &start;
  std::string place_path = directory_path;  // relative to the drive
  std::string entry = name;
  BeneathDirectory link_directory;  // the directory a link led to
  int links = 0;

  // Each round looks at the name, then opens it and decides on the descriptor. The look
  // only finds links to follow and refuses what is plainly no regular file without
  // opening it (a device is not opened at all); a name changed between the look and the
  // open sends the loop round again.
  for (int round = 0; round < kMaxLinks + kAttempts; ++round) {
    struct stat st {};
    if (::fstatat(directory->fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return DosErrorFromErrno(errno, FileOp::kCreate);
      // Nothing (any more) by that name, or a dangling link's target: a new file.
      UniqueFd fd(::openat(directory->fd(), entry.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (fd.valid()) return hand_over(*directory, entry, std::move(fd), file, left);
      if (errno == EEXIST) continue;  // made meanwhile
      return DosErrorFromErrno(errno, FileOp::kCreate);
    }

    if (S_ISLNK(st.st_mode)) {
      // A link is followed only while its target stays beneath the drive: the target is
      // taken from the link's own directory and that directory is opened beneath the
      // drive's, so an absolute target or a climb above the root fails here, before
      // anything is created.
      if (++links > kMaxLinks) return DosErrorFromErrno(ELOOP, FileOp::kCreate);
      std::string target;
      if (!ReadLink(directory->fd(), entry, target)) {
        if (errno == EINVAL || errno == ENOENT) continue;  // no link any more
        return DosErrorFromErrno(errno, FileOp::kCreate);
      }
      if (target.empty()) return dos_error::kPathNotFound;
      if (target.front() == '/') return dos_error::kAccessDenied;
      const std::string path = JoinRelative(place_path, target);
      const std::size_t slash = path.rfind('/');
      std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
      std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
      // A target that ends in a directory ("..", "x/") is no file to write.
      if (last.empty() || last == "." || last == "..") return dos_error::kAccessDenied;
      UniqueFd opened = open_beneath(parent, O_PATH | O_DIRECTORY);
      if (!opened.valid()) return DosErrorFromErrno(errno, FileOp::kCreate);
      if (!link_directory.hold(std::move(opened), drive_.id())) {
        left = errno == EXDEV;  // moved out since it was opened: resolve again
        return DosErrorFromErrno(errno, FileOp::kCreate);
      }
      directory = &link_directory;
      place_path = std::move(parent);
      entry = std::move(last);
      continue;
    }
    if (!S_ISREG(st.st_mode)) return dos_error::kAccessDenied;

    // Opened as it is, not truncated, to check what the name holds: the host's access
    // check, a file being run (ETXTBSY). O_NONBLOCK, so that a FIFO put in its place does
    // not block the open.
    UniqueFd fd(::openat(directory->fd(), entry.c_str(),
                         O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
      if (errno == ENOENT || errno == ELOOP) continue;  // gone, or a link now: look again
      // A FIFO without a reader, a socket or a device without its driver put in its place.
      return OpenError(errno, FileOp::kCreate, [&](struct stat& now) {
        return ::fstatat(directory->fd(), entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
      });
    }
    if (::fstat(fd.get(), &st) != 0) return DosErrorFromErrno(errno, FileOp::kCreate);
    // The read-only attribute is the owner's write permission. Root could open such a
    // file for writing, so it is checked here. Only a regular file is written: a FIFO
    // would block, a device is no file of the package's.
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0 || is_protected(st.st_dev, st.st_ino)) {
      return dos_error::kAccessDenied;
    }
    return replace(*directory, entry, st, std::move(fd), file, left);
  }
  return dos_error::kAccessDenied;  // the name keeps changing
}

uint16_t DosFileSystem::replace(const BeneathDirectory& directory, const std::string& name,
                                const struct stat& old, UniqueFd old_fd, DosFile& file,
                                bool& left) {
  // The new file is made beside the old one under a name of its own, then renamed over
  // the name: the name now holds an empty file, as after a truncation, and whatever the
  // old file is also called keeps its content. The old file is not truncated in place
  // even when it shows one link: its link count can drop to one between the check and
  // the truncation (its name in the drive renamed over), leaving a name outside.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = ".mvinstall-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(++temporary_names_) + ".tmp";
    UniqueFd fd(::openat(directory.fd(), temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      if ((errno == EACCES || errno == EPERM) && old.st_nlink == 1) {
        return truncate_in_place(directory, std::move(old_fd), file, left);
      }
      return DosErrorFromErrno(errno, FileOp::kCreate);
    }
    // It looks to this name as the old file did: the same owner (where the host lets a
    // file be given away, as it lets root) and permissions.
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      // Kept as this process's own.
    }
    if (::fchmod(fd.get(), old.st_mode & 0777) != 0 ||
        ::renameat(directory.fd(), temporary.c_str(), directory.fd(), name.c_str()) != 0) {
      const int err = errno;
      ::unlinkat(directory.fd(), temporary.c_str(), 0);
      return DosErrorFromErrno(err, FileOp::kCreate);
    }
    return hand_over(directory, name, std::move(fd), file, left);
  }
  return dos_error::kAccessDenied;
}

uint16_t DosFileSystem::truncate_in_place(const BeneathDirectory& directory, UniqueFd fd,
                                          DosFile& file, bool& left) {
  // Only where this process may make no new name in the directory: a file it may write
  // in a directory it may not. Whoever may rename names there could swap the name, but
  // the host lets them link only files they can write themselves.
  if (!directory.still_beneath()) {
    left = true;
    return dos_error::kAccessDenied;
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      ::ftruncate(fd.get(), 0) != 0) {
    return DosErrorFromErrno(errno, FileOp::kCreate);
  }
  file = DosFile(std::move(fd), 0);  // truncated: its size is 0
  return dos_error::kNone;
}

uint16_t DosFileSystem::make_directory(std::string_view dos_path) {
  return make_at(
      dos_path,
      [](const Target& target) {
        return target.name.empty() || target.exists ? dos_error::kAccessDenied : dos_error::kNone;
      },
      [&](const BeneathDirectory& directory, const Target& target, bool& left) {
        return new_directory(directory, target, left);
      });
}

uint16_t DosFileSystem::new_directory(const BeneathDirectory& directory, const Target& target,
                                      bool& left) {
  // mkdirat follows no link in the last name.
  if (::mkdirat(directory.fd(), target.name.c_str(), 0777) != 0) {
    return DosErrorFromErrno(errno, FileOp::kMakeDirectory);
  }
  if (!directory.still_beneath()) {
    // Made outside: the parent was moved out of the drive meanwhile.
    ::unlinkat(directory.fd(), target.name.c_str(), AT_REMOVEDIR);
    left = true;
    return dos_error::kAccessDenied;
  }
  remember(target.directory, target.name);
  // New, so empty: no need to read it. It is kept open, since the entries that follow
  // are made in it.
  BeneathDirectory made;
  if (made.hold_child(directory, target.name)) {
    const std::string path = JoinRelative(target.directory, target.name);
    listings_.insert_or_assign(made.id(), Listing{});
    directory_ids_.insert_or_assign(path, made.id());
    kept_ = std::move(made);  // `directory` may be the kept one: it is not used after this
    kept_path_ = path;
  }
  return dos_error::kNone;
}

uint16_t DosFileSystem::open_host_read(const std::string& host_path, DosFile& file) {
  if (host_path.find('\0') != std::string::npos) return dos_error::kPathNotFound;
  std::string directory;
  std::string name = host_path;
  const std::size_t slash = host_path.rfind('/');
  if (slash != std::string::npos) {
    directory = host_path.substr(0, slash == 0 ? 1 : slash);
    name = host_path.substr(slash + 1);
  }
  if (name.empty()) return dos_error::kFileNotFound;

  uint16_t error = dos_error::kNone;
  Listing* names = host_listing(directory, error);
  if (names == nullptr) return error;
  std::string actual = name;
  if (names->readable) names->match(name, actual);
  const std::string path = JoinHostPath(directory, actual);

  // O_NONBLOCK: a FIFO of that name is refused at once instead of waited on.
  UniqueFd fd(::open(path.c_str(), kOpenForReading));
  if (!fd.valid()) {
    return OpenError(errno, FileOp::kOpen,
                     [&](struct stat& st) { return ::stat(path.c_str(), &st) == 0; });
  }
  int64_t size = 0;
  if (uint16_t error = CheckRegularForReading(fd, size)) return error;
  file = DosFile(std::move(fd), size);
  return dos_error::kNone;
}

}  // namespace mv
