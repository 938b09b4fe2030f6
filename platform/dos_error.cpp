/*
 * Finds the English text for a DOS error number by a linear search of one constant table; the
 * returned views point at string literals, so they stay valid for the whole run.
 */
#include "platform/dos_error.h"

namespace mv {

namespace {

struct Meaning {
  uint16_t number;
  std::string_view text;
};

// Each number appears once: the search stops at the first match, so a second entry would never be
// reached.
constexpr Meaning kMeanings[] = {
    {dos_error::kFileNotFound, "file not found"},
    {dos_error::kPathNotFound, "path not found"},
    {dos_error::kTooManyOpenFiles, "too many open files"},
    {dos_error::kAccessDenied, "access denied"},
    {dos_error::kReadError, "read error: package cut short or damaged"},
    {dos_error::kWriteError, "write error: disk full"},
    // Device errors: 150 plus the device error code.
    {dos_error::kWriteProtected, "write-protected"},
    {151, "unknown unit"},
    {dos_error::kDriveNotReady, "drive not ready"},
    {153, "unknown command"},
    {154, "data error"},
    {155, "bad request length"},
    {156, "seek error"},
    {157, "unknown media type"},
    {158, "sector not found"},
    {159, "printer out of paper"},
    {dos_error::kWriteFault, "write fault"},
    {dos_error::kReadFault, "read fault"},
    {dos_error::kGeneralFailure, "general failure"},
    {dos_error::kOutOfMemory, "out of memory"},
    {dos_error::kUserBreak, "interrupted"},
};

}  // namespace

std::string_view ErrorMeaning(uint16_t error_number) {
  for (const Meaning& m : kMeanings) {
    if (m.number == error_number) return m.text;
  }
  // Reached for kNone and unlisted numbers such as 1; this view's data() is null.
  return {};
}

}  // namespace mv
