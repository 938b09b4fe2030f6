#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/console.h"
#include "toolkit/toolkit.h"

namespace mv {

// One button of a prompt box, as the caller describes it.
struct PromptButton {
  // At most 25 characters (a longer text is cut). The part between a pair of "~" marks
  // is shown highlighted; the marks themselves are not shown.
  std::string_view text;
  uint8_t result = 0;  // what run() returns when this button is chosen
  uint16_t key = 0;    // the DOS key code that chooses the button, wherever the focus is
  uint8_t width = 0;   // the columns the layout reserves for the button
};

// The result codes of the two buttons a newly built box carries.
inline constexpr uint8_t kPromptOk = 1;
inline constexpr uint8_t kPromptCancel = 2;

// A modal prompt box: a framed, titled box centred on the screen, its text lines from the
// first interior row, and a row of buttons directly below the last line. run() shows it,
// waits until a button is chosen (by its key; Tab and Shift+Tab move the focus), takes it
// off the screen and returns the chosen button's result code.
class PromptBox {
 public:
  // A new box has no lines and two buttons: " ENTER OK " (Enter, kPromptOk) and
  // " ESC Annuleren " (Esc, kPromptCancel).
  PromptBox(Toolkit& toolkit, int frame_style, std::string_view title);

  // Replaces all buttons by these, in this order.
  void set_buttons(std::span<const PromptButton> buttons);
  // Appends a copy of the text as the box's next line.
  void add_line(std::string_view text);

  // Modal. In pop-up mode the box puts back exactly what it covered: the cells, the
  // writing area, the cursor's position and shape. The cursor is hidden while it runs.
  // Ctrl-Break neither ends nor is taken by the box: it stays pending for the console.
  uint8_t run();

  // The box's place on the screen for its current lines, title and buttons.
  Rect area() const;

 private:
  struct Button {
    std::string text;
    uint8_t result;
    uint16_t key;
    uint8_t width;
  };

  void draw_lines(const Rect& interior);
  void draw_buttons(const Rect& interior, std::size_t focus);
  int button_gap() const;
  int key_choice(int key) const;

  Toolkit& toolkit_;
  int frame_style_;
  std::string title_;
  std::vector<std::string> lines_;
  std::vector<Button> buttons_;
};

}  // namespace mv
