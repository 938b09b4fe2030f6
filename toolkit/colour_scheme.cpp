/*
 * Picks the grey or the red colour set; either grey condition is enough by itself.
 */
#include "toolkit/colour_scheme.h"

namespace mv {

ColourScheme ChooseColourScheme(DisplayKind display, uint8_t startup_mode) {
  if (display == DisplayKind::kMonochrome || startup_mode == kModeBwText) {
    return ColourScheme{0x70, 0x70, 0x70};
  }
  return ColourScheme{0x4C, 0x4F, 0x4E};
}

}  // namespace mv
