#pragma once

#include <cstdint>
#include <string>

#include "platform/run_end.h"
#include "platform/text_screen.h"

namespace mv {

// "Runtime error NNN at MMMM:SSSS." for an error number (its low 8 bits) and a place.
std::string ErrorLineText(uint16_t error_number, FailurePlace place);

// Writes the error line the way DOS character output does: at the screen's cursor, in the
// colours already in the cells it covers, wrapping at column 80 and scrolling the whole
// screen at row 25, then a line end.
void WriteErrorLine(TextScreen& screen, uint16_t error_number, FailurePlace place);

}  // namespace mv
