/*
 * Sizes a modal box from its lines, title and buttons, shows it in a temporary framed window and
 * waits for a button's key. The focus only decides which button is drawn in the standing-out
 * colours; the choice is made by key code alone, so Enter picks the button that carries Enter, not
 * the focused one. The position is worked out once when the box opens, and a focus change redraws
 * just the button row. Running out of memory is handed to EndCheckedOperation.
 */
#include "toolkit/prompt_box.h"

#include <algorithm>
#include <new>

#include "platform/checked_operation.h"
#include "platform/key_codes.h"
#include "toolkit/colour_scheme.h"
#include "toolkit/framed_window.h"

namespace mv {

namespace {

constexpr std::size_t kButtonTextCapacity = 25;
constexpr char kHighlightMark = '~';

// Interior columns beyond the buttons, and beyond the title.
constexpr int kButtonRowSlack = 4;
constexpr int kTitleSlack = 10;
// Frame rows and columns, plus the button row and the row under it for the shadows.
constexpr int kFrameColumns = 2;
// Two frame rows, the button row and the shadow row.
constexpr int kRowsBesideLines = 4;

constexpr uint8_t kShadowRight = 0xDC;   // lower half block, right of the face
constexpr uint8_t kShadowBottom = 0xDF;  // upper half block, under the face

// The widths equal the texts' lengths without the marks, 10 and 15.
const PromptButton kDefaultButtons[] = {
    {" ~ENTER~ OK ", kPromptOk, key::kEnter, 10},
    {" ~ESC~ Annuleren ", kPromptCancel, key::kEsc, 15},
};

// The faces of the buttons: the focused one stands out by its colour on a colour display
// and as normal video among reverse video on a monochrome one.
struct ButtonColours {
  uint8_t face, hot, focus_face, focus_hot;
};
constexpr ButtonColours kColourButtons{0x70, 0x74, 0x2F, 0x2E};
constexpr ButtonColours kMonochromeButtons{0x70, 0x7F, 0x07, 0x0F};

const ButtonColours& ButtonColoursFor(const ColourScheme& scheme) {
  // The display is told by its colours: a scheme equal to the one for monochrome text gets the
  // monochrome faces, any other the colour ones.
  const bool monochrome = scheme == ChooseColourScheme(DisplayKind::kMonochrome, kModeMonoText);
  return monochrome ? kMonochromeButtons : kColourButtons;
}

// Black on the body's background.
uint8_t ShadowAttribute(uint8_t body) {
  // Keeps the three background bits and clears the foreground and the top bit: 0x1F becomes 0x10.
  return static_cast<uint8_t>(body & 0x70);
}

}  // namespace

PromptBox::PromptBox(Toolkit& toolkit, int frame_style, std::string_view title)
    : toolkit_(toolkit), frame_style_(frame_style) {
  try {
    title_ = std::string(title);
    set_buttons(kDefaultButtons);
  } catch (const std::bad_alloc&) {
    EndCheckedOperation(dos_error::kOutOfMemory, failure_place::toolkit::kPromptBoxBuild);
  }
}

void PromptBox::set_buttons(std::span<const PromptButton> buttons) {
  try {
    std::vector<Button> kept;
    kept.reserve(buttons.size());
    for (const PromptButton& b : buttons) {
      // The cut counts the highlight marks too. The text is copied, so the caller's need not
      // outlive the call.
      kept.push_back(
          {std::string(b.text.substr(0, kButtonTextCapacity)), b.result, b.key, b.width});
    }
    buttons_ = std::move(kept);
  } catch (const std::bad_alloc&) {
    EndCheckedOperation(dos_error::kOutOfMemory, failure_place::toolkit::kPromptBoxSetButtons);
  }
}

void PromptBox::add_line(std::string_view text) {
  try {
    lines_.emplace_back(text);
  } catch (const std::bad_alloc&) {
    EndCheckedOperation(dos_error::kOutOfMemory, failure_place::toolkit::kPromptBoxAddLine);
  }
}

// With the default buttons, two lines of 20 and a title of 5, the interior is the largest of 20,
// 15 and 25 + 2 + 4 = 31. The box is then 33 by 6, and on an 80 by 25 screen it takes columns 23
// to 55 and rows 9 to 14.
Rect PromptBox::area() const {
  int longest = 0;
  for (const std::string& line : lines_) longest = std::max(longest, static_cast<int>(line.size()));
  int button_widths = 0;
  for (const Button& b : buttons_) button_widths += b.width;
  const int interior_width =
      std::max({longest, static_cast<int>(title_.size()) + kTitleSlack,
                button_widths + static_cast<int>(buttons_.size()) + kButtonRowSlack});

  // A box larger than the screen is cut to it; what does not fit is not shown.
  const int width = std::min(interior_width + kFrameColumns, kScreenColumns);
  const int height = std::min(static_cast<int>(lines_.size()) + kRowsBesideLines, kScreenRows);
  // A box as wide as the screen would give 0, but columns and rows count from 1.
  const int left = std::max((kScreenColumns - width) / 2, 1);
  const int top = std::max((kScreenRows - height) / 2, 1);
  return Rect{left, top, left + width - 1, top + height - 1};
}

int PromptBox::button_gap() const {
  int button_widths = 0;
  for (const Button& b : buttons_) button_widths += b.width;
  // One gap before, between and after the buttons: (33 - 25) / 3 = 2 for the default pair. The
  // added 1 also keeps the divisor above 0 when there are no buttons.
  const int gap = (area().width() - button_widths) / (static_cast<int>(buttons_.size()) + 1);
  // In a box cut to the screen the buttons can be wider than the box, which would make the gap
  // negative.
  return std::max(gap, 0);
}

void PromptBox::draw_lines(const Rect& interior) {
  TextScreen& screen = toolkit_.console().host().screen();
  const uint8_t body = toolkit_.colours().body;
  // The two rows under the lines are the buttons' and their shadows'.
  const int rows = interior.height() - 2;
  for (int i = 0; i < rows && i < static_cast<int>(lines_.size()); ++i) {
    screen.put_text(interior.left, interior.top + i, lines_[static_cast<std::size_t>(i)], body,
                    interior);
  }
}

void PromptBox::draw_buttons(const Rect& interior, std::size_t focus) {
  TextScreen& screen = toolkit_.console().host().screen();
  TextScreen::Batch whole(screen);
  const ButtonColours& colours = ButtonColoursFor(toolkit_.colours());
  const uint8_t shadow = ShadowAttribute(toolkit_.colours().body);
  const int row = interior.bottom - 1;

  const int gap = button_gap();
  int start = interior.left - 1 + gap;  // interior column `gap`
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const Button& b = buttons_[i];
    const bool focused = i == focus;
    const uint8_t face = focused ? colours.focus_face : colours.face;
    const uint8_t hot = focused ? colours.focus_hot : colours.hot;
    int length = 0;
    bool highlighted = false;
    for (char ch : b.text) {
      // A mark switches the highlight and takes no column, so `length` counts shown characters
      // only.
      if (ch == kHighlightMark) {
        highlighted = !highlighted;
        continue;
      }
      if (length == b.width) break;
      screen.put(start + length, row, Cell{static_cast<uint8_t>(ch), highlighted ? hot : face},
                 interior);
      ++length;
    }
    if (length > 0) {
      screen.put(start + length, row, Cell{kShadowRight, shadow}, interior);
      // The lower shadow is shifted one column right: a face on columns 25 to 34 has it on 26 to
      // 35, ending below the right-hand shadow cell.
      for (int k = 1; k <= length; ++k) {
        screen.put(start + k, row + 1, Cell{kShadowBottom, shadow}, interior);
      }
    }
    // Advances by the reserved width rather than the drawn length, so a short text does not shift
    // the buttons after it.
    start += b.width + gap;
  }
}

