// mvpack verify PACKAGE [--drive DIR]: whether drive C: (DIR, the working directory by
// default) holds what the package installs. Every entry's DOS path is resolved by the
// installer's own DOS file system (names in any case, links only while they stay beneath
// the drive) and its file compared with the entry's data, both streamed through two fixed
// buffers, so memory stays bounded for entries of any size. Where a file is named by more
// than one entry the last one counts, as the installation overwrites.
//
// Exit status: 0 every file matches, 1 one or more differ, 2 wrong usage, and the DOS
// error number when the package itself cannot be read (2, 3, 5, 100 for a cut or invalid
// package, ...); 3 as well when DIR is no directory.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos/dos_file_system.h"
#include "platform/dos/dos_path.h"
#include "tools/commands.h"
#include "tools/mvpack_common.h"
#include "tools/package_scan.h"

namespace mv::mvpack {

namespace {

// Each read of the package and of a file asks for this much: large enough that the
// system calls cost little, small enough that both buffers stay in the processor's cache
// while they are compared.
constexpr std::size_t kChunk = std::size_t{1} << 18;

enum class Outcome { kMatch, kMissing, kOtherSize, kOtherBytes, kUnreadable };

struct EntryResult {
  std::string dos_path;
  Outcome outcome = Outcome::kMatch;
  uint16_t error = 0;       // kMissing, kUnreadable: the DOS error of the open or the read
  int64_t file_size = 0;    // kOtherSize: the file's
  int64_t data_size = 0;    // kOtherSize: the entry's
  int64_t difference = 0;   // kOtherBytes: the offset of the first byte that differs
  bool superseded = false;  // a later entry names the same file
};

// What names one file on the drive: the host path of an existing file (as the lookup
// spelled it), else the path folded to one case, as the installer would create it and
// then find it again.
std::string FileKey(DosFileSystem& drive, const std::string& dos_path) {
  const DosFileSystem::Resolution resolution = drive.resolve(dos_path);
  if (resolution.error != dos_error::kNone) return "?" + FoldAsciiCase(dos_path);
  if (resolution.exists) return "=" + resolution.host_path;
  return "~" + FoldAsciiCase(resolution.host_path);
}

// Reads exactly `count` bytes of `file` unless it ends first; `got` is what there was.
uint16_t ReadFull(DosFile& file, uint8_t* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  while (got < count) {
    std::size_t n = 0;
    if (const uint16_t error = file.read(buffer + got, count - got, n)) return error;
    if (n == 0) break;
    got += n;
  }
  return dos_error::kNone;
}

// Compares the entry's data, read from `reader`, with the file on the drive. The data is
// read to its end only while it matches; what is left ScanPackage reads and drops.
EntryResult Compare(PackageReader& reader, DosFileSystem& drive, uint8_t* package_buffer,
                    uint8_t* file_buffer) {
  EntryResult result;
  result.dos_path = reader.header().path;
  DosFile file;
  if (const uint16_t error = drive.open_read(result.dos_path, file)) {
    const bool missing =
        error == dos_error::kFileNotFound || error == dos_error::kPathNotFound;
    result.outcome = missing ? Outcome::kMissing : Outcome::kUnreadable;
    result.error = error;
    return result;
  }
  if (file.size() != reader.data_size()) {
    result.outcome = Outcome::kOtherSize;
    result.file_size = file.size();
    result.data_size = reader.data_size();
    return result;
  }
  int64_t offset = 0;
  while (reader.data_remaining() > 0) {
    std::size_t got = 0;
    if (reader.read_data(package_buffer, kChunk, got) != 0 || got == 0) break;  // ScanPackage tells
    std::size_t file_got = 0;
    if (const uint16_t error = ReadFull(file, file_buffer, got, file_got)) {
      result.outcome = Outcome::kUnreadable;
      result.error = error;
      break;
    }
    if (file_got != got || std::memcmp(package_buffer, file_buffer, got) != 0) {
      const auto mismatch = std::mismatch(package_buffer, package_buffer + file_got, file_buffer);
      result.outcome = Outcome::kOtherBytes;
      result.difference = offset + (mismatch.first - package_buffer);
      break;
    }
    offset += static_cast<int64_t>(got);
  }
  (void)file.close();
  return result;
}

std::string ResultLine(const EntryResult& result) {
  const std::string path = ShownDos(result.dos_path);
  switch (result.outcome) {
    case Outcome::kMatch:
      return path + ": matches";
    case Outcome::kMissing:
      return path + ": missing: " + DosErrorText(result.error);
    case Outcome::kOtherSize:
      return path + ": other size (" + std::to_string(result.file_size) +
             (result.file_size == 1 ? " byte" : " bytes") + ", the package's " +
             std::to_string(result.data_size) + ")";
    case Outcome::kOtherBytes:
      return path + ": other bytes (the first at offset " + std::to_string(result.difference) + ")";
    case Outcome::kUnreadable:
      return path + ": cannot be read as the installer resolves it: " + DosErrorText(result.error);
  }
  return path;
}

}  // namespace

int VerifyCommand(const std::vector<std::string>& args) {
  const Arguments parsed = ParseArguments(args, {{"--drive", "a directory"}}, {});
  if (parsed.positional.size() != 1) throw UsageError{"verify needs exactly one PACKAGE file"};
  const std::string& package_path = parsed.positional[0];
  const auto given = parsed.values.find("--drive");
  const std::string drive_dir = given != parsed.values.end() ? given->second : ".";
  const std::string where = ShownHost(package_path);

  if (const uint16_t error = CheckDriveDirectory(drive_dir, false)) return error;

  DosFile package;
  {
    DosFileSystem host(".");
    if (const uint16_t error = host.open_host_read(package_path, package)) {
      Error(where + ": " + DosErrorText(error) + " opening the package");
      return error;
    }
  }

  DosFileSystem drive(drive_dir);
  const auto package_buffer = std::make_unique<uint8_t[]>(kChunk);
  const auto file_buffer = std::make_unique<uint8_t[]>(kChunk);
  std::vector<EntryResult> results;  // the entries that do not match, and the superseded
  std::vector<std::size_t> entry_result;  // per entry: its index in `results`, or npos
  std::unordered_map<std::string, std::size_t> last_entry;  // by file: the entry that counts
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t superseded = 0;

  const ScanResult scan = ScanPackage(package, where, [&](PackageReader& reader) {
    const std::size_t number = entry_result.size();
    auto [earlier, first] = last_entry.try_emplace(FileKey(drive, reader.header().path), number);
    if (!first) {
      if (entry_result[earlier->second] != kNone) {
        results[entry_result[earlier->second]].superseded = true;
      }
      ++superseded;
      earlier->second = number;
    }
    EntryResult result = Compare(reader, drive, package_buffer.get(), file_buffer.get());
    if (result.outcome == Outcome::kMatch) {
      entry_result.push_back(kNone);
    } else {
      entry_result.push_back(results.size());
      results.push_back(std::move(result));
    }
  });

  std::size_t differ = 0;
  for (const EntryResult& result : results) {
    if (result.superseded) continue;
    ++differ;
    std::printf("%s\n", ResultLine(result).c_str());
  }
  std::fflush(stdout);
  if (!scan.problem.empty()) {
    Error(scan.problem);
    return scan.problem_error;
  }
  const std::size_t files = scan.entries - superseded;
  std::printf("%s on %s: %zu %s", where.c_str(), ShownHost(drive.root()).c_str(), scan.entries,
              scan.entries == 1 ? "entry" : "entries");
  if (superseded > 0) std::printf(" for %zu %s", files, files == 1 ? "file" : "files");
  std::printf(", %zu %s, %zu %s\n", files - differ, files - differ == 1 ? "matches" : "match",
              differ, differ == 1 ? "differs" : "differ");
  return differ == 0 ? kExitOk : kExitFailure;
}

}  // namespace mv::mvpack
