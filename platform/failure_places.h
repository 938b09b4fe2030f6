#pragma once

#include <cstdint>

namespace mv {

// The place in the program of a checked operation: a module number and a site number,
// shown in the error line as MMMM:SSSS. Each check has its own fixed pair.
struct FailurePlace {
  uint16_t module = 0;
  uint16_t site = 0;
  friend bool operator==(const FailurePlace&, const FailurePlace&) = default;
};

// Every place of a check, one table for the whole program. The numbers are shown to the
// user and stay the same from build to build: each number stays with its check, and a new
// check takes a new number.
namespace failure_place {

namespace module {
inline constexpr uint16_t kDriver = 0x0001;
inline constexpr uint16_t kPackage = 0x0002;
inline constexpr uint16_t kInfoViewer = 0x0003;
inline constexpr uint16_t kToolkit = 0x0004;
inline constexpr uint16_t kUnattended = 0x0005;
}  // namespace module

// The driver's own check.
namespace driver {
inline constexpr FailurePlace kHeap{module::kDriver, 0x0001};  // memory outside a named check
}  // namespace driver

// The unattended installation's own check.
namespace unattended {
inline constexpr FailurePlace kHeap{module::kUnattended, 0x0001};  // memory outside a named check
}  // namespace unattended

// The extractor.
namespace package {
inline constexpr FailurePlace kTakeBuffer{module::kPackage, 0x0001};
inline constexpr FailurePlace kOpenPackage{module::kPackage, 0x0002};
inline constexpr FailurePlace kReadHeader{module::kPackage, 0x0003};
inline constexpr FailurePlace kInvalidHeader{module::kPackage, 0x0004};
inline constexpr FailurePlace kCreateOutput{module::kPackage, 0x0005};
inline constexpr FailurePlace kReadData{module::kPackage, 0x0006};
inline constexpr FailurePlace kDataCut{module::kPackage, 0x0007};
inline constexpr FailurePlace kWriteData{module::kPackage, 0x0008};
inline constexpr FailurePlace kWriteShort{module::kPackage, 0x0009};
inline constexpr FailurePlace kCloseOutput{module::kPackage, 0x000A};
inline constexpr FailurePlace kClosePackage{module::kPackage, 0x000B};
}  // namespace package

// The information viewer.
namespace info_viewer {
inline constexpr FailurePlace kOpen{module::kInfoViewer, 0x0001};
inline constexpr FailurePlace kRead{module::kInfoViewer, 0x0002};
inline constexpr FailurePlace kClose{module::kInfoViewer, 0x0003};
inline constexpr FailurePlace kReadBuffer{module::kInfoViewer, 0x0004};  // memory for reading
}  // namespace info_viewer

// The toolkit's memory checks: the string list from 0x0001, the prompt box from 0x0101.
namespace toolkit {
inline constexpr FailurePlace kStringListBlock{module::kToolkit, 0x0001};
inline constexpr FailurePlace kStringListIndex{module::kToolkit, 0x0002};
inline constexpr FailurePlace kPromptBoxBuild{module::kToolkit, 0x0101};
inline constexpr FailurePlace kPromptBoxSetButtons{module::kToolkit, 0x0102};
inline constexpr FailurePlace kPromptBoxAddLine{module::kToolkit, 0x0103};
inline constexpr FailurePlace kPromptBoxRun{module::kToolkit, 0x0104};
}  // namespace toolkit

}  // namespace failure_place

}  // namespace mv
