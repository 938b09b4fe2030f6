#pragma once

#include <string>

namespace mv::test {

// A fresh directory under the system's temporary directory (or under `parent`), removed
// with its contents when the object dies.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes a file (creating its directories) and returns its full path.
  std::string write_file(const std::string& relative, const std::string& content) const;
  // The content of a file, or nothing when it cannot be read.
  static bool read_file(const std::string& path, std::string& content);

 private:
  std::string path_;
};

// The content of a file, or "<missing>" when it cannot be read.
std::string FileContent(const std::string& path);

}  // namespace mv::test
