#include "toolkit/console.h"

#include <algorithm>

#include "platform/run_end.h"

namespace mv {

namespace {
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint16_t kMoreRowsFlag = 0x0100;
}  // namespace

void Console::start_up() {
  TextScreen& screen = host_.screen();
  if (!IsTextMode(screen.mode)) host_.set_video_mode(kModeColourText, false);
  text_mode_ = static_cast<uint16_t>(screen.mode | (screen.more_rows ? kMoreRowsFlag : 0));
  area_ = kWholeScreen;
  startup_colour_ =
      static_cast<uint8_t>(screen.at(screen.cursor_col, screen.cursor_row).attr & ~kBlinkBit);
  colour_ = startup_colour_;
}

void Console::set_text_mode(uint16_t mode) {
  host_.set_video_mode(static_cast<uint8_t>(mode & 0xFF), (mode & kMoreRowsFlag) != 0);
  text_mode_ = mode;
  area_ = kWholeScreen;
  colour_ = startup_colour_;
}

void Console::set_writing_area(Rect area) {
  area.left = std::clamp(area.left, 1, kScreenColumns);
  area.right = std::clamp(area.right, area.left, kScreenColumns);
  area.top = std::clamp(area.top, 1, kScreenRows);
  area.bottom = std::clamp(area.bottom, area.top, kScreenRows);
  area_ = area;
  host_.screen().cursor_col = area_.left;
  host_.screen().cursor_row = area_.top;
  host_.screen_changed();
}

void Console::clear() {
  TextScreen& screen = host_.screen();
  screen.fill(area_, Cell{' ', colour_});
  screen.cursor_col = area_.left;
  screen.cursor_row = area_.top;
  host_.screen_changed();
}

void Console::go_to(int col, int row) {
  if (col < 1 || row < 1 || col > area_.width() || row > area_.height()) return;
  host_.screen().cursor_col = area_.left + col - 1;
  host_.screen().cursor_row = area_.top + row - 1;
  host_.screen_changed();
}

int Console::where_col() const {
  return host_.screen().cursor_col - area_.left + 1;
}
int Console::where_row() const {
  return host_.screen().cursor_row - area_.top + 1;
}

void Console::put_char(uint8_t ch) {
  TextScreen& screen = host_.screen();
  screen.at(screen.cursor_col, screen.cursor_row) = Cell{ch, colour_};
  if (++screen.cursor_col > area_.right) line_end();
}

void Console::line_end() {
  host_.screen().line_end(area_, Cell{' ', colour_});
}

void Console::write(std::string_view text) {
  for (char ch : text) put_char(static_cast<uint8_t>(ch));
  host_.screen_changed();
  if (host_.take_break()) act_on_break();
}

void Console::write_line(std::string_view text) {
  for (char ch : text) put_char(static_cast<uint8_t>(ch));
  line_end();
  host_.screen_changed();
  if (host_.take_break()) act_on_break();
}

int Console::read_key() {
  int key = host_.break_pending() ? kNoKey : host_.wait_key();
  if (host_.take_break()) act_on_break();
  return key;
}

void Console::act_on_break() {
  host_.drain_keys();
  put_char('^');
  put_char('C');
  line_end();
  host_.screen_changed();
  EndByBreak();
}

}  // namespace mv
