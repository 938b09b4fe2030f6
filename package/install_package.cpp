#include "package/install_package.h"

#include <cstdint>
#include <memory>
#include <new>

#include "package/package_entry_header.h"
#include "package/path_split.h"
#include "platform/run_end.h"

namespace mv {

namespace {

// One transfer buffer per package; a chunk is at most one byte shorter than the buffer.
constexpr std::size_t kTransferBufferSize = 32001;
constexpr int32_t kMaxChunk = 32000;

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

void Check(uint16_t error, FailurePlace place) {
  // A system call that Ctrl-C broke off ends the run as the break it is.
  if (error == dos_error::kUserBreak) EndByBreak();
  if (error != dos_error::kNone) FailOperation(error, place);
}

std::unique_ptr<uint8_t[]> TakeTransferBuffer() {
  try {
    return std::unique_ptr<uint8_t[]>(new uint8_t[kTransferBufferSize]);
  } catch (const std::bad_alloc&) {
    FailOperation(dos_error::kOutOfMemory, kPlaceTakeBuffer);
  }
}

void CopyEntryData(DosFile& package, DosFile& output, int32_t size, uint8_t* buffer,
                   InstallProgress& progress) {
  int32_t remaining = size;
  while (remaining > 0) {
    const auto chunk = static_cast<std::size_t>(remaining < kMaxChunk ? remaining : kMaxChunk);
    std::size_t got = 0;
    Check(package.read(buffer, chunk, got), kPlaceReadData);
    if (got == 0) FailOperation(dos_error::kReadError, kPlaceDataCut);  // package ends here

    std::size_t written = 0;
    Check(output.write(buffer, got, written), kPlaceWriteData);
    if (written < got) FailOperation(dos_error::kWriteError, kPlaceWriteShort);
    remaining -= static_cast<int32_t>(got);
    progress.chunk_written();
  }
}

}  // namespace

void InstallPackage(const std::string& package_path, DosFileSystem& fs, InstallProgress& progress) {
  const std::unique_ptr<uint8_t[]> buffer = TakeTransferBuffer();

  DosFile package;
  Check(fs.open_host_read(package_path, package), kPlaceOpenPackage);
  fs.protect(package);  // no entry may overwrite the package itself

  while (!package.at_end()) {
    HeaderBytes bytes;
    Check(package.read_exact(bytes.data(), bytes.size()), kPlaceReadHeader);
    PackageEntryHeader header;
    // A header that names no file, or claims a path longer than its field, is rejected
    // before anything of its entry is shown or written.
    if (DecodeHeader(bytes, header) != HeaderStatus::kValid) {
      FailOperation(dos_error::kReadError, kPlaceInvalidHeader);
    }

    progress.entry_started(header.path);

    // Only the entry's own directory is created; whether that works does not matter
    // here: if the file cannot be created next, that is the failure reported.
    const PathParts parts = SplitPath(header.path);
    if (!parts.directory.empty()) {
      static_cast<void>(fs.make_directory(
          std::string_view(parts.directory).substr(0, parts.directory.size() - 1)));
    }

    DosFile output;
    Check(fs.create(header.path, output), kPlaceCreateOutput);
    CopyEntryData(package, output, header.size, buffer.get(), progress);
    Check(output.close(), kPlaceCloseOutput);
  }

  Check(package.close(), kPlaceClosePackage);
}

}  // namespace mv
