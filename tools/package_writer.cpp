/*
 * Streams host files into one package. Each entry's header goes out before its data and already
 * carries the size recorded in the entry, so the copy must deliver exactly that many bytes or
 * fail. Errors travel as exceptions to WritePackage, which unlinks the temporary file and
 * rethrows.
 */
#include "tools/package_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "package/package_entry_header.h"
#include "platform/unique_fd.h"
#include "tools/mvpack_common.h"

namespace mv::mvpack {

namespace {

void WriteAll(int fd, const void* data, std::size_t count, const std::string& what) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so it is reported as ENOSPC rather than retried forever.
    if (n <= 0) throw Failure{what + ": " + ErrnoText(n < 0 ? errno : ENOSPC)};
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

void CopyFileData(const PackEntry& entry, int out, const std::string& temp,
                  std::vector<uint8_t>& buffer) {
  UniqueFd in(::open(entry.host_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) throw Failure{ShownHost(entry.host_file) + ": " + ErrnoText(errno)};
  uint64_t copied = 0;
  while (true) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure{ShownHost(entry.host_file) + ": " + ErrnoText(errno)};
    if (n == 0) break;
    copied += static_cast<uint64_t>(n);
    // Stops a growing file early: with size 100 and a first read of 150, nothing is written and
    // the check below throws.
    if (copied > entry.size) break;
    WriteAll(out, buffer.data(), static_cast<std::size_t>(n), temp);
  }
  if (copied != entry.size) {
    throw Failure{ShownHost(entry.host_file) + ": the file changed size while it was packed"};
  }
}

}  // namespace

void WritePackage(const std::string& package, const std::vector<PackEntry>& entries,
                  const std::function<void(const PackEntry&)>& added) {
  // mkstemp overwrites the X's in place, so `temp` then holds the real name for the rename and
  // unlink.
  std::string temp = package + ".XXXXXX";
  UniqueFd out(::mkstemp(temp.data()));
  if (!out.valid()) throw Failure{ShownHost(package) + ": " + ErrnoText(errno)};
  const std::string shown_temp = ShownHost(temp);
  try {
    // The mask can be read only by setting it, hence the immediate restore. mkstemp creates the
    // file as 0600; a mask of 022 makes it 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(out.get(), 0666 & ~mask) != 0) throw Failure{shown_temp + ": " + ErrnoText(errno)};
    std::vector<uint8_t> buffer(1 << 16);
    for (const PackEntry& entry : entries) {
      const HeaderBytes header = EncodeHeader({entry.dos_path, static_cast<int32_t>(entry.size)});
      WriteAll(out.get(), header.data(), header.size(), shown_temp);
      CopyFileData(entry, out.get(), shown_temp, buffer);
      added(entry);
    }
    // Flushed before the rename, so the final name does not replace the old package while data is
    // still unwritten.
    if (::fsync(out.get()) != 0) throw Failure{shown_temp + ": " + ErrnoText(errno)};
    if (const int err = out.close()) throw Failure{shown_temp + ": " + ErrnoText(err)};
    if (::rename(temp.c_str(), package.c_str()) != 0) {
      throw Failure{ShownHost(package) + ": " + ErrnoText(errno)};
    }
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace mv::mvpack
