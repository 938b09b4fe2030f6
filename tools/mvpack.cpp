// mvpack: builds the installer's package file from host files and lists a package.
//
//   mvpack create PACKAGE --prefix DOSDIR HOSTDIR
//   mvpack create PACKAGE HOSTFILE=DOSPATH...
//   mvpack list PACKAGE
//
// A package is a plain sequence of entries, each a 65-byte header (the DOS path it is
// installed to and the data size) followed by the data. The installer creates one
// directory level per entry, so the entries must stand in an order that puts a file of
// each new directory before the files of its subdirectories; mvpack checks that.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/package_entry_header.h"
#include "package/path_split.h"
#include "platform/cp437.h"
#include "platform/dos/dos_file_system.h"
#include "platform/dos/dos_path.h"
#include "platform/utf8.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage:\n"
    "  mvpack create PACKAGE --prefix DOSDIR HOSTDIR\n"
    "  mvpack create PACKAGE HOSTFILE=DOSPATH...\n"
    "  mvpack list PACKAGE\n"
    "  mvpack --help\n"
    "\n"
    "create  Writes the package file PACKAGE (through a temporary file, renamed when\n"
    "        complete).\n"
    "        With --prefix, packs every file below the host directory HOSTDIR. A file's\n"
    "        DOS path is DOSDIR, a backslash and its path below HOSTDIR with backslashes,\n"
    "        for example --prefix 'C:\\MV'. In each directory its files come first\n"
    "        (sorted by name), then its subdirectories (sorted, each in the same way).\n"
    "        With HOSTFILE=DOSPATH pairs, packs the host files in the order given, each\n"
    "        under its DOS path. The order must put a file of every new directory before\n"
    "        the files of its subdirectories: the installer creates only the last\n"
    "        directory level of each entry.\n"
    "        Host names are UTF-8 and become code page 437 characters. A DOS path must\n"
    "        name a file, have at most 60 characters and be a path the installer\n"
    "        accepts (drive C: or none, no wildcards or characters such as + , ; = [ ]).\n"
    "        A file must be smaller than 2 GiB. Names that are not 8.3, and directories\n"
    "        that no entry creates and the target may lack, are warned about.\n"
    "list    Shows each entry's size and DOS path, and where a package is cut or has\n"
    "        an invalid header, as the installer would find it.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 wrong usage.\n";

// Thrown for a wrong command line; main adds a hint to --help and exits with 2.
struct UsageError {
  std::string message;
};
// Thrown when a well-formed command cannot be carried out; main prints the message and exits with
// 1.
struct Failure {
  std::string message;
};

// Warnings go to standard error, apart from the listing, and leave the exit status as it is.
void Warn(const std::string& message) {
  std::cerr << "mvpack: warning: " << message << '\n';
}
void Error(const std::string& message) {
  std::cerr << "mvpack: " << message << '\n';
}

std::string ErrnoText(int err) {
  return std::strerror(err);
}

// --- Text conversion -------------------------------------------------------------------

