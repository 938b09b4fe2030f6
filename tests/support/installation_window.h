#pragma once

#include "platform/text_screen.h"

namespace mv::test {

// The installation window's interior on the screen: columns 11 to 69, rows 6 to 19.
inline constexpr Rect kInstallationInterior{11, 6, 69, 19};

}  // namespace mv::test
