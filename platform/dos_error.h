#pragma once

#include <cstdint>
#include <string_view>

namespace mv {

// DOS error numbers, as the run's exit code carries them.
namespace dos_error {
inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kReadError = 100;   // a fixed-size read came up short
inline constexpr uint16_t kWriteError = 101;  // fewer bytes written than asked (disk full)
inline constexpr uint16_t kWriteProtected = 150;
inline constexpr uint16_t kDriveNotReady = 152;
inline constexpr uint16_t kWriteFault = 160;
inline constexpr uint16_t kReadFault = 161;
inline constexpr uint16_t kGeneralFailure = 162;
inline constexpr uint16_t kOutOfMemory = 203;
inline constexpr uint16_t kUserBreak = 255;
}  // namespace dos_error

// The short English meaning of a DOS error number ("file not found", "write error: disk
// full", ...), empty for a number that has none here.
std::string_view ErrorMeaning(uint16_t error_number);

}  // namespace mv
