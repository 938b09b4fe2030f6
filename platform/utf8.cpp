/*
 * Decodes UTF-8 strictly, one character at a time. DecodeUtf8Char takes the length and the allowed
 * second byte from the lead byte, and IsValidUtf8 calls it repeatedly, dropping the bytes read.
 */
#include "platform/utf8.h"

namespace mv {

Utf8Char DecodeUtf8Char(std::string_view text) {
  using Status = Utf8Char::Status;
  if (text.empty()) return {Status::kIncomplete, 0, 0};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {Status::kValid, 1, lead};
  std::size_t length;
  char32_t ch;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {Status::kInvalid, 1, 0};
  }
  // E2 82 AC gives 0x2, then 0x82, then 0x20AC. Bytes are checked in order, so E0 80 is invalid at
  // once, not incomplete.
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return {Status::kIncomplete, 0, 0};
    const unsigned char b = byte(i);
    if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return {Status::kInvalid, 1, 0};
    ch = (ch << 6) | (b & 0x3F);
  }
  return {Status::kValid, length, ch};
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8Char(text);
    // A text cut off inside its last character fails here too; an empty text is valid.
    if (c.status != Utf8Char::Status::kValid) return false;
    text.remove_prefix(c.length);
  }
  return true;
}

}  // namespace mv
