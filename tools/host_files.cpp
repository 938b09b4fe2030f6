/*
 * Turns host files into the ordered list of entries that a package is built from, either by
 * walking a directory tree or by splitting HOSTFILE=DOSPATH arguments. Both ways convert names to
 * code page 437 and take each size from the host. A name that does not convert is added to
 * `errors` and collection goes on, so one run reports them all, while a file or directory that
 * cannot be read throws Failure at once. Entry order matters, because the installer creates only
 * one directory level per entry.
 */
#include "tools/host_files.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "tools/mvpack_common.h"

namespace mv::mvpack {

namespace {

namespace fs = std::filesystem;

// A prefix ending in a colon gets no backslash, which would turn a drive-relative path into one
// from the root: "C:" and "A.TXT" give "C:A.TXT", while "C:\APP" gives "C:\APP\A.TXT".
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

// What a walk over a tree keeps the same from one directory to the next.
struct Walker {
  // Empty when there is no file to leave out.
  fs::path skip;
  const std::vector<std::string>& exclude;
  std::vector<PackEntry>& entries;
  std::vector<std::string>& errors;

  bool excluded(const std::string& relative, const fs::path& path) const {
    const std::string name = path.filename().string();
    for (const std::string& pattern : exclude) {
      if (ExcludedByPattern(pattern, relative, name)) return true;
    }
    return false;
  }
  void walk(const fs::path& dir, const std::string& relative_dir, const std::string& dos_dir);
};

// Builds the path below the root, with '/', that exclude patterns are matched against; it never
// reaches the package.
std::string JoinRelative(const std::string& dir, const fs::path& path) {
  const std::string name = path.filename().string();
  return dir.empty() ? name : dir + "/" + name;
}

void Walker::walk(const fs::path& dir, const std::string& relative_dir,
                  const std::string& dos_dir) {
  std::vector<fs::path> files;
  std::vector<fs::path> subdirs;
  std::error_code ec;
  // A failure to open or to advance ends the loop through `ec`, which is checked after it, so a
  // partly read directory is never packed.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    // Tested before the type, so an excluded directory is pruned with everything below it and
    // causes no warning.
    if (excluded(JoinRelative(relative_dir, path), path)) continue;
    std::error_code type_ec;
    const bool is_link = it->is_symlink(type_ec);
    // This test follows links, hence the separate `is_link`; not descending into linked
    // directories also keeps the walk out of cycles.
    if (it->is_directory(type_ec)) {
      if (is_link) {
        Warn(ShownHost(path.string()) + ": a link to a directory, left out");
      } else {
        subdirs.push_back(path);
      }
    } else if (it->is_regular_file(type_ec)) {
      // Compares file identity, not spelling. Errors go to `type_ec`, as in `ec` they would end
      // the loop.
      if (!skip.empty() && fs::equivalent(path, skip, type_ec)) continue;  // the package itself
      files.push_back(path);
    } else {
      Warn(ShownHost(path.string()) + ": not a regular file or directory, left out");
    }
  }
  if (ec) throw Failure{ShownHost(dir.string()) + ": " + ec.message()};
  // Directory iteration has no specified order; sorting makes the entry order repeatable.
  std::sort(files.begin(), files.end());
  std::sort(subdirs.begin(), subdirs.end());

  // Files come before subdirectories so that a directory is created before anything beneath it
  // needs it.
  for (const fs::path& file : files) {
    if (auto name = DosName(file, errors)) {
      entries.push_back({file.string(), JoinDos(dos_dir, *name), HostFileSize(file.string()), ""});
    }
  }
  for (const fs::path& sub : subdirs) {
    // A directory whose name does not convert loses its whole subtree, with one error.
    if (auto name = DosName(sub, errors)) {
      walk(sub, JoinRelative(relative_dir, sub), JoinDos(dos_dir, *name));
    }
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

std::string ShownEntry(const PackEntry& entry) {
  const std::string what = ShownHost(entry.host_file) + " as " + ShownDos(entry.dos_path);
  return entry.origin.empty() ? what : entry.origin + ": " + what;
}

bool ExcludedByPattern(const std::string& pattern, const std::string& relative,
                       const std::string& name) {
  return ::fnmatch(pattern.c_str(), relative.c_str(), 0) == 0 ||
         ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

void CollectTree(const std::string& root, const std::string& dos_dir, const std::string& skip,
                 const std::vector<std::string>& exclude, std::vector<PackEntry>& entries,
                 std::vector<std::string>& errors) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw Failure{ShownHost(root) + ": not a directory"};
  Walker walker{skip, exclude, entries, errors};
  walker.walk(root, "", dos_dir);
}

void CollectPairs(const std::vector<std::string>& pairs, std::vector<PackEntry>& entries,
                  std::vector<std::string>& errors) {
  for (const std::string& pair : pairs) {
    // A DOS path holds no '=', so the last one separates.
    const std::size_t eq = pair.rfind('=');
    if (eq == std::string::npos) {
      throw UsageError{"'" + pair + "' is not HOSTFILE=DOSPATH (a directory needs --prefix)"};
    }
    // "a=b.txt=C:\B.TXT" gives the host file "a=b.txt".
    const std::string host = pair.substr(0, eq);
    if (host.empty()) throw UsageError{"'" + pair + "' names no host file"};
    std::string dos;
    std::string why;
    if (!ExactCp437(pair.substr(eq + 1), dos, why)) {
      errors.push_back(ShownHost(host) + ": the DOS path " + why);
      continue;
    }
    entries.push_back({host, dos, HostFileSize(host), ""});
  }
}

}  // namespace mv::mvpack
