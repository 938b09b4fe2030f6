#pragma once

#include <cstddef>

#include "toolkit/framed_window.h"
#include "toolkit/string_list.h"
#include "toolkit/toolkit.h"

namespace mv {

// A list browser: a framed window that shows the entries of a string list, one per row,
// and scrolls over them in both directions. The right border carries the vertical scroll
// bar, the bottom border the horizontal one; the interior is the text area. Every byte is
// shown as its glyph; nothing is interpreted.
//
// Keys: Up and Down one line, PgUp and PgDn one page, Ctrl+PgUp to the first line,
// Ctrl+PgDn to the last page, Left and Right one column, Home to the first column, End
// until the end of the longest entry is in view. Escape and F10 end the run; every other
// key is ignored. Keys are read so that a Ctrl-Break stays pending for the console.
class ListBrowser {
 public:
  explicit ListBrowser(Toolkit& toolkit);
  ListBrowser(const ListBrowser&) = delete;
  ListBrowser& operator=(const ListBrowser&) = delete;

  // The browser's own window; its area and frame style are used when the browser draws it.
  FramedWindow& window() { return window_; }

  // Shows `list` from now on. Its count and longest length are taken now: entries
  // appended later are not seen. The list must outlive the browser's use of it.
  void attach(const StringList& list);

  // Draws the window (unless it is shown already) and the view, hides the cursor, and
  // scrolls until Escape or F10; returns that key. The window stays on the screen.
  int run();
  // Takes the window off the screen (in pop-up mode what it covered comes back, with the
  // writing area and the cursor shape).
  void remove() { window_.remove(); }

  // The view, counted from 0: the entry in the first text row, the first column shown.
  std::size_t first_line() const { return first_line_; }
  std::size_t first_column() const { return first_column_; }

 private:
  // The text area and the two scroll bars, from the window's area.
  struct Layout {
    int left, top, width, height;  // text area
    int vertical_bar_col;          // rows top to top + height - 1
    int horizontal_bar_row;        // columns left to left + width - 1
  };
  Layout layout() const;
  std::size_t last_first_line() const;
  std::size_t last_first_column() const;
  // Keeps the view within the limits of the text and the text area.
  void clamp_view();

  // Applies a scrolling key; false for a key that is not one.
  bool scroll(int key);
  void draw_view();
  void draw_text(const Layout& l);
  void draw_scroll_bars(const Layout& l);

  Toolkit& toolkit_;
  FramedWindow window_;
  const StringList* list_ = nullptr;
  std::size_t count_ = 0;
  std::size_t longest_ = 0;
  std::size_t first_line_ = 0;
  std::size_t first_column_ = 0;
};

}  // namespace mv
