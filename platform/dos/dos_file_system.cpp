#include "platform/dos/dos_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/dos/dos_path.h"

namespace mv {

namespace {

std::string JoinHostPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The drive's directory as an absolute host path without a trailing '/' (the host's
// root excepted). ".." and "." in it are taken lexically; symbolic links are kept.
std::string DriveRoot(std::string given) {
  if (given.empty()) given.push_back('.');
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(given, ec);
  std::string root = ec ? given : absolute.lexically_normal().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

uint16_t DosErrorFromErrno(int err, FileOp op) {
  const bool makes_entry = op == FileOp::Create || op == FileOp::MakeDirectory;
  switch (err) {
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

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);
}

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), position_(other.position_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    position_ = other.position_;
  }
  return *this;
}

uint16_t DosFile::read(void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  ssize_t n;
  do {
    n = ::read(fd_, buffer, count);
  } while (n < 0 && errno == EINTR);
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
    ssize_t n = ::write(fd_, bytes + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, FileOp::Write);
    }
    if (n == 0) return dos_error::kWriteError;
    written += static_cast<std::size_t>(n);
    position_ += n;
  }
  return dos_error::kNone;
}

uint16_t DosFile::close() {
  int fd = std::exchange(fd_, -1);
  // The descriptor is released even when close() reports EINTR; it is not retried.
  if (::close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, FileOp::Close);
  return dos_error::kNone;
}

// ---------------------------------------------------------------------------------
// DosFileSystem

DosFileSystem::DosFileSystem(std::string drive_c_root)
    : root_(DriveRoot(std::move(drive_c_root))) {}

DosFileSystem::~DosFileSystem() {
  if (directory_fd_ >= 0) ::close(directory_fd_);
}

int DosFileSystem::directory_fd(const std::string& directory) {
  if (directory_fd_ >= 0 && directory_fd_path_ == directory) return directory_fd_;
  if (directory_fd_ >= 0) ::close(directory_fd_);
  directory_fd_ =
      ::open(directory.empty() ? "." : directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  directory_fd_path_ = directory;
  return directory_fd_;
}

uint16_t DosFileSystem::open_host_file(const std::string& path, int flags, FileOp op,
                                       DosFile& file) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorFromErrno(errno, op);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return DosErrorFromErrno(err, op);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return dos_error::kAccessDenied;
  }
  DosFile opened;
  opened.fd_ = fd;
  opened.size_ = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  file = std::move(opened);
  return dos_error::kNone;
}

void DosFileSystem::Listing::add(const std::string& name) {
  std::vector<std::string>& names = by_folded[FoldAsciiCase(name)];
  auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at == names.end() || *at != name) names.insert(at, name);
}

std::string DosFileSystem::Target::host_path() const {
  return name.empty() ? directory : JoinHostPath(directory, name);
}

DosFileSystem::Listing* DosFileSystem::listing(const std::string& directory, uint16_t& error) {
  auto cached = listings_.find(directory);
  if (cached != listings_.end()) return &cached->second;

  Listing fresh;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    int err = errno;
    if (err == EACCES) {
      // A directory that may be searched but not listed: names are taken as given.
      fresh.readable = false;
    } else {
      error = err == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(err, FileOp::Open);
      return nullptr;
    }
  } else {
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      fresh.add(std::string(name));
    }
    int err = errno;
    ::closedir(dir);
    if (err != 0) {
      error = DosErrorFromErrno(err, FileOp::Read);
      return nullptr;
    }
  }
  return &listings_.emplace(directory, std::move(fresh)).first->second;
}

uint16_t DosFileSystem::find(const std::string& directory, const std::string& name,
                             std::string& actual, bool& found) {
  actual = name;
  found = false;
  uint16_t error = dos_error::kNone;
  Listing* names = listing(directory, error);
  if (names == nullptr) return error;
  if (!names->readable) {
    struct stat st {};
    found = ::lstat(JoinHostPath(directory, name).c_str(), &st) == 0;
    return dos_error::kNone;
  }
  auto match = names->by_folded.find(FoldAsciiCase(name));
  if (match == names->by_folded.end()) return dos_error::kNone;
  const std::vector<std::string>& alike = match->second;
  found = true;
  if (std::find(alike.begin(), alike.end(), name) == alike.end()) actual = alike.front();
  return dos_error::kNone;
}

void DosFileSystem::remember(const std::string& directory, const std::string& name) {
  auto cached = listings_.find(directory);
  // A directory not listed yet will show the name when it is.
  if (cached != listings_.end() && cached->second.readable) cached->second.add(name);
}

