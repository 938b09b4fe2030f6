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
  const Case cases[] = {
      {DisplayKind::Colour, kModeColourText, colour},
      {DisplayKind::Colour, 0, colour},
      {DisplayKind::Colour, 1, colour},
      {DisplayKind::Colour, kModeBwText, mono},  // 80-column black-and-white text
      {DisplayKind::Monochrome, kModeMonoText, mono},
      {DisplayKind::Monochrome, kModeColourText, mono},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColourScheme(c.display, c.mode), c.want)
        << static_cast<int>(c.display) << " mode " << int{c.mode};
  }
}

}  // namespace
}  // namespace mv
