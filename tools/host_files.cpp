#include "tools/host_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "tools/mvpack_common.h"

namespace mv::mvpack {

namespace {

namespace fs = std::filesystem;

std::string JoinDos(const std::string& prefix, const std::string& relative) {
  if (prefix.empty()) return relative;
  const char last = prefix.back();
  if (last == '\\' || last == '/' || last == ':') return prefix + relative;
  return prefix + "\\" + relative;
}

// The DOS name of a host file or directory; none, and the reason in `errors`, when its
// name has no code page 437 form.
std::optional<std::string> DosName(const fs::path& path, std::vector<std::string>& errors) {
  std::string name;
  std::string why;
  if (!ExactCp437(path.filename().string(), name, why)) {
    errors.push_back(ShownHost(path.string()) + ": the name " + why);
    return std::nullopt;
  }
  return name;
}

void Walk(const fs::path& dir, const std::string& dos_dir, const fs::path& skip,
          std::vector<PackEntry>& entries, std::vector<std::string>& errors) {
  std::vector<fs::path> files;
  std::vector<fs::path> subdirs;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code type_ec;
    const bool is_link = it->is_symlink(type_ec);
    if (it->is_directory(type_ec)) {
      if (is_link) {
        Warn(ShownHost(path.string()) + ": a link to a directory, left out");
      } else {
        subdirs.push_back(path);
      }
    } else if (it->is_regular_file(type_ec)) {
      if (!skip.empty() && fs::equivalent(path, skip, type_ec)) continue;  // the package itself
      files.push_back(path);
    } else {
      Warn(ShownHost(path.string()) + ": not a regular file or directory, left out");
    }
  }
  if (ec) throw Failure{ShownHost(dir.string()) + ": " + ec.message()};
  std::sort(files.begin(), files.end());
  std::sort(subdirs.begin(), subdirs.end());

  for (const fs::path& file : files) {
    if (auto name = DosName(file, errors)) {
      entries.push_back({file.string(), JoinDos(dos_dir, *name), HostFileSize(file.string())});
    }
  }
  for (const fs::path& sub : subdirs) {
    if (auto name = DosName(sub, errors)) Walk(sub, JoinDos(dos_dir, *name), skip, entries, errors);
  }
}

}  // namespace

uint64_t HostFileSize(const std::string& host_file) {
  struct stat st {};
  if (::stat(host_file.c_str(), &st) != 0) {
    throw Failure{ShownHost(host_file) + ": " + ErrnoText(errno)};
  }
  if (!S_ISREG(st.st_mode)) throw Failure{ShownHost(host_file) + ": not a regular file"};
  return static_cast<uint64_t>(st.st_size);
}

void CollectTree(const std::string& root, const std::string& dos_dir, const std::string& skip,
                 std::vector<PackEntry>& entries, std::vector<std::string>& errors) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw Failure{ShownHost(root) + ": not a directory"};
  Walk(root, dos_dir, skip, entries, errors);
}

void CollectPairs(const std::vector<std::string>& pairs, std::vector<PackEntry>& entries,
                  std::vector<std::string>& errors) {
  for (const std::string& pair : pairs) {
    // A DOS path holds no '=', so the last one separates.
    const std::size_t eq = pair.rfind('=');
    if (eq == std::string::npos) {
      throw UsageError{"'" + pair + "' is not HOSTFILE=DOSPATH (a directory needs --prefix)"};
    }
    const std::string host = pair.substr(0, eq);
    if (host.empty()) throw UsageError{"'" + pair + "' names no host file"};
    std::string dos;
    std::string why;
    if (!ExactCp437(pair.substr(eq + 1), dos, why)) {
      errors.push_back(ShownHost(host) + ": the DOS path " + why);
      continue;
    }
    entries.push_back({host, dos, HostFileSize(host)});
  }
}

}  // namespace mv::mvpack
