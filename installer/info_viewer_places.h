#pragma once

#include "platform/run_end.h"

namespace mv {

// The places of the information viewer's checks, as the error line names them. Each
// number stays with its check; a new check takes a new number.
namespace info_viewer_place {
inline constexpr uint16_t kModule = 0x0003;
inline constexpr FailurePlace kOpen{kModule, 0x0001};
inline constexpr FailurePlace kRead{kModule, 0x0002};
inline constexpr FailurePlace kClose{kModule, 0x0003};
inline constexpr FailurePlace kReadBuffer{kModule, 0x0004};  // memory for reading
}  // namespace info_viewer_place

}  // namespace mv
