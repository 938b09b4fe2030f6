/*
 * Puts a text file on a DOS drive and turns the exception that ends an install into a value a test
 * can inspect.
 */
#include "tests/support/drive_runs.h"

namespace mv::test {

uint16_t WriteDosFile(DosFileSystem& drive, const std::string& dos_path, const std::string& text) {
  DosFile file;
  if (uint16_t error = drive.create(dos_path, file)) return error;
  std::size_t written = 0;
  if (uint16_t error = file.write(text.data(), text.size(), written)) return error;
  return file.close();
}

std::optional<RunEnd> RunInstall(const std::string& package, DosFileSystem& drive,
                                 InstallProgress& progress) {
  try {
    InstallPackage(package, drive, progress);
  } catch (const RunEnd& end) {
    // Only a RunEnd becomes a result; an exception of another type passes on to the caller.
    return end;
  }
  return std::nullopt;
}

}  // namespace mv::test
