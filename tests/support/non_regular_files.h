#pragma once

#include <string>
#include <vector>

namespace mv::test {

// Names that are no regular file, made where a test needs them. Each maker throws
// std::system_error (naming the path) when the name cannot be made, unless it says
// otherwise. Links are made with std::filesystem (create_symlink, create_hard_link).

// A FIFO (named pipe) with no reader or writer: a plain open of it waits for one.
void MakeFifo(const std::string& path);
// A Unix domain socket's name: bound, then closed; the name stays.
void MakeSocket(const std::string& path);
// A link to this process's own memory: it opens for reading, and a read at offset 0 fails
// with EIO, as a read fault of the disk would.
void MakeReadFaultLink(const std::string& path);
// A character device node of the null device; false (nothing made) when this process may
// not make device nodes.
bool MakeNullDevice(const std::string& path);
// A hard link of the running program at `path`; false (nothing made) when there can be
// none there (another file system, or a program this user may not link).
bool LinkRunningProgram(const std::string& path);

// One kind of name that is no regular file.
struct NonRegularFile {
  const char* label;  // also a name for one in a DOS drive: upper case, 8 letters at most
  // Makes one at `path`; false only where this process may not make one of this kind.
  bool (*make)(const std::string& path);
};

// Every kind a name that must be a regular file could be instead: a FIFO, a socket, a
// directory, a link to a device, a link to a directory, and a device node.
const std::vector<NonRegularFile>& NonRegularFiles();

}  // namespace mv::test
