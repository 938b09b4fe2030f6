#include "tests/e2e/vterm_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>

namespace mv::e2e {

namespace {

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// Decodes UTF-8; a malformed byte stands for itself.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    char32_t ch = extra == 0 ? byte : byte & (0x3F >> extra);
    if (i + extra >= text.size()) {  // cut short: the byte stands for itself
      extra = 0;
      ch = byte;
    }
    for (int k = 1; k <= extra; ++k) {
      ch = (ch << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out += ch;
    i += 1 + extra;
  }
  return out;
}

TermColour ConvertColour(const VTermColor& colour, bool foreground) {
  TermColour out;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    out.kind = TermColour::Kind::kDefault;
  } else if (VTERM_COLOR_IS_INDEXED(&colour)) {
    out.kind = TermColour::Kind::kIndexed;
    out.index = colour.indexed.idx;
  } else {
    out.kind = TermColour::Kind::kRgb;
    out.red = colour.rgb.red;
    out.green = colour.rgb.green;
    out.blue = colour.rgb.blue;
  }
  return out;
}

std::string ColourIndexText(int index) {
  if (index == kDefaultColour) return "default";
  if (index == kDirectColour) return "rgb";
  return std::to_string(index);
}

}  // namespace

// The emulator's callbacks into the screen object.
struct VtermCallbacks {
  static void Output(const char* bytes, size_t count, void* user) {
    static_cast<VtermScreen*>(user)->answers_.append(bytes, count);
  }
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN && value->boolean) self->alternate_screen_used_ = true;
    return 1;
  }
  static int PushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<VtermScreen*>(user)->lines_scrolled_off_;
    return 1;
  }
  static const VTermScreenCallbacks& Screen() {
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = &SetTermProp;
      c.sb_pushline = &PushLine;
      return c;
    }();
    return callbacks;
  }
};

int TermColour::palette_index() const {
  switch (kind) {
    case Kind::kDefault:
      return kDefaultColour;
    case Kind::kIndexed:
      return index;
    case Kind::kRgb:
      return kDirectColour;
  }
  return kDirectColour;
}

std::string TermColour::describe() const {
  switch (kind) {
    case Kind::kDefault:
      return "default";
    case Kind::kIndexed:
      return "index " + std::to_string(index);
    case Kind::kRgb: {
      char text[32];
      std::snprintf(text, sizeof text, "rgb #%02x%02x%02x", red, green, blue);
      return text;
    }
  }
  return "?";
}

std::string Look::describe() const {
  return "fg " + ColourIndexText(fg) + ", bg " + ColourIndexText(bg) + (bold ? ", bold" : "") +
         (reverse ? ", reverse" : "") + (underline ? ", underline" : "") +
         (blink ? ", blink" : "");
}

std::string Utf8(char32_t ch) {
  std::string out;
  AppendUtf8(out, ch);
  return out;
}

Look TermCell::look() const {
  return Look{fg.palette_index(), bg.palette_index(), bold, reverse, underline, blink};
}

std::string TermCell::utf8() const {
  return Utf8(ch);
}

std::string TermCell::describe() const {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  std::string text = "'";
  text += utf8();
  text += "' (";
  text += code;
  text += ") fg ";
  text += fg.describe();
  text += ", bg ";
  text += bg.describe();
  if (bold) text += ", bold";
  if (reverse) text += ", reverse";
  if (underline) text += ", underline";
  if (blink) text += ", blink";
  return text;
}

VtermScreen::VtermScreen(int columns, int rows) : columns_(columns), rows_(rows) {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &VtermCallbacks::Screen(), this);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

void VtermScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtermScreen::press(VTermKey key, VTermModifier modifiers) {
  vterm_keyboard_key(vt_, key, modifiers);
}

std::string VtermScreen::take_answers() {
  std::string answers;
  answers.swap(answers_);
  return answers;
}

TermCell VtermScreen::cell(int col, int row) const {
  TermCell out;
  if (col < 1 || row < 1 || col > columns_ || row > rows_) return out;
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
  out.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  out.fg = ConvertColour(c.fg, true);
  out.bg = ConvertColour(c.bg, false);
  out.bold = c.attrs.bold != 0;
  out.reverse = c.attrs.reverse != 0;
  out.underline = c.attrs.underline != 0;
  out.blink = c.attrs.blink != 0;
  return out;
}

// One character per cell; the second half of a wide character is 0.
std::u32string VtermScreen::row_chars(int row) const {
  std::u32string out;
  for (int col = 1; col <= columns_; ++col) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    uint32_t ch = c.chars[0];
    out += ch == 0 ? U' ' : ch == 0xFFFFFFFFu ? U'\0' : static_cast<char32_t>(ch);
  }
  return out;
}

std::string VtermScreen::text_at(int col, int row, int length) const {
  if (row < 1 || row > rows_ || col < 1 || col > columns_) return {};
  std::u32string chars =
      row_chars(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(std::max(length, 0)));
  std::string out;
  for (char32_t ch : chars) {
    if (ch != U'\0') AppendUtf8(out, ch);
  }
  return out;
}

std::string VtermScreen::row_text(int row) const {
  return text_at(1, row, columns_);
}

std::optional<TermPosition> VtermScreen::find_text(std::string_view text) const {
  std::u32string needle = DecodeUtf8(text);
  for (int row = 1; row <= rows_; ++row) {
    size_t at = row_chars(row).find(needle);
    if (at != std::u32string::npos) return TermPosition{static_cast<int>(at) + 1, row};
  }
  return std::nullopt;
}

TermPosition VtermScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return TermPosition{pos.col + 1, pos.row + 1};
}

}  // namespace mv::e2e
