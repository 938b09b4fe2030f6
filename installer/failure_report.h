#pragma once

#include <cstdint>

#include "toolkit/console.h"

namespace mv {

// The failure report: when the run ends with a non-zero exit code, clears the writing
// area in the current text colour and writes the five report lines there.
void FailureReport(Console& console, uint16_t exit_code);

}  // namespace mv