// A UTF-8 text as code page 437 bytes, or a reason why it cannot be.
std::optional<std::string> Utf8ToCp437(std::string_view text, std::string& why) {
  // Checking the whole text first means each decode below yields a real character, and its length
  // moves the loop on.
  if (!mv::IsValidUtf8(text)) {
    why = "is not valid UTF-8";
    return std::nullopt;
  }
  std::string bytes;
  for (std::string_view rest = text; !rest.empty();) {
    const mv::Utf8Char c = mv::DecodeUtf8Char(rest);
    rest.remove_prefix(c.length);
    const char32_t ch = c.ch;
    // Codes below 0x80 keep their value, control characters included, which the path check refuses
    // later. Others go through the table: U+00E9 becomes 0x82.
    const std::optional<uint8_t> byte =
        ch < 0x80 ? std::optional<uint8_t>(ch) : mv::UnicodeToCp437(ch);
    if (!byte) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
      why = std::string("has a character that code page 437 lacks (") + code + ")";
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

// Code page 437 bytes as UTF-8 for the user's terminal: every byte as its glyph, so no
// byte of a package reaches the terminal as a control character.
std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) mv::AppendUtf8(out, mv::Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// A host name as it may be shown (invalid UTF-8 bytes as '?').
std::string HostForMessage(const std::string& host) {
  // A single invalid byte turns the whole name into question marks, one for each byte.
  return mv::IsValidUtf8(host) ? host : std::string(host.size(), '?');
}

// --- DOS path checks -------------------------------------------------------------------

bool IsEightDotThree(std::string_view name) {
  // These two are steps in a path, not file names, so they cause no warning.
  if (name == "." || name == "..") return true;
  if (name.find(' ') != std::string_view::npos) return false;
  const std::size_t dot = name.find('.');
  // Without a dot, `dot` is npos and the base is the whole name. README.TXT passes with 6 and 3
  // characters, DATA.JSON fails on its extension of 4, and A.B.C fails because its extension "B.C"
  // holds a dot.
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
         ext.find('.') == std::string_view::npos;
}

// The names of a DOS path as stored (drive taken off), empty names dropped.
std::vector<std::string> StoredNames(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::vector<std::string> names;
  std::size_t pos = 0;
  // At the last name find_first_of gives npos, which min turns into the path's length; pos then
  // passes the end and the loop stops. "\MV\\A.TXT" gives MV and A.TXT, as the empty stretches
  // fail the test on `end`.
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("\\/", pos), path.size());
    if (end > pos) names.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

// --- The entries of a package to be ---------------------------------------------------

struct PackEntry {
  std::string host_file;  // where the data comes from
  std::string dos_path;   // code page 437 bytes, as stored in the header
  // Measured when the entry is collected. It goes into the header before the data is copied, so
  // CopyFileData insists on exactly this many bytes.
  uint64_t size = 0;
};

// Checks one entry's DOS path and size; the refusals go to `errors`. Each name that is
// not 8.3 is warned about once (`warned`).
void CheckEntry(const PackEntry& entry, std::vector<std::string>& errors,
                std::set<std::string>& warned) {
  const std::string shown = Cp437ToUtf8(entry.dos_path);
  const std::string what = HostForMessage(entry.host_file) + " as " + shown;
  if (entry.dos_path.empty()) {
    errors.push_back(HostForMessage(entry.host_file) + ": the DOS path is empty");
    // Nothing else can be said about an empty path. The checks after this one do not stop each
    // other, so one entry may get several messages.
    return;
  }
  if (entry.dos_path.size() > mv::kMaxPackagePath) {
    errors.push_back(what + ": the DOS path has " + std::to_string(entry.dos_path.size()) +
                     " characters, more than " + std::to_string(mv::kMaxPackagePath));
  }
  const mv::DosPathParts parts = mv::ParseDosPath(entry.dos_path);
  if (parts.error != 0) {
    errors.push_back(what +
                     ": the installer rejects this DOS path (another drive, a character such as "
                     "* ? + , ; = [ ] or a control character, a name of dots only, or '..' above "
                     "the root)");
  } else if (parts.names.empty() || parts.ends_in_separator) {
    errors.push_back(what + ": the DOS path names a directory, not a file");
  }
  // The header keeps the size as a signed 32-bit number, so 2147483647 bytes is the most.
  // WritePackage relies on this check when it narrows the size.
  if (entry.size > static_cast<uint64_t>(INT32_MAX)) {
    errors.push_back(what + ": the file has " + std::to_string(entry.size) +
                     " bytes, more than a package entry holds (" + std::to_string(INT32_MAX) + ")");
  }
  if (parts.error == 0) {
    for (const std::string& name : StoredNames(entry.dos_path)) {
      // Only names that fail the 8.3 test enter the set, and insert().second is true just the
      // first time. Folding the case makes readme.text and README.TEXT one warning.
      if (!IsEightDotThree(name) && warned.insert(mv::FoldAsciiCase(name)).second) {
        Warn(shown + ": '" + Cp437ToUtf8(name) + "' is not an 8.3 name");
      }
    }
  }
}

// The installer creates, for each entry, the directory that holds its file, and only
// when that directory's parent exists. This replays that over the entries: a file
// whose directory does not exist at its turn fails on the target with error 3, unless
// the target has the directory already.
class DirectoryOrder {
 public:
  // The root exists on the target; so do `assumed` (names from the root) and its parents.
  explicit DirectoryOrder(const std::vector<std::string>& assumed) {
    // Starts at n = 0, an empty name list, which is the root. For {A, B} the keys are "", "\A" and
    // "\A\B".
    for (std::size_t n = 0; n <= assumed.size(); ++n) {
      existing_.insert(Key({assumed.begin(), assumed.begin() + n}));
    }
  }

  // Goes through the entries in package order and lets existing_ grow as the installer would
  // create directories. Refusals go to `errors`, doubtful cases are only warned about. The state
  // stays changed afterwards, so an object serves for one list of entries.
  void Check(const std::vector<PackEntry>& entries, std::vector<std::string>& errors) {
    // Every directory that some entry would create, by the first entry that does.
    std::map<std::string, std::size_t> creators;
    // A pass of its own, since the replay must know whether a missing directory is created by an
    // entry still to come. emplace keeps the first index for a key.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (auto created = CreatedDirectory(entries[i].dos_path)) creators.emplace(Key(*created), i);
    }
    std::set<std::string> warned;
    // The latest entry that installs each path, to find files that stand in the way of a directory
    // and files given twice.
    std::map<std::string, std::size_t> files;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string& path = entries[i].dos_path;
      const std::string shown = Cp437ToUtf8(path);
      const mv::DosPathParts parts = mv::ParseDosPath(path);
      if (parts.error != 0 || parts.names.empty()) continue;  // refused already

      if (auto created = CreatedDirectory(path)) {
        // CreatedDirectory returns no empty list, so there is a last name to leave out.
        std::vector<std::string> parent(created->begin(), created->end() - 1);
        if (files.count(Key(*created))) {
          errors.push_back(shown + ": needs " + Shown(*created) +
                           " as a directory, but an earlier entry installs a file there");
        } else if (existing_.count(Key(parent))) {
          // Only one level can appear at a time. If just the root exists, C:\MV\D\X.TXT does not
          // create \MV\D, because \MV is missing; the loop below then reports \MV.
          existing_.insert(Key(*created));
        }
      }

      const std::vector<std::string> dir(parts.names.begin(), parts.names.end() - 1);
      // Tests the levels from the root down and deals only with the first that is missing, then
      // leaves the loop.
      for (std::size_t n = 1; n <= dir.size(); ++n) {
        const std::vector<std::string> level(dir.begin(), dir.begin() + n);
        const std::string key = Key(level);
        if (existing_.count(key)) continue;
        // The first missing level: its parent exists, so an entry that creates it
        // would have worked if it came first.
        auto creator = creators.find(key);
        // Only a creator still to come makes this a matter of order. With C:\MV\D\X.TXT as entry 0
        // and C:\MV\A.TXT as entry 1, \MV is missing at entry 0 while its creator has index 1, so
        // entry 0 is refused.
        if (creator != creators.end() && creator->second > i) {
          errors.push_back(shown + ": comes before " +
                           Cp437ToUtf8(entries[creator->second].dos_path) +
                           ", the first entry that creates its directory " + Shown(level) +
                           "; put a file of each directory before the files of its subdirectories");
        } else if (warned.insert(key).second) {
          Warn(Shown(level) + " is created by no entry (" + shown +
               " needs it): the installer fails with error 3 unless the target has it");
        }
        // From here on the missing level and those below it count as present, so that one gap does
        // not bring a message for every later file under it.
        for (std::size_t m = n; m <= dir.size(); ++m) {
          existing_.insert(Key({dir.begin(), dir.begin() + m}));
        }
        break;
      }

      const std::string key = Key(parts.names);
      // The opposite clash to the one above: here the directory came first and the file would take
      // its place.
      if (existing_.count(key)) {
        errors.push_back(shown + ": an earlier entry needs this path as a directory");
      }
      // If the key is there already, emplace changes nothing and returns the older element, whose
      // index names the file that gets overwritten.
      auto [earlier, fresh] = files.emplace(key, i);
      if (!fresh) {
        Warn(shown + ": the same file as " + Cp437ToUtf8(entries[earlier->second].dos_path) +
             " (from " + HostForMessage(entries[earlier->second].host_file) +
             "); the later entry overwrites it");
        // Keeps the newest, so that a third entry for the same path is compared with the second,
        // whose data would be on the target by then.
        earlier->second = i;
      }
    }
  }

 private:
  // The directory the installer tries to create for an entry: its directory part
  // without the last character, as the installer passes it on.
  static std::optional<std::vector<std::string>> CreatedDirectory(const std::string& path) {
    const std::string directory = mv::SplitPath(path).directory;
    if (directory.empty()) return std::nullopt;
    mv::DosPathParts parts = mv::ParseDosPath(directory.substr(0, directory.size() - 1));
    if (parts.error != 0 || parts.names.empty()) return std::nullopt;
    return parts.names;
  }

  // One string for a list of names, equal for spellings that differ only in ASCII case. The
  // backslash before each name keeps {AB, C} and {A, BC} apart, and the root is the empty string.
  static std::string Key(const std::vector<std::string>& names) {
    std::string key;
    for (const std::string& name : names) key += "\\" + mv::FoldAsciiCase(name);
    return key;
  }
  static std::string Shown(const std::vector<std::string>& names) {
    std::string text = "C:";
    for (const std::string& name : names) text += "\\" + name;  // host spelling is UTF-8
    return text;
  }

  // Keys of the directories taken to exist at the current point of the replay.
  std::set<std::string> existing_;
};

