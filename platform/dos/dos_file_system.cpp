#include "platform/dos/dos_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace mv {

namespace {

// As many symbolic links as the kernel follows in one resolution.
constexpr int kMaxLinks = 40;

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
  if (::fstat(fd.get(), &st) != 0) return DosErrorFromErrno(errno, FileOp::Open);
  if (!S_ISREG(st.st_mode)) return dos_error::kAccessDenied;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return DosErrorFromErrno(errno, FileOp::Open);
  }
  size = static_cast<int64_t>(st.st_size);
  return dos_error::kNone;
}

// The error of an open for reading that failed. A socket, or a device without its driver,
// fails the open itself (ENXIO and the like): when the name is no regular file, that is
// the refusal of any non-regular file, 5. `stat_name` looks at the name without opening it.
template <typename StatName>
[[nodiscard]] uint16_t OpenForReadingError(int err, StatName stat_name) {
  if (err == ENXIO || err == ENODEV || err == ENOMEDIUM) {
    struct stat st {};
    if (stat_name(st) && !S_ISREG(st.st_mode)) return dos_error::kAccessDenied;
  }
  return DosErrorFromErrno(err, FileOp::Open);
}

constexpr int kOpenForReading = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

uint16_t DosErrorFromErrno(int err, FileOp op) {
  const bool makes_entry = op == FileOp::Create || op == FileOp::MakeDirectory;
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
      return op == FileOp::Open || op == FileOp::Read ? dos_error::kReadFault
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
  if (n < 0) return DosErrorFromErrno(errno, FileOp::Read);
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
    if (n < 0) return DosErrorFromErrno(errno, FileOp::Write);
    if (n == 0) return dos_error::kWriteError;
    written += static_cast<std::size_t>(n);
    position_ += n;
  }
  return dos_error::kNone;
}

uint16_t DosFile::close() {
  const int err = fd_.close();
  return err == 0 ? dos_error::kNone : DosErrorFromErrno(err, FileOp::Close);
}

// ---------------------------------------------------------------------------------
// DosFileSystem

