#include "installer/show_info_text.h"

#include "installer/info_text.h"
#include "installer/info_viewer_places.h"
#include "toolkit/list_browser.h"
#include "toolkit/string_list.h"

namespace mv {

namespace {

constexpr uint8_t kWhite = 15;
constexpr uint8_t kBlue = 1;
constexpr int kBackgroundShift = 4;

// A failed check names the information text's host path, where it was looked for.
void Check(uint16_t error, FailurePlace place, const std::string& path) {
  if (error != dos_error::kNone) FailOperation(error, place, FailureSubject::HostPath(path));
}

}  // namespace

void ShowInfoText(Toolkit& toolkit, DosFileSystem& fs, const std::string& source_dir) {
  StringList lines;
  DosFile file;
  const std::string path = source_dir + "demoinf.txt";
  Check(fs.open_host_read(path, file), info_viewer_place::kOpen, path);
  ReadInfoText(file, lines);
  Check(file.close(), info_viewer_place::kClose, path);

  {
    ListBrowser browser(toolkit);
    browser.window().set_area(1, 1, kScreenColumns, kScreenRows, 1);
    browser.attach(lines);
    browser.run();  // Escape and F10 both end the browse
    browser.remove();
  }
  lines.clear();

  toolkit.screen_writer().reset_writing_area();
  Console& console = toolkit.console();
  console.set_text_colour(static_cast<uint8_t>(kBlue << kBackgroundShift | kWhite));
  console.clear();
}

}  // namespace mv
