/*
 * Builds compact JSON by appending to one string as the caller names keys and values in document
 * order. Each key and value first goes through before_value(), which decides whether a comma is
 * due: first_ holds a flag for each open object or array, and after_key_ marks a key still waiting
 * for its value. The caller must pair begin and end calls and give one value after each key.
 */
#include "tools/json_writer.h"

#include <cstdio>

#include "platform/utf8.h"

namespace mv::mvpack {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  auto escape = [&out](unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    out += buffer;
  };
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8Char(text);
    if (c.status != Utf8Char::Status::kValid) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Skips one byte, so decoding starts again at the next: a stray 0xFF before "a" gives U+FFFD
      // and then "a".
      text.remove_prefix(1);
      continue;
    }
    switch (c.ch) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\b':
        out += "\\b";
        break;
      case U'\f':
        out += "\\f";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      default:
        if (c.ch < 0x20 || c.ch == 0x7F) {
          escape(static_cast<unsigned>(c.ch));
        } else {
          out.append(text.substr(0, c.length));
        }
    }
    text.remove_prefix(c.length);
  }
  out += '"';
  return out;
}

std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    // A char may be negative, which would index outside kDigits; as unsigned, 0xE1 gives "e1".
    const auto value = static_cast<unsigned char>(byte);
    out += kDigits[value >> 4];
    out += kDigits[value & 0x0F];
  }
  return out;
}

void JsonWriter::before_value() {
  // The key already took the comma and cleared the container's flag, so its value adds neither.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  first_.push_back(true);
}

void JsonWriter::end_object() {
  out_ += '}';
  first_.pop_back();
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  first_.push_back(true);
}

void JsonWriter::end_array() {
  out_ += ']';
  first_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  before_value();
  out_ += JsonString(name);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  out_ += JsonString(text);
}

void JsonWriter::number(int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

}  // namespace mv::mvpack
