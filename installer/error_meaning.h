#pragma once

#include <cstdint>
#include <string_view>

namespace mv {

// The short English meaning of a DOS error number ("file not found", "disk full", ...),
// empty for a number that has none here.
std::string_view ErrorMeaning(uint16_t error_number);

}  // namespace mv
