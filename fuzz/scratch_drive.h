#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace mv::fuzz {

// A scratch directory (removed when the object dies; in /dev/shm unless TMPDIR names
// another place) holding drive C: and, beside it, a
// directory outside the drive that links in the drive point into:
//   out/SECRET.TXT, out/HARD.TXT, out/DIR/      src/progdata.mv (the package)
//   C/INSIDE.TXT            C/MV/
//   C/MV/LINK    -> ../../out/DIR        C/MV/ABS      -> <out>/DIR
//   C/MV/FINAL   -> ../../out/SECRET.TXT C/MV/ABSFINAL -> <out>/SECRET.TXT
//   C/MV/DANGLE  -> ../../out/NEW.TXT    C/MV/DANGLEIN -> NEW.TXT
//   C/MV/UP      -> ../INSIDE.TXT        C/MV/SUB      -> ../MV
//   C/MV/LOOP    -> LOOP                 C/UIT         -> ../out/DIR
//   C/SELF.MV    -> ../src/progdata.mv
//   C/HARD.TXT: a hard link of out/HARD.TXT; C/PKG.MV: a hard link of the package
class ScratchDrive {
 public:
  ScratchDrive();

  const std::string& drive() const { return drive_; }
  const std::string& outside() const { return outside_; }
  const std::string& package() const { return package_; }

  // Writes the package in place (its hard link in the drive stays one).
  void write_package(const unsigned char* data, std::size_t size) const;
  // Puts drive C: back as it is described above: made anew unless it still is so (the same
  // names, contents, link targets and link counts).
  void restore();
  // Whether the directory outside is as it was made: the same names, kinds and contents
  // (a file's link count drops when its name in the drive gets a new file).
  bool outside_unchanged() const;

 private:
  test::TempDir base_;
  std::string drive_;
  std::string outside_;
  std::string package_;
  void rebuild() const;

  std::map<std::string, std::string> outside_made_;
  std::map<std::string, std::string> made_;  // the drive as made
};

// The number of descriptors this process has open.
int OpenDescriptors();

}  // namespace mv::fuzz