DosFileSystem::Target DosFileSystem::locate(std::string_view dos_path) {
  Target target;
  DosPathParts parts = ParseDosPath(dos_path);
  if (parts.error != dos_error::kNone) {
    target.error = parts.error;
    return target;
  }
  target.directory = root_;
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
      target.directory = JoinHostPath(target.directory, actual);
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
    resolution.host_path = target.host_path();
    resolution.exists = target.exists;
  }
  return resolution;
}

uint16_t DosFileSystem::open_read(std::string_view dos_path, DosFile& file) {
  Target target = locate(dos_path);
  if (target.error != dos_error::kNone) return target.error;
  if (target.name.empty() || target.ends_in_separator) return dos_error::kPathNotFound;
  // A name missing from the listing is still tried as given: the open tells.
  return open_host_file(target.host_path(), O_RDONLY, FileOp::Open, file);
}

uint16_t DosFileSystem::create(std::string_view dos_path, DosFile& file) {
  Target target = locate(dos_path);
  if (target.error != dos_error::kNone) return target.error;
  if (target.name.empty() || target.ends_in_separator) return dos_error::kPathNotFound;

  const std::string full_path = target.host_path();
  const int directory = directory_fd(target.directory);
  const int at = directory >= 0 ? directory : AT_FDCWD;
  const char* name = directory >= 0 ? target.name.c_str() : full_path.c_str();
  auto open_at = [&](int flags) {
    int fd;
    do {
      fd = ::openat(at, name, flags | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
  };
  auto opened = [&](int fd) {
    DosFile created;
    created.fd_ = fd;  // new or truncated: its size is 0
    file = std::move(created);
    if (!target.exists) remember(target.directory, target.name);
    return dos_error::kNone;
  };

  if (!target.exists) {
    // A name the directory does not hold is created outright; only when it has turned
    // up since the directory was read is it treated as an existing file.
    int fd = open_at(O_CREAT | O_EXCL);
    if (fd >= 0) return opened(fd);
    if (errno != EEXIST) return DosErrorFromErrno(errno, FileOp::Create);
  }
  // The read-only attribute is the owner's write permission. Root could open such a
  // file for writing, so it is checked here, before the truncation.
  struct stat st {};
  if (::fstatat(at, name, &st, 0) == 0) {
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return dos_error::kAccessDenied;
  }
  int fd = open_at(O_CREAT | O_TRUNC);
  if (fd < 0) return DosErrorFromErrno(errno, FileOp::Create);
  return opened(fd);
}

uint16_t DosFileSystem::make_directory(std::string_view dos_path) {
  Target target = locate(dos_path);
  if (target.error != dos_error::kNone) return target.error;
  if (target.name.empty() || target.exists) return dos_error::kAccessDenied;
  const std::string path = target.host_path();
  if (::mkdir(path.c_str(), 0777) != 0) return DosErrorFromErrno(errno, FileOp::MakeDirectory);
  remember(target.directory, target.name);
  listings_.insert_or_assign(path, Listing{});  // new, so empty: no need to read it
  return dos_error::kNone;
}

uint16_t DosFileSystem::open_host_read(const std::string& host_path, DosFile& file) {
  if (host_path.find('\0') != std::string::npos) return dos_error::kPathNotFound;
  std::string directory;
  std::string name = host_path;
  std::size_t slash = host_path.rfind('/');
  if (slash != std::string::npos) {
    directory = host_path.substr(0, slash == 0 ? 1 : slash);
    name = host_path.substr(slash + 1);
  }
  if (name.empty()) return dos_error::kFileNotFound;

  std::string actual;
  bool found = false;
  if (uint16_t error = find(directory, name, actual, found)) return error;
  // The input files must be regular files: a FIFO, device or socket of that name is
  // refused at once (opened without blocking, so a FIFO without a writer does not hang).
  DosFile opened;
  const std::string path = JoinHostPath(directory, actual);
  if (uint16_t error = open_host_file(path, O_RDONLY | O_NONBLOCK, FileOp::Open, opened)) {
    return error;
  }
  struct stat st {};
  if (::fstat(opened.fd_, &st) != 0 || !S_ISREG(st.st_mode)) return dos_error::kAccessDenied;
  ::fcntl(opened.fd_, F_SETFL, ::fcntl(opened.fd_, F_GETFL) & ~O_NONBLOCK);
  file = std::move(opened);
  return dos_error::kNone;
}

}  // namespace mv
