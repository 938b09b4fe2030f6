#pragma once

#include <cstdint>

#include "platform/host.h"

namespace mv {

// The toolkit's window colours, chosen once at start-up from the kind of display.
struct ColourScheme {
  uint8_t border = 0x4C;  // light red on red
  uint8_t body = 0x4F;    // white on red
  uint8_t title = 0x4E;   // yellow on red
  friend bool operator==(const ColourScheme&, const ColourScheme&) = default;
};

// Monochrome displays, and the black-and-white text mode 2, get black on light grey.
ColourScheme ChooseColourScheme(DisplayKind display, uint8_t startup_mode);

}  // namespace mv