DosFileSystem::DosFileSystem(std::string drive_c_root, BeneathResolver resolver)
    : root_(DriveRoot(drive_c_root)), resolver_(resolver) {
  root_fd_.reset(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd_.valid()) {
    root_error_ = errno;
  } else if (resolver_ == BeneathResolver::kKernel && !KernelResolvesBeneath(root_fd_.get())) {
    resolver_ = BeneathResolver::kWalk;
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

int DosFileSystem::directory_fd(const std::string& directory, uint16_t& error) {
  if (directory_fd_.valid() && directory_fd_path_ == directory) return directory_fd_.get();
  directory_fd_.reset();
  UniqueFd opened = open_beneath(directory, O_PATH | O_DIRECTORY);
  if (!opened.valid()) {
    error = DosErrorFromErrno(errno, FileOp::Create);
    return -1;
  }
  directory_fd_ = std::move(opened);
  directory_fd_path_ = directory;
  return directory_fd_.get();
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
    error = DosErrorFromErrno(err, FileOp::Read);
    return false;
  }
  return true;
}

// The error of a directory that cannot be listed (EACCES aside).
[[nodiscard]] uint16_t ListingError(int err) {
  return err == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(err, FileOp::Open);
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
    error = DosErrorFromErrno(errno, FileOp::Open);
    return nullptr;
  }
  const DirectoryId id{st.st_dev, st.st_ino};
  auto cached = listings_.find(id);
  if (cached == listings_.end()) {
    if (fresh.readable) {
      DIR* dir = ::fdopendir(fd.get());
      if (dir == nullptr) {
        error = DosErrorFromErrno(errno, FileOp::Open);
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
    const int fd = directory_fd(directory, error);
    if (fd < 0) return error;
    struct stat st {};
    found = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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
    return OpenForReadingError(errno, [&](struct stat& st) {
      UniqueFd name = open_beneath(relative, O_PATH);
      return name.valid() && ::fstat(name.get(), &st) == 0;
    });
  }
  int64_t size = 0;
  if (uint16_t error = CheckRegularForReading(fd, size)) return error;
  file = DosFile(std::move(fd), size);
  return dos_error::kNone;
}

uint16_t DosFileSystem::create(std::string_view dos_path, DosFile& file) {
  Target target = locate(dos_path);
  if (target.error != dos_error::kNone) return target.error;
  if (target.name.empty() || target.ends_in_separator) return dos_error::kPathNotFound;

  uint16_t error = dos_error::kNone;
  const int directory = directory_fd(target.directory, error);
  if (directory < 0) return error;
  if (!target.exists) {
    // A name the directory does not hold is created outright, as a new file: O_EXCL
    // follows no link. Only when it has turned up since the directory was read is it
    // treated as an existing name.
    const int fd = ::openat(directory, target.name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const int err = errno;
    remember(target.directory, target.name);
    if (fd >= 0) {
      file = DosFile(UniqueFd(fd), 0);
      return dos_error::kNone;
    }
    if (err != EEXIST) return DosErrorFromErrno(err, FileOp::Create);
  }
  return overwrite(target.directory, target.name, file);
}

uint16_t DosFileSystem::overwrite(const std::string& directory_path, const std::string& name,
                                  DosFile& file) {
  uint16_t error = dos_error::kNone;
  int directory = directory_fd(directory_path, error);
  if (directory < 0) return error;
  std::string place_path = directory_path;  // relative to the drive
  std::string entry = name;
  UniqueFd link_directory;  // the directory a link led to

  for (int links = 0;; ++links) {
    struct stat st {};
    if (::fstatat(directory, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return DosErrorFromErrno(errno, FileOp::Create);
      // Nothing (any more) by that name, or a dangling link's target: a new file.
      const int fd = ::openat(directory, entry.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) return DosErrorFromErrno(errno, FileOp::Create);
      file = DosFile(UniqueFd(fd), 0);
      return dos_error::kNone;
    }

    if (S_ISLNK(st.st_mode)) {
      // A link is followed only while its target stays beneath the drive: the target is
      // taken from the link's own directory and that directory is opened beneath the
      // drive's, so an absolute target or a climb above the root fails here, before
      // anything is created.
      if (links == kMaxLinks) return DosErrorFromErrno(ELOOP, FileOp::Create);
      std::string target;
      if (!ReadLink(directory, entry, target)) return DosErrorFromErrno(errno, FileOp::Create);
      if (target.empty()) return dos_error::kPathNotFound;
      if (target.front() == '/') return dos_error::kAccessDenied;
      const std::string path = JoinRelative(place_path, target);
      const std::size_t slash = path.rfind('/');
      std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
      std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
      // A target that ends in a directory ("..", "x/") is no file to write.
      if (last.empty() || last == "." || last == "..") return dos_error::kAccessDenied;
      link_directory = open_beneath(parent, O_PATH | O_DIRECTORY);
      if (!link_directory.valid()) return DosErrorFromErrno(errno, FileOp::Create);
      directory = link_directory.get();
      place_path = std::move(parent);
      entry = std::move(last);
      continue;
    }

    // The read-only attribute is the owner's write permission. Root could open such a
    // file for writing, so it is checked here, before any truncation. Only a regular
    // file is written: a FIFO would block, a device is no file of the package's.
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0 || is_protected(st.st_dev, st.st_ino)) {
      return dos_error::kAccessDenied;
    }
    if (st.st_nlink > 1) return replace(directory, entry, st, file);

    UniqueFd fd(::openat(directory, entry.c_str(),
                         O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return DosErrorFromErrno(errno, FileOp::Create);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
      return DosErrorFromErrno(errno, FileOp::Create);
    }
    file = DosFile(std::move(fd), 0);  // truncated: its size is 0
    return dos_error::kNone;
  }
}

uint16_t DosFileSystem::replace(int directory, const std::string& name, const struct stat& old,
                                DosFile& file) {
  // The new file is made beside the old one under a name of its own, then renamed over
  // it: the name now holds an empty file, as after a truncation, and the file's other
  // names keep the old content.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = ".mvinstall-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(++temporary_names_) + ".tmp";
    UniqueFd fd(::openat(directory, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return DosErrorFromErrno(errno, FileOp::Create);
    }
    // It looks to this name as the old file did: the same owner (where the host lets a
    // file be given away, as it lets root) and permissions.
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      // Kept as this process's own.
    }
    if (::fchmod(fd.get(), old.st_mode & 0777) != 0 ||
        ::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) {
      const int err = errno;
      ::unlinkat(directory, temporary.c_str(), 0);
      return DosErrorFromErrno(err, FileOp::Create);
    }
    file = DosFile(std::move(fd), 0);
    return dos_error::kNone;
  }
  return dos_error::kAccessDenied;
}

uint16_t DosFileSystem::make_directory(std::string_view dos_path) {
  Target target = locate(dos_path);
  if (target.error != dos_error::kNone) return target.error;
  if (target.name.empty() || target.exists) return dos_error::kAccessDenied;
  uint16_t error = dos_error::kNone;
  const int directory = directory_fd(target.directory, error);
  if (directory < 0) return error;
  // mkdirat follows no link in the last name.
  if (::mkdirat(directory, target.name.c_str(), 0777) != 0) {
    return DosErrorFromErrno(errno, FileOp::MakeDirectory);
  }
  remember(target.directory, target.name);
  // New, so empty: no need to read it.
  struct stat st {};
  if (::fstatat(directory, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    const DirectoryId id{st.st_dev, st.st_ino};
    listings_.insert_or_assign(id, Listing{});
    directory_ids_.insert_or_assign(JoinRelative(target.directory, target.name), id);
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
    return OpenForReadingError(errno,
                               [&](struct stat& st) { return ::stat(path.c_str(), &st) == 0; });
  }
  int64_t size = 0;
  if (uint16_t error = CheckRegularForReading(fd, size)) return error;
  file = DosFile(std::move(fd), size);
  return dos_error::kNone;
}

}  // namespace mv
