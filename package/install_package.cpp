#include "package/install_package.h"

#include <cstdint>
#include <memory>
#include <new>

#include "package/package_entry_header.h"
#include "package/package_reader.h"
#include "package/path_split.h"
#include "platform/checked_operation.h"

namespace mv {

namespace {

// One transfer buffer per package; a chunk is at most one byte shorter than the buffer.
constexpr std::size_t kTransferBufferSize = 32001;
constexpr std::size_t kMaxChunk = 32000;

namespace package_place = failure_place::package;

// A failed check names what it was working on: the package (a host path) or the entry
// being written (a DOS path).
CheckedSubject Package(std::string_view package_path) {
  return CheckedSubject::HostPath(package_path);
}
CheckedSubject Entry(std::string_view dos_path) {
  return CheckedSubject::DosPath(dos_path);
}

std::unique_ptr<uint8_t[]> TakeTransferBuffer() {
  try {
    return std::unique_ptr<uint8_t[]>(new uint8_t[kTransferBufferSize]);
  } catch (const std::bad_alloc&) {
    EndCheckedOperation(dos_error::kOutOfMemory, package_place::kTakeBuffer);
  }
}

// Copies the entry's data, chunk by chunk, through the transfer buffer: one read and one
// write per chunk.
void CopyEntryData(PackageReader& reader, DosFile& output, uint8_t* buffer,
                   InstallProgress& progress, std::string_view package_path,
                   std::string_view dos_path) {
  while (reader.data_remaining() > 0) {
    std::size_t got = 0;
    CheckOperation(reader.read_data(buffer, kMaxChunk, got), package_place::kReadData,
                   Package(package_path));
    if (got == 0) {  // the package ends here
      EndCheckedOperation(dos_error::kReadError, package_place::kDataCut, Package(package_path));
    }

    std::size_t written = 0;
    CheckOperation(output.write(buffer, got, written), package_place::kWriteData, Entry(dos_path));
    if (written < got) {
      EndCheckedOperation(dos_error::kWriteError, package_place::kWriteShort, Entry(dos_path));
    }
    progress.chunk_written();
  }
}

}  // namespace

void InstallPackage(const std::string& package_path, DosFileSystem& fs, InstallProgress& progress) {
  const std::unique_ptr<uint8_t[]> buffer = TakeTransferBuffer();

  DosFile package;
  CheckOperation(fs.open_host_read(package_path, package), package_place::kOpenPackage,
                 Package(package_path));
  fs.protect(package);  // no entry may overwrite the package itself

  PackageReader reader(package);
  for (;;) {
    const PackageReader::Next next = reader.next_entry();
    if (next == PackageReader::Next::kEnd) break;
    // A cut header (100) or a failed read.
    CheckOperation(reader.error(), package_place::kReadHeader, Package(package_path));
    // A header that names no file, or claims a path longer than its field, is rejected
    // before anything of its entry is shown or written.
    if (next != PackageReader::Next::kEntry) {
      EndCheckedOperation(dos_error::kReadError, package_place::kInvalidHeader,
                          Package(package_path));
    }
    const std::string& path = reader.header().path;

    progress.entry_started(path);

    // Only the entry's own directory is created; whether that works does not matter
    // here: if the file cannot be created next, that is the failure reported.
    const std::string_view directory = DirectoryPart(path);
    if (!directory.empty()) {
      static_cast<void>(fs.make_directory(directory.substr(0, directory.size() - 1)));
    }

    DosFile output;
    CheckOperation(fs.create(path, output), package_place::kCreateOutput, Entry(path));
    CopyEntryData(reader, output, buffer.get(), progress, package_path, path);
    CheckOperation(output.close(), package_place::kCloseOutput, Entry(path));
  }

  CheckOperation(package.close(), package_place::kClosePackage, Package(package_path));
}

InstallFailure DescribeInstallFailure(uint16_t error, FailurePlace place) {
  if (place.module != failure_place::module::kPackage) return {"", false};
  const bool short_read = error == dos_error::kReadError;
  switch (place.site) {
    case package_place::kTakeBuffer.site:
      return {"taking the transfer buffer", false};
    case package_place::kOpenPackage.site:
      return {"opening the package", false};
    case package_place::kReadHeader.site:
      return {short_read ? "reading an entry header: the package ends inside it"
                         : "reading an entry header",
              false};
    case package_place::kInvalidHeader.site:
      return {"reading an entry header: its path length is over 60 or 0", false};
    case package_place::kCreateOutput.site:
      return {"creating the file", true};
    case package_place::kReadData.site:
      return {"reading the entry's data", true};
    case package_place::kDataCut.site:
      return {"reading the entry's data: the package ends inside it", true};
    case package_place::kWriteData.site:
      return {"writing the file", true};
    case package_place::kWriteShort.site:
      return {"writing the file: the disk is full", true};
    case package_place::kCloseOutput.site:
      return {"closing the file", true};
    case package_place::kClosePackage.site:
      return {"closing the package", false};
    default:
      return {"", false};
  }
}

}  // namespace mv