// --- Collecting the files ------------------------------------------------------------

std::string JoinDos(const std::string& prefix, const std::string& relative) {
  // No separator is added after a colon, since C:A.TXT and C:\A.TXT are different paths in DOS.
  // "C:\MV" and "A.TXT" give C:\MV\A.TXT.
  if (prefix.empty()) return relative;
  const char last = prefix.back();
  if (last == '\\' || last == '/' || last == ':') return prefix + relative;
  return prefix + "\\" + relative;
}

uint64_t HostFileSize(const std::string& host_file) {
  struct stat st {};
  // stat follows links, so a link to a regular file is accepted and has the size of its target.
  if (::stat(host_file.c_str(), &st) != 0) {
    throw Failure{HostForMessage(host_file) + ": " + ErrnoText(errno)};
  }
  if (!S_ISREG(st.st_mode)) throw Failure{HostForMessage(host_file) + ": not a regular file"};
  return static_cast<uint64_t>(st.st_size);
}

// Walks `dir`: its files sorted by name, then each subdirectory, sorted, in the same way.
void Walk(const fs::path& dir, const std::string& dos_dir, const fs::path& skip,
          std::vector<PackEntry>& entries, std::vector<std::string>& errors) {
  std::vector<fs::path> files;
  std::vector<fs::path> subdirs;
  std::error_code ec;
  // A failure to open or advance sets `ec` and ends the loop; it is thrown below, so a directory
  // read only in part is never packed as if it were whole.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    // Kept apart from `ec`, so that a failed type query concerns one name only: the queries then
    // answer false and the name ends in the warning.
    std::error_code type_ec;
    const bool is_link = it->is_symlink(type_ec);
    if (it->is_directory(type_ec)) {
      // is_directory looks through links, so the link test decides. A link may lead to a directory
      // above, and following it would pack the same tree again.
      if (is_link) {
        Warn(HostForMessage(path.string()) + ": a link to a directory, left out");
      } else {
        subdirs.push_back(path);
      }
    } else if (it->is_regular_file(type_ec)) {
      // Compares the files themselves, not the spelling of their paths. A package that does not
      // exist yet matches nothing.
      if (!skip.empty() && fs::equivalent(path, skip, type_ec)) continue;  // the package itself
      files.push_back(path);
    } else {
      Warn(HostForMessage(path.string()) + ": not a regular file or directory, left out");
    }
  }
  if (ec) throw Failure{HostForMessage(dir.string()) + ": " + ec.message()};
  // The system lists a directory in no fixed order; sorting makes the same tree give the same
  // package.
  std::sort(files.begin(), files.end());
  std::sort(subdirs.begin(), subdirs.end());

  // A name that cannot be converted is reported and skipped. For a directory this leaves out all
  // below it, but Create writes no package once there is an error.
  auto dos_name = [&errors](const fs::path& path) -> std::optional<std::string> {
    std::string why;
    std::optional<std::string> name = Utf8ToCp437(path.filename().string(), why);
    if (!name) errors.push_back(HostForMessage(path.string()) + ": the name " + why);
    return name;
  };
  for (const fs::path& file : files) {
    if (auto name = dos_name(file)) {
      entries.push_back({file.string(), JoinDos(dos_dir, *name), HostFileSize(file.string())});
    }
  }
  for (const fs::path& sub : subdirs) {
    // The recursion comes after all files of this directory are in the list, which is the order
    // DirectoryOrder asks for. A directory with nothing but subdirectories has no file to create
    // it and may be warned about there.
    if (auto name = dos_name(sub)) Walk(sub, JoinDos(dos_dir, *name), skip, entries, errors);
  }
}