int PromptBox::key_choice(int key) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    // When two buttons share a key, the first one wins.
    if (buttons_[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

uint8_t PromptBox::run() {
  Host& host = toolkit_.console().host();
  // Declared outside the try block so that the handler can still take it off the screen.
  FramedWindow window(toolkit_);
  try {
    const Rect box = area();
    window.set_area(box.left, box.top, box.right, box.bottom, frame_style_);
    window.set_title(title_);
    // Must be read before the cursor is hidden below.
    const CursorShape cursor_before = host.screen().cursor_shape();
    const Rect interior = window.interior();
    std::size_t focus = 0;
    {
      TextScreen::Batch whole(host.screen());
      window.draw();
      toolkit_.screen_writer().set_cursor_shape(0, 0);
      draw_lines(interior);
      draw_buttons(interior, focus);
    }
    uint8_t result = 0;
    for (;;) {
      const int key = host.wait_key_keeping_break();
      const int chosen = key_choice(key);
      if (chosen >= 0) {
        result = buttons_[static_cast<std::size_t>(chosen)].result;
        break;
      }
      // Without buttons the remainders below would divide by zero.
      if (buttons_.empty()) continue;
      if (key == key::kTab) {
        focus = (focus + 1) % buttons_.size();
      } else if (key == key::kShiftTab) {
        // Adding the size first keeps the unsigned value from going below 0: from button 0 of 2,
        // (0 + 2 - 1) % 2 gives 1.
        focus = (focus + buttons_.size() - 1) % buttons_.size();
      } else {
        continue;
      }
      draw_buttons(interior, focus);
    }

    TextScreen::Batch whole(host.screen());
    window.remove();
    // The box hid the cursor, so it gives the shape back in every mode.
    toolkit_.screen_writer().set_cursor_shape(cursor_before.start, cursor_before.end);
    return result;
  } catch (const std::bad_alloc&) {
    // Does nothing if the failure came before the window was fully drawn.
    window.remove();
    EndCheckedOperation(dos_error::kOutOfMemory, failure_place::toolkit::kPromptBoxRun);
  }
}

}  // namespace mv
