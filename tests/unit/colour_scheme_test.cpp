/*
 * The colour scheme depends on the display kind and the start-up video mode together: a colour
 * display gets the colours except in black-and-white text mode, and a monochrome display gets the
 * monochrome scheme in both modes tried.
 */
#include "toolkit/colour_scheme.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(ColourScheme, ChosenByDisplayKindAndStartUpMode) {
  struct Case {
    DisplayKind display;
    uint8_t mode;
    ColourScheme want;
  };
  const ColourScheme colour{0x4C, 0x4F, 0x4E};
  const ColourScheme mono{0x70, 0x70, 0x70};
  // kModeColourText appears with both displays and gives a different scheme for each.
  const Case cases[] = {
      {DisplayKind::kColour, kModeColourText, colour},
      {DisplayKind::kColour, 0, colour},
      {DisplayKind::kColour, 1, colour},
      {DisplayKind::kColour, kModeBwText, mono},  // 80-column black-and-white text
      {DisplayKind::kMonochrome, kModeMonoText, mono},
      {DisplayKind::kMonochrome, kModeColourText, mono},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColourScheme(c.display, c.mode), c.want)
        << static_cast<int>(c.display) << " mode " << int{c.mode};
  }
}

}  // namespace
}  // namespace mv
