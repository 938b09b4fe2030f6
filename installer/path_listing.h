#pragma once

#include <string_view>

#include "package/install_package.h"
#include "toolkit/screen_writer.h"

namespace mv {

// The installation window's view of the extractor: each entry's path as one line through
// the screen writer (which acts on a pending Ctrl-Break).
class PathListing : public InstallProgress {
 public:
  explicit PathListing(ScreenWriter& writer) : writer_(writer) {}

  void entry_started(std::string_view dos_path) override { writer_.write_line(dos_path); }

 private:
  ScreenWriter& writer_;
};

}  // namespace mv
