#include "fuzz/scratch_drive.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/tree_contents.h"

namespace mv::fuzz {

namespace {

namespace fs = std::filesystem;

// A file system in memory where there is one: every input makes and removes files.
std::string ScratchParent() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  return ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
}

}  // namespace

int OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) {
    std::perror("opendir /proc/self/fd");
    std::abort();
  }
  int count = -1;  // the listing's own descriptor does not count
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

ScratchDrive::ScratchDrive()
    : base_(ScratchParent()),
      drive_(base_ / "C"),
      outside_(base_ / "out"),
      package_(base_ / "src/progdata.mv") {
  fs::create_directories(outside_ + "/DIR");
  base_.write_file("out/SECRET.TXT", "outside: secret");
  base_.write_file("out/HARD.TXT", "outside: shared");
  base_.write_file("src/progdata.mv", "");
  restore();
  outside_made_ = test::TreeContents(outside_);
}

void ScratchDrive::write_package(const unsigned char* data, std::size_t size) const {
  // Truncated and written in place: the same file, so its hard link in the drive stays.
  base_.write_file("src/progdata.mv", std::string(reinterpret_cast<const char*>(data), size));
}

void ScratchDrive::restore() {
  // The link counts show a hard link that was broken.
  if (!made_.empty() && test::TreeContents(drive_, true) == made_) return;  // as made
  rebuild();
  made_ = test::TreeContents(drive_, true);
}

void ScratchDrive::rebuild() const {
  fs::remove_all(drive_);
  fs::create_directories(drive_ + "/MV");
  base_.write_file("C/INSIDE.TXT", "inside");
  fs::create_symlink("../../out/DIR", drive_ + "/MV/LINK");
  fs::create_symlink(outside_ + "/DIR", drive_ + "/MV/ABS");
  fs::create_symlink("../../out/SECRET.TXT", drive_ + "/MV/FINAL");
  fs::create_symlink(outside_ + "/SECRET.TXT", drive_ + "/MV/ABSFINAL");
  fs::create_symlink("../../out/NEW.TXT", drive_ + "/MV/DANGLE");
  fs::create_symlink("NEW.TXT", drive_ + "/MV/DANGLEIN");
  fs::create_symlink("../INSIDE.TXT", drive_ + "/MV/UP");
  fs::create_symlink("../MV", drive_ + "/MV/SUB");
  fs::create_symlink("LOOP", drive_ + "/MV/LOOP");
  fs::create_symlink("../out/DIR", drive_ + "/UIT");
  fs::create_symlink("../src/progdata.mv", drive_ + "/SELF.MV");
  fs::create_hard_link(outside_ + "/HARD.TXT", drive_ + "/HARD.TXT");
  fs::create_hard_link(package_, drive_ + "/PKG.MV");
}

bool ScratchDrive::outside_unchanged() const {
  return test::TreeContents(outside_) == outside_made_;
}

}  // namespace mv::fuzz
