/*
 * Builds a started toolkit on a headless host for drawing tests and paints a patterned background.
 */
#include "tests/support/toolkit_rig.h"

#include <cstdint>

namespace mv::test {

ToolkitRig::ToolkitRig(DisplayKind display)
    : host(display, display == DisplayKind::kColour ? kModeColourText : kModeMonoText),
      console(host),
      toolkit(console) {
  toolkit.start_up();
  toolkit.switch_to_popup_mode();
}

void ToolkitRig::paint_background() {
  TextScreen& screen = host.screen();
  TextScreen::Batch batch(screen);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      // Cell (1,1) gets 'e' with attribute 0x22 and (2,1) gets 'h' with 0x23; attributes stay
      // within 0x20 to 0x2F.
      screen.put(col, row,
                 Cell{static_cast<uint8_t>('a' + (col * 3 + row) % 26),
                      static_cast<uint8_t>(0x20 + (col + row) % 16)});
    }
  }
}

}  // namespace mv::test
