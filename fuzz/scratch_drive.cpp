#include "fuzz/scratch_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/unique_fd.h"

namespace mv::fuzz {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void SetUpFailed(const std::string& what) {
  std::perror(what.c_str());
  std::abort();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) SetUpFailed("write " + path);
}

void Symlink(const std::string& target, const std::string& name) {
  if (::symlink(target.c_str(), name.c_str()) != 0) SetUpFailed("symlink " + name);
}

void HardLink(const std::string& existing, const std::string& name) {
  if (::link(existing.c_str(), name.c_str()) != 0) SetUpFailed("link " + name);
}

void MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) SetUpFailed("mkdir " + path);
}

}  // namespace

namespace {

// Adds what is under the directory `fd` (named `path`) to `seen`; takes `fd` over.
void AddTree(int fd, const std::string& path, bool link_counts,
             std::map<std::string, std::string>& seen) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    seen[path] = "<unreadable>";
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = path + "/" + name;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      seen[full] = "<gone>";
      continue;
    }
    std::string& what = seen[full];
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlinkat(::dirfd(dir), name.c_str(), target, sizeof target);
      what = "-> " + std::string(target, n < 0 ? 0 : static_cast<std::size_t>(n));
    } else if (S_ISDIR(st.st_mode)) {
      what = "<dir>";
      const int sub = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub >= 0) AddTree(sub, full, link_counts, seen);
    } else if (S_ISREG(st.st_mode)) {
      if (link_counts) what = "<" + std::to_string(st.st_nlink) + " links> ";
      const UniqueFd file(::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_CLOEXEC));
      char buffer[4096];
      ssize_t n;
      while (file.valid() && (n = ::read(file.get(), buffer, sizeof buffer)) > 0) {
        what.append(buffer, static_cast<std::size_t>(n));
      }
    } else {
      what = "<other>";
    }
  }
  ::closedir(dir);
}

}  // namespace

std::map<std::string, std::string> TreeSnapshot(const std::string& directory, bool link_counts) {
  std::map<std::string, std::string> seen;
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    seen[directory] = "<missing>";
  } else {
    AddTree(fd, directory, link_counts, seen);
  }
  return seen;
}

int OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) SetUpFailed("opendir /proc/self/fd");
  int count = -1;  // the listing's own descriptor does not count
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

ScratchDrive::ScratchDrive() {
  // A file system in memory where there is one: every input makes and removes files.
  const char* tmp = std::getenv("TMPDIR");
  std::string parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (tmp == nullptr && ::access("/dev/shm", W_OK | X_OK) == 0) parent = "/dev/shm";
  std::string pattern = parent + "/mvfuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) SetUpFailed("mkdtemp");
  base_ = pattern;
  drive_ = base_ + "/C";
  outside_ = base_ + "/out";
  package_ = base_ + "/src/progdata.mv";
  MakeDirectory(outside_);
  MakeDirectory(outside_ + "/DIR");
  WriteFile(outside_ + "/SECRET.TXT", "outside: secret");
  WriteFile(outside_ + "/HARD.TXT", "outside: shared");
  MakeDirectory(base_ + "/src");
  WriteFile(package_, "");
  restore();
  outside_made_ = TreeSnapshot(outside_);
}

ScratchDrive::~ScratchDrive() {
  std::error_code ec;
  fs::remove_all(base_, ec);
}

void ScratchDrive::write_package(const unsigned char* data, std::size_t size) const {
  UniqueFd fd(::open(package_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!fd.valid()) SetUpFailed("open " + package_);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd.get(), data + done, size - done);
    if (n <= 0) SetUpFailed("write " + package_);
    done += static_cast<std::size_t>(n);
  }
}

void ScratchDrive::restore() {
  // The link counts show a hard link that was broken.
  if (!made_.empty() && TreeSnapshot(drive_, true) == made_) return;  // as made
  rebuild();
  made_ = TreeSnapshot(drive_, true);
}

void ScratchDrive::rebuild() const {
  std::error_code ec;
  fs::remove_all(drive_, ec);
  if (ec) SetUpFailed("remove " + drive_ + ": " + ec.message());
  MakeDirectory(drive_);
  MakeDirectory(drive_ + "/MV");
  WriteFile(drive_ + "/INSIDE.TXT", "inside");
  Symlink("../../out/DIR", drive_ + "/MV/LINK");
  Symlink(outside_ + "/DIR", drive_ + "/MV/ABS");
  Symlink("../../out/SECRET.TXT", drive_ + "/MV/FINAL");
  Symlink(outside_ + "/SECRET.TXT", drive_ + "/MV/ABSFINAL");
  Symlink("../../out/NEW.TXT", drive_ + "/MV/DANGLE");
  Symlink("NEW.TXT", drive_ + "/MV/DANGLEIN");
  Symlink("../INSIDE.TXT", drive_ + "/MV/UP");
  Symlink("../MV", drive_ + "/MV/SUB");
  Symlink("LOOP", drive_ + "/MV/LOOP");
  Symlink("../out/DIR", drive_ + "/UIT");
  Symlink("../src/progdata.mv", drive_ + "/SELF.MV");
  HardLink(outside_ + "/HARD.TXT", drive_ + "/HARD.TXT");
  HardLink(package_, drive_ + "/PKG.MV");
}

bool ScratchDrive::outside_unchanged() const {
  return TreeSnapshot(outside_) == outside_made_;
}

}  // namespace mv::fuzz
