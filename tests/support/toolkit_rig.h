#pragma once

#include "platform/headless_host.h"
#include "toolkit/console.h"
#include "toolkit/toolkit.h"

namespace mv::test {

// A headless host with the console and the toolkit on it, started and in pop-up mode, as
// the installer runs them: the colour display in colour text mode, or the monochrome one
// in monochrome text mode.
struct ToolkitRig {
  explicit ToolkitRig(DisplayKind display = DisplayKind::kColour);

  // Fills the screen with a background no drawing makes: letters, and attributes none of
  // the toolkit's colours nor the shadow's, both changing from cell to cell, so that a cell
  // drawn where it should not be, or put back wrong, shows.
  void paint_background();

  HeadlessHost host;
  Console console;
  Toolkit toolkit;
};

}  // namespace mv::test
