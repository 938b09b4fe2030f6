#pragma once

#include <cstdint>
#include <optional>

#include "platform/run_end.h"

namespace mv::test {

// The extractor ended the run (`end`, as RunInstall gives it) with DOS error `number`, an
// error line, and the place of one of its own checks (module 0x0002).
void ExpectInstallFailure(const std::optional<RunEnd>& end, uint16_t number);

}  // namespace mv::test
