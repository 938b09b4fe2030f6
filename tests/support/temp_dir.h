#pragma once

#include <string>

namespace mv::test {

// A fresh directory under the system's temporary directory, removed with its contents
// when the object dies.
class TempDir {
 public:
  TempDir();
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

}  // namespace mv::test
