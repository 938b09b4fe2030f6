/*
 * Writes text in one colour inside a rectangle of the host's screen and acts on a pending
 * Ctrl-Break after a write or at a key read. The cursor and cells live in the screen and are read
 * from there each time; the console itself keeps the area, the colours and the recorded mode.
 * start_up belongs first, as set_text_mode goes back to the colour it saves.
 */
#include "toolkit/console.h"

#include <algorithm>

#include "platform/run_end.h"

namespace mv {

namespace {
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint16_t kMoreRowsFlag = 0x0100;
}  // namespace

void Console::start_up() {
  const TextScreen& screen = host_.screen();
  if (!IsTextMode(screen.mode())) host_.set_video_mode(kModeColourText, false);
  text_mode_ = static_cast<uint16_t>(screen.mode() | (screen.more_rows() ? kMoreRowsFlag : 0));
  area_ = kWholeScreen;
  startup_colour_ =
      static_cast<uint8_t>(screen.at(screen.cursor_col(), screen.cursor_row()).attr & ~kBlinkBit);
  colour_ = startup_colour_;
}

void Console::set_text_mode(uint16_t mode) {
  host_.set_video_mode(static_cast<uint8_t>(mode & 0xFF), (mode & kMoreRowsFlag) != 0);
  text_mode_ = mode;
  area_ = kWholeScreen;
  colour_ = startup_colour_;
}

void Console::set_writing_area(Rect area) {
  // left is clamped before right because it is the lower bound for right: a left of 90 and a right
  // of 5 both become 80.
  area.left = std::clamp(area.left, 1, kScreenColumns);
  area.right = std::clamp(area.right, area.left, kScreenColumns);
  area.top = std::clamp(area.top, 1, kScreenRows);
  area.bottom = std::clamp(area.bottom, area.top, kScreenRows);
  area_ = area;
  host_.screen().set_cursor(area_.left, area_.top);
}

void Console::clear() {
  TextScreen& screen = host_.screen();
  TextScreen::Batch whole(screen);
  screen.fill(area_, Cell{' ', colour_});
  screen.set_cursor(area_.left, area_.top);
}

void Console::go_to(int col, int row) {
  if (col < 1 || row < 1 || col > area_.width() || row > area_.height()) return;
  host_.screen().set_cursor(area_.left + col - 1, area_.top + row - 1);
}

int Console::where_col() const {
  return host_.screen().cursor_col() - area_.left + 1;
}
int Console::where_row() const {
  return host_.screen().cursor_row() - area_.top + 1;
}

void Console::put_at_cursor(std::string_view text) {
  TextScreen& screen = host_.screen();
  // Row by row: the part that fits up to the area's right edge, then the next row.
  while (!text.empty()) {
    const int col = screen.cursor_col();
    // At least one byte, even when the cursor stands right of the area, so that each pass shortens
    // the text and the loop ends.
    const auto room = static_cast<std::size_t>(std::max(area_.right - col + 1, 1));
    const std::string_view part = text.substr(0, room);
    screen.put_text(col, screen.cursor_row(), part, colour_);
    text.remove_prefix(part.size());
    // A part that reaches the last column ends the line at once: with the area's edge at 80, "abc"
    // from column 79 puts "ab" there and "c" on the next row.
    if (col + static_cast<int>(part.size()) > area_.right) {
      line_end();
    } else {
      screen.set_cursor(col + static_cast<int>(part.size()), screen.cursor_row());
    }
  }
}

void Console::line_end() {
  host_.screen().line_end(area_, Cell{' ', colour_});
}

void Console::write(std::string_view text) {
  {
    // The batch closes before the break is checked, so the watcher is told of the text even if the
    // run then ends.
    TextScreen::Batch whole(host_.screen());
    put_at_cursor(text);
  }
  if (host_.take_break()) act_on_break();
}

void Console::write_line(std::string_view text) {
  {
    TextScreen::Batch whole(host_.screen());
    put_at_cursor(text);
    line_end();
  }
  if (host_.take_break()) act_on_break();
}

int Console::read_key() {
  // A break already pending skips the wait, which could otherwise block until a key comes.
  int key = host_.break_pending() ? kNoKey : host_.wait_key();
  if (host_.take_break()) act_on_break();
  return key;
}

void Console::act_on_break() {
  host_.drain_keys();
  {
    TextScreen::Batch whole(host_.screen());
    put_at_cursor("^C");
    line_end();
  }
  EndByBreak();
}

}  // namespace mv
