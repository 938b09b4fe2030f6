#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv::test {

// A JSON value as a strict reader of RFC 8259 finds it, for tests that take mvpack's
// documents apart. Numbers are integers (mvpack writes no others).
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t number = 0;
  std::string string;  // UTF-8
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  bool is_null() const { return kind == Kind::kNull; }
  // The member `name` of an object; a failed test and a null value when there is none.
  const JsonValue& operator[](const std::string& name) const;
  const JsonValue& operator[](std::size_t index) const;
};

// Parses a whole document (white space around it allowed). None, with the reason and the
// offset in `error`, for anything that is not exactly one valid JSON value: a control
// character or a bad escape in a string, a lone surrogate, invalid UTF-8, a duplicate
// member name, a trailing comma, leading zeros, a fraction, trailing text.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error);

}  // namespace mv::test
