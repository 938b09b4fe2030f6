/*
 * Loads the whole information text into a list, lets the user browse it, then blanks the screen.
 * The file is read and closed before the browser exists, so a failed check ends the run with no
 * window opened.
 */
#include "installer/show_info_text.h"

#include "installer/info_text.h"
#include "platform/checked_operation.h"
#include "toolkit/list_browser.h"
#include "toolkit/string_list.h"

namespace mv {

namespace {

constexpr uint8_t kWhite = 15;
constexpr uint8_t kBlue = 1;
constexpr int kBackgroundShift = 4;

}  // namespace

void ShowInfoText(Toolkit& toolkit, DosFileSystem& fs, const std::string& source_dir) {
  StringList lines;
  DosFile file;
  const std::string path = source_dir + "demoinf.txt";
  CheckOperation(fs.open_host_read(path, file), failure_place::info_viewer::kOpen,
                 CheckedSubject::HostPath(path));
  ReadInfoText(file, lines);
  CheckOperation(file.close(), failure_place::info_viewer::kClose,
                 CheckedSubject::HostPath(path));

  {
    // This block destroys the browser before the list attached to it is emptied.
    ListBrowser browser(toolkit);
    browser.window().set_area(1, 1, kScreenColumns, kScreenRows, 1);
    browser.attach(lines);
    browser.run();  // Escape and F10 both end the browse
    browser.remove();
  }
  lines.clear();

  toolkit.screen_writer().reset_writing_area();
  Console& console = toolkit.console();
  // Background in the high four bits: 1 << 4 | 15 is 0x1F. Set before the clear, which fills with
  // it.
  console.set_text_colour(static_cast<uint8_t>(kBlue << kBackgroundShift | kWhite));
  console.clear();
}

}  // namespace mv