// --- Writing the package -------------------------------------------------------------

class FileDescriptor {
 public:
  // Takes ownership of the descriptor and closes it on destruction; a negative number stands for
  // none, as a failed open returns.
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Two owners would close the same number twice, and the second close could hit a file opened in
  // between.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Gives up ownership, so the destructor leaves the descriptor alone.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void WriteAll(int fd, const void* data, std::size_t count, const std::string& what) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno and would keep the loop running for ever, so it is reported as a
    // full disk.
    if (n <= 0) throw Failure{what + ": " + ErrnoText(n < 0 ? errno : ENOSPC)};
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

void CopyFileData(const PackEntry& entry, int out, const std::string& temp) {
  FileDescriptor in(::open(entry.host_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw Failure{HostForMessage(entry.host_file) + ": " + ErrnoText(errno)};
  std::vector<uint8_t> buffer(1 << 16);
  uint64_t copied = 0;
  while (true) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure{HostForMessage(entry.host_file) + ": " + ErrnoText(errno)};
    if (n == 0) break;
    copied += static_cast<uint64_t>(n);
    // Stops before the surplus is written. If the file has grown from 10 to 12 bytes, `copied` is
    // 12 and the test below throws, as it does for a file that shrank.
    if (copied > entry.size) break;
    WriteAll(out, buffer.data(), static_cast<std::size_t>(n), temp);
  }
  if (copied != entry.size) {
    throw Failure{HostForMessage(entry.host_file) + ": the file changed size while it was packed"};
  }
}

// Writes the package through a temporary file beside it, renamed when complete, so
// that PACKAGE is either the old file or the whole new one.
void WritePackage(const std::string& package, const std::vector<PackEntry>& entries) {
  // Standing in the same directory keeps the file on the same file system, which rename needs.
  // mkstemp replaces the X's in `temp` itself, so the string then holds the real name.
  std::string temp = package + ".XXXXXX";
  FileDescriptor out(::mkstemp(temp.data()));
  if (out.get() < 0) throw Failure{HostForMessage(package) + ": " + ErrnoText(errno)};
  try {
    // The mask can be read only by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkstemp makes a file for its owner alone. This gives the mode of an ordinary new file: with
    // mask 022 it is 0644.
    if (::fchmod(out.get(), 0666 & ~mask) != 0) throw Failure{temp + ": " + ErrnoText(errno)};
    for (const PackEntry& entry : entries) {
      const mv::HeaderBytes header =
          mv::EncodeHeader({entry.dos_path, static_cast<int32_t>(entry.size)});
      WriteAll(out.get(), header.data(), header.size(), temp);
      CopyFileData(entry, out.get(), temp);
    }
    // Forces the data to disk before the rename, so that after a crash the name should not stand
    // for a file with missing contents.
    if (::fsync(out.get()) != 0) throw Failure{temp + ": " + ErrnoText(errno)};
    // Closed by hand because close can report a late write error, which the destructor would drop.
    // release() comes first so that it is not closed twice.
    if (::close(out.release()) != 0) throw Failure{temp + ": " + ErrnoText(errno)};
    if (::rename(temp.c_str(), package.c_str()) != 0) {
      throw Failure{HostForMessage(package) + ": " + ErrnoText(errno)};
    }
  } catch (...) {
    ::unlink(temp.c_str());
    // The temporary file is gone by now and an existing package untouched; main reports the cause.
    throw;
  }
}

// --- Commands ------------------------------------------------------------------------

int Create(const std::vector<std::string>& args) {
  std::optional<std::string> prefix;
  std::vector<std::string> positional;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" each argument is taken as it stands, so names that begin with a dash can be
    // given.
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--prefix") {
      if (i + 1 >= args.size()) throw UsageError{"--prefix needs a DOS directory"};
      prefix = args[++i];
    } else if (!options_done && arg.starts_with("--prefix=")) {
      // 9 is the length of "--prefix=".
      prefix = arg.substr(9);
    } else if (!options_done && arg.starts_with("-") && arg.size() > 1) {
      throw UsageError{"unknown option " + arg};
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) throw UsageError{"create needs a PACKAGE file"};
  const std::string package = positional[0];
  const std::vector<std::string> sources(positional.begin() + 1, positional.end());

  std::vector<PackEntry> entries;
  std::vector<std::string> errors;
  std::vector<std::string> assumed;
  if (prefix) {
    // An '=' hints at a pair mixed with --prefix, so such an argument is refused even if it names
    // a directory.
    if (sources.size() != 1 || sources[0].find('=') != std::string::npos) {
      throw UsageError{"with --prefix, give one host directory"};
    }
    std::string why;
    const std::optional<std::string> dos_prefix = Utf8ToCp437(*prefix, why);
    if (!dos_prefix) throw Failure{"the prefix " + *prefix + " " + why};
    if (mv::CheckDosPathForm(*dos_prefix) != 0) {
      throw Failure{"the prefix " + *prefix + " is not a DOS path the installer accepts"};
    }
    // The prefix's parent directories are taken to be on the target; the prefix itself
    // is created by a file directly in it.
    assumed = mv::ParseDosPath(*dos_prefix).names;
    // For C:\APPS\MV this leaves APPS as assumed. A prefix that is just the root has no names and
    // nothing to drop.
    if (!assumed.empty()) assumed.pop_back();
    const fs::path root = sources[0];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
      throw Failure{HostForMessage(root.string()) + ": not a directory"};
    }
    Walk(root, *dos_prefix, fs::path(package), entries, errors);
    if (entries.empty() && errors.empty()) {
      Warn(HostForMessage(root.string()) + " holds no files: the package is empty");
    }
  } else {
    if (sources.empty())
      throw UsageError{"create needs --prefix DOSDIR HOSTDIR or HOSTFILE=DOSPATH pairs"};
    for (const std::string& pair : sources) {
      // A DOS path holds no '=', so the last one separates.
      const std::size_t eq = pair.rfind('=');
      if (eq == std::string::npos) {
        throw UsageError{"'" + pair + "' is not HOSTFILE=DOSPATH (a directory needs --prefix)"};
      }
      // a=b.txt=C:\B.TXT gives the host file a=b.txt.
      const std::string host = pair.substr(0, eq);
      if (host.empty()) throw UsageError{"'" + pair + "' names no host file"};
      std::string why;
      const std::optional<std::string> dos = Utf8ToCp437(pair.substr(eq + 1), why);
      if (!dos) {
        errors.push_back(HostForMessage(host) + ": the DOS path " + why);
        continue;
      }
      // A missing host file throws here and ends the run at once, while a DOS path that cannot be
      // converted is only noted, so that later pairs are still looked at.
      entries.push_back({host, *dos, HostFileSize(host)});
    }
  }

