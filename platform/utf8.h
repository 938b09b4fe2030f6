#pragma once

#include <cstddef>
#include <string_view>

namespace mv {

// One UTF-8 character at the start of a text.
struct Utf8Char {
  enum class Status {
    kValid,       // `ch` is the character, `length` its bytes
    kIncomplete,  // the text ends inside a character that may still be valid
    kInvalid,     // the first byte starts no valid character (`length` is 1)
  };
  Status status = Status::kInvalid;
  std::size_t length = 0;
  char32_t ch = 0;
};

// Decodes strictly: no overlong forms, no surrogates, nothing above U+10FFFF.
Utf8Char DecodeUtf8Char(std::string_view text);

// Whether a whole text is valid UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace mv
