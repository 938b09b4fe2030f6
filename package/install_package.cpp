#include "package/install_package.h"

#include <cstdint>
#include <memory>
#include <new>

#include "package/package_entry_header.h"
#include "package/package_reader.h"
#include "package/path_split.h"
#include "platform/run_end.h"

namespace mv {

namespace {

// One transfer buffer per package; a chunk is at most one byte shorter than the buffer.
constexpr std::size_t kTransferBufferSize = 32001;
constexpr std::size_t kMaxChunk = 32000;

// The places of the checks of the package subsystem, as the error line names them.
// Each number stays with its check; a new check takes a new number.
constexpr uint16_t kPackageModule = 0x0002;
constexpr FailurePlace kPlaceTakeBuffer{kPackageModule, 0x0001};
constexpr FailurePlace kPlaceOpenPackage{kPackageModule, 0x0002};
constexpr FailurePlace kPlaceReadHeader{kPackageModule, 0x0003};
constexpr FailurePlace kPlaceInvalidHeader{kPackageModule, 0x0004};
constexpr FailurePlace kPlaceCreateOutput{kPackageModule, 0x0005};
constexpr FailurePlace kPlaceReadData{kPackageModule, 0x0006};
constexpr FailurePlace kPlaceDataCut{kPackageModule, 0x0007};
constexpr FailurePlace kPlaceWriteData{kPackageModule, 0x0008};
constexpr FailurePlace kPlaceWriteShort{kPackageModule, 0x0009};
constexpr FailurePlace kPlaceCloseOutput{kPackageModule, 0x000A};
constexpr FailurePlace kPlaceClosePackage{kPackageModule, 0x000B};

// A failed check ends the run naming what it was working on: the package (a host path)
// or the entry being written (a DOS path). A system call that Ctrl-C broke off ends the run
// as the break it is.
void CheckPackage(uint16_t error, FailurePlace place, std::string_view package_path) {
  if (error == dos_error::kUserBreak) EndByBreak();
  if (error != dos_error::kNone) {
    FailOperation(error, place, FailureSubject::HostPath(package_path));
  }
}

void CheckEntry(uint16_t error, FailurePlace place, std::string_view dos_path) {
  if (error == dos_error::kUserBreak) EndByBreak();
  if (error != dos_error::kNone) FailOperation(error, place, FailureSubject::DosPath(dos_path));
}

std::unique_ptr<uint8_t[]> TakeTransferBuffer() {
  try {
    return std::unique_ptr<uint8_t[]>(new uint8_t[kTransferBufferSize]);
  } catch (const std::bad_alloc&) {
    FailOperation(dos_error::kOutOfMemory, kPlaceTakeBuffer);
  }
}

// Copies the entry's data, chunk by chunk, through the transfer buffer: one read and one
// write per chunk.
void CopyEntryData(PackageReader& reader, DosFile& output, uint8_t* buffer,
                   InstallProgress& progress, std::string_view package_path,
                   std::string_view dos_path) {
  while (reader.data_remaining() > 0) {
    std::size_t got = 0;
    CheckPackage(reader.read_data(buffer, kMaxChunk, got), kPlaceReadData, package_path);
    if (got == 0) {  // the package ends here
      FailOperation(dos_error::kReadError, kPlaceDataCut, FailureSubject::HostPath(package_path));
    }

    std::size_t written = 0;
    CheckEntry(output.write(buffer, got, written), kPlaceWriteData, dos_path);
    if (written < got) {
      FailOperation(dos_error::kWriteError, kPlaceWriteShort, FailureSubject::DosPath(dos_path));
    }
    progress.chunk_written();
  }
}

}  // namespace

void InstallPackage(const std::string& package_path, DosFileSystem& fs, InstallProgress& progress) {
  const std::unique_ptr<uint8_t[]> buffer = TakeTransferBuffer();

  DosFile package;
  CheckPackage(fs.open_host_read(package_path, package), kPlaceOpenPackage, package_path);
  fs.protect(package);  // no entry may overwrite the package itself

  PackageReader reader(package);
  for (;;) {
    const PackageReader::Next next = reader.next_entry();
    if (next == PackageReader::Next::kEnd) break;
    // A cut header (100) or a failed read.
    CheckPackage(reader.error(), kPlaceReadHeader, package_path);
    // A header that names no file, or claims a path longer than its field, is rejected
    // before anything of its entry is shown or written.
    if (next != PackageReader::Next::kEntry) {
      FailOperation(dos_error::kReadError, kPlaceInvalidHeader,
                    FailureSubject::HostPath(package_path));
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
    CheckEntry(fs.create(path, output), kPlaceCreateOutput, path);
    CopyEntryData(reader, output, buffer.get(), progress, package_path, path);
    CheckEntry(output.close(), kPlaceCloseOutput, path);
  }

  CheckPackage(package.close(), kPlaceClosePackage, package_path);
}

InstallFailure DescribeInstallFailure(uint16_t error, FailurePlace place) {
  if (place.module != kPackageModule) return {"", false};
  const bool short_read = error == dos_error::kReadError;
  switch (place.site) {
    case kPlaceTakeBuffer.site:
      return {"taking the transfer buffer", false};
    case kPlaceOpenPackage.site:
      return {"opening the package", false};
    case kPlaceReadHeader.site:
      return {short_read ? "reading an entry header: the package ends inside it"
                         : "reading an entry header",
              false};
    case kPlaceInvalidHeader.site:
      return {"reading an entry header: its path length is over 60 or 0", false};
    case kPlaceCreateOutput.site:
      return {"creating the file", true};
    case kPlaceReadData.site:
      return {"reading the entry's data", true};
    case kPlaceDataCut.site:
      return {"reading the entry's data: the package ends inside it", true};
    case kPlaceWriteData.site:
      return {"writing the file", true};
    case kPlaceWriteShort.site:
      return {"writing the file: the disk is full", true};
    case kPlaceCloseOutput.site:
      return {"closing the file", true};
    case kPlaceClosePackage.site:
      return {"closing the package", false};
    default:
      return {"", false};
  }
}

}  // namespace mv
