/*
 * Makes file system names that are not plain files, plus a hard link to the running program, for
 * tests that need them. The makers can be called one by one or through a table that pairs each
 * kind with a label, so a test can loop over the kinds. A maker throws on failure, and returns
 * false where the host or the user's rights rule that kind out.
 */
#include "tests/support/non_regular_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/unique_fd.h"

namespace mv::test {

namespace {

// Reports errno as it stands, so it must be called before anything else can change it.
[[noreturn]] void Failed(const char* what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path);
}

}  // namespace

void MakeFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0666) != 0) Failed("mkfifo", path);
}

void MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as the field is refused too, which leaves room for the terminating zero that
  // the zeroed address supplies.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    Failed("bind", path);
  }
  path.copy(address.sun_path, path.size());
  const UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!sock.valid()) Failed("socket for", path);
  if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Failed("bind", path);
  }
}

void MakeReadFaultLink(const std::string& path) {
  std::filesystem::create_symlink("/proc/self/mem", path);
}

bool MakeNullDevice(const std::string& path) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return true;
  // Missing rights are an expected outcome that a test can skip on; other errors throw.
  if (errno == EPERM) return false;
  Failed("mknod", path);
}

bool LinkRunningProgram(const std::string& path) {
  std::error_code ec;
  // link() does not follow symbolic links, so the program's real path is needed rather than the
  // /proc entry.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return !ec && ::link(self.c_str(), path.c_str()) == 0;
}

const std::vector<NonRegularFile>& NonRegularFiles() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<NonRegularFile> kinds = {
      {"FIFO",
       [](const std::string& path) {
         MakeFifo(path);
         return true;
       }},
      {"SOCKET",
       [](const std::string& path) {
         MakeSocket(path);
         return true;
       }},
      {"DIR",
       [](const std::string& path) {
         std::filesystem::create_directory(path);
         return true;
       }},
      // Endless zeros to whoever reads them.
      {"ZEROLINK",
       [](const std::string& path) {
         std::filesystem::create_symlink("/dev/zero", path);
         return true;
       }},
      {"DIRLINK",
       [](const std::string& path) {
         std::filesystem::create_directory_symlink("/", path);
         return true;
       }},
      {"NULLDEV", MakeNullDevice},
  };
  return kinds;
}

}  // namespace mv::test
