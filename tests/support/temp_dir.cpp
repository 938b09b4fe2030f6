/*
 * Gives a test its own directory and small helpers to write and read files in it. The constructor
 * creates the directory under a unique name, and the destructor first restores the owner's rights
 * and then deletes the tree, ignoring errors.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mv::test {

namespace {

// A short base keeps paths shown on the 80-column screen on one row.
std::string TemporaryDirectory() {
  std::error_code ec;
  return std::filesystem::is_directory("/tmp", ec) ? "/tmp"
                                                   : std::filesystem::temp_directory_path().string();
}

}  // namespace

TempDir::TempDir() : TempDir(TemporaryDirectory()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = parent + "/mvtest-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp in " + parent + " failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and directories left by a test must not stop the clean-up. Links
  // are left alone: their targets may lie outside.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows a link and would alter its target.
    if (it->is_symlink(ec)) continue;
    // This runs before the iterator moves on and enters the directory, so one left without read or
    // search rights can still be walked.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write_file(const std::string& relative, const std::string& content) const {
  std::filesystem::path full = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full.string();
}

bool TempDir::read_file(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Reached only once the file is open; on failure `content` keeps its old value.
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string FileContent(const std::string& path) {
  std::string content;
  // The marker tells a missing file from an empty one, which gives "".
  return TempDir::read_file(path, content) ? content : "<missing>";
}

}  // namespace mv::test
