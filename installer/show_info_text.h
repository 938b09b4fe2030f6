#pragma once

#include <string>

#include "platform/dos/dos_file_system.h"
#include "toolkit/toolkit.h"

namespace mv {

// The information viewer: reads "demoinf.txt" from the source directory into a string
// list, shows it in a list browser over the whole screen until the user presses Escape
// or F10, and leaves the whole screen blank, white on blue, with the writing area reset
// to the whole screen and the cursor in its top left corner. A failure to open, read or
// close the file ends the run with its DOS error number, before anything is shown.
void ShowInfoText(Toolkit& toolkit, DosFileSystem& fs, const std::string& source_dir);

}  // namespace mv