  std::set<std::string> warned;
  // `warned` is shared by all entries, so a long directory name is mentioned once and not for each
  // file in it.
  for (const PackEntry& entry : entries) CheckEntry(entry, errors, warned);
  // The replay passes over paths it cannot parse, so its verdict means something only when every
  // entry has passed the checks before.
  if (errors.empty()) DirectoryOrder(assumed).Check(entries, errors);
  if (!errors.empty()) {
    // All refusals are shown together, and nothing has been written to disk yet.
    for (const std::string& error : errors) Error(error);
    throw Failure{"no package written"};
  }
  WritePackage(package, entries);
  return kExitOk;
}

// Reads the package from front to end, header and data in turn. The data is read and not skipped
// by seeking, since a seek past the end succeeds and would hide a cut.
int List(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError{"list needs exactly one PACKAGE file"};
  const std::string& package = args[0];
  FileDescriptor in(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw Failure{HostForMessage(package) + ": " + ErrnoText(errno)};

  // Reads as much of `count` bytes as there are.
  auto read_up_to = [&](uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    // A single read may return less than asked. Going on until 0 means that a result below `count`
    // can only be the end of the file.
    while (got < count) {
      const ssize_t n = ::read(in.get(), buffer + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Failure{HostForMessage(package) + ": " + ErrnoText(errno)};
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  };

  std::vector<uint8_t> buffer(1 << 16);
  uint64_t offset = 0;
  uint64_t data_bytes = 0;
  std::size_t count = 0;
  const std::string where = HostForMessage(package);
  while (true) {
    mv::HeaderBytes bytes{};
    const std::size_t got = read_up_to(bytes.data(), bytes.size());
    // The end exactly between two entries is the regular one, so an empty file is a package with
    // no entries.
    if (got == 0) break;
    const std::size_t number = count + 1;
    // With 20 of 65 header bytes present, the message says that 45 are missing.
    if (got < bytes.size()) {
      Error(where + ": cut inside the header of entry " + std::to_string(number) + " at offset " +
            std::to_string(offset) + ": " + std::to_string(got) + " of " +
            std::to_string(mv::kHeaderSize) + " bytes there, " +
            std::to_string(mv::kHeaderSize - got) +
            " missing (the installer stops with error 100)");
      return kExitFailure;
    }
    mv::PackageEntryHeader header;
    const mv::HeaderStatus status = mv::DecodeHeader(bytes, header);
    if (status != mv::HeaderStatus::kValid) {
      Error(where + ": invalid header of entry " + std::to_string(number) + " at offset " +
            std::to_string(offset) + ": " + mv::DescribeHeaderStatus(status, bytes) +
            " (the installer stops with error 100)");
      return kExitFailure;
    }
    // Printed before the data is read, so an entry that is cut in its data is listed too.
    std::printf("%11ld  %s\n", static_cast<long>(header.size), Cp437ToUtf8(header.path).c_str());
    if (mv::CheckDosPathForm(header.path) != 0) {
      Warn("entry " + std::to_string(number) + ": the installer cannot create " +
           Cp437ToUtf8(header.path) + " (error 3)");
    }
    offset += bytes.size();
    ++count;

    // A size of zero or below counts as no data; a negative one cast directly would become a huge
    // unsigned number.
    const uint64_t size = header.size > 0 ? static_cast<uint64_t>(header.size) : 0;
    uint64_t present = 0;
    while (present < size) {
      // Never more than the buffer holds: 100000 bytes are read as 65536 and then 34464.
      const std::size_t want =
          static_cast<std::size_t>(std::min<uint64_t>(size - present, buffer.size()));
      const std::size_t n = read_up_to(buffer.data(), want);
      present += n;
      if (n < want) break;
    }
    if (present < size) {
      // Standard output may be buffered and standard error is not, so the lines so far must go out
      // before the message.
      std::fflush(stdout);
      Error(where + ": entry " + std::to_string(number) + " (" + Cp437ToUtf8(header.path) +
            ") is cut inside its data at offset " + std::to_string(offset + present) + ": " +
            std::to_string(present) + " of " + std::to_string(size) + " bytes there, " +
            std::to_string(size - present) + " missing (the installer stops with error 100)");
      return kExitFailure;
    }
    // Moves on by the full size, which is right because the test above has found all of the data
    // present.
    offset += size;
    data_bytes += size;
  }
  // Reached only when each entry was complete, so the totals describe the whole package.
  std::printf("%zu %s, %llu bytes of data\n", count, count == 1 ? "entry" : "entries",
              static_cast<unsigned long long>(data_bytes));
  return kExitOk;
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) throw UsageError{"no command given"};
  const std::string command = args[0];
  // Takes the command off, so that Create and List see only their own arguments.
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    // Help that was asked for goes to standard output with status 0; wrong usage gets its hint on
    // standard error instead.
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "create") return Create(args);
  if (command == "list") return List(args);
  throw UsageError{"unknown command " + command};
}

}  // namespace

int main(int argc, char** argv) {
  // The exceptions of all commands end here and become exit statuses. UsageError and Failure do
  // not derive from std::exception, so each needs its own handler; the last one catches library
  // errors such as a failed allocation.
  try {
    return Run(argc, argv);
  } catch (const UsageError& error) {
    Error(error.message);
    std::cerr << "Try 'mvpack --help'.\n";
    return kExitUsage;
  } catch (const Failure& failure) {
    Error(failure.message);
    return kExitFailure;
  } catch (const std::exception& error) {
    Error(error.what());
    return kExitFailure;
  }
}
