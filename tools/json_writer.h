#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv::mvpack {

// Writes one JSON document (RFC 8259) into a string, compact, commas and nesting kept
// track of. Strings are escaped: '"' and '\' and the control characters U+0000 to U+001F
// (\n, \t, ... or \u00XX) and U+007F as \u007f; a byte that is not part of valid UTF-8
// becomes U+FFFD, so that the document is valid UTF-8 whatever it is given.
class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The name of the next member of the object being written.
  void key(std::string_view name);
  void string(std::string_view text);
  void number(int64_t value);
  void boolean(bool value);
  void null();

  const std::string& text() const { return out_; }

 private:
  void before_value();
  std::string out_;
  std::vector<bool> first_;  // per open object or array: nothing written in it yet
  bool after_key_ = false;
};

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// Bytes as lower-case hexadecimal, two digits each: the raw form of a code page 437 path.
std::string HexBytes(std::string_view bytes);

}  // namespace mv::mvpack
