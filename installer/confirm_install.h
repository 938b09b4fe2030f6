#pragma once

#include "toolkit/toolkit.h"

namespace mv {

// The confirmation step: a prompt box tells the user that Morvane is now installed over any
// earlier version and asks whether to go on. True only when the user chose Ja (Enter).
bool ConfirmInstall(Toolkit& toolkit);

}  // namespace mv
