/*
 * Parses JSON by recursive descent into a tree of JsonValue and gives tests checked access to that
 * tree. ParseJson makes a Parser for one text; its document() reads one value and then insists
 * that only white space is left. The parse functions share one cursor and one error text, and
 * return false up the whole call chain at the first fault. The index operators record a test
 * failure for a missing member or element and return a shared null value, so a chain of lookups
 * can go on.
 */
#include "tests/tools/json_parse.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace mv::test {

namespace {

// Lookups return references, so the null they give on failure has to outlive the call.
const JsonValue kNullValue;

// On success each parse function leaves `pos_` just after what it read. On failure `pos_` stays
// where reading stopped, and document() turns it into the offset of the message. The text is only
// viewed and must outlive the parser, but the strings in the result are copies.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document(std::string& error) {
    JsonValue value;
    skip_space();
    if (!parse_value(value, 0)) {
      error = error_ + " at offset " + std::to_string(pos_);
      return std::nullopt;
    }
    skip_space();
    if (pos_ != text_.size()) {
      error = "text after the value at offset " + std::to_string(pos_);
      return std::nullopt;
    }
    return value;
  }

 private:
  // Returns false so that a caller can record the reason and give up in one statement.
  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }
  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool literal(std::string_view word) {
    // substr shortens the piece at the end of the text, so "nul" compares unequal to "null"
    // without reading too far.
    if (text_.substr(pos_, word.size()) != word) return fail("bad literal");
    pos_ += word.size();
    return true;
  }

  bool parse_value(JsonValue& value, int depth) {
    // Bounds the recursion: the outermost value has depth 0, so 65 levels are accepted and the
    // 66th is refused.
    if (depth > 64) return fail("nested too deep");
    if (pos_ >= text_.size()) return fail("value expected");
    const char c = text_[pos_];
    if (c == '{') return parse_object(value, depth);
    if (c == '[') return parse_array(value, depth);
    if (c == '"') {
      value.kind = JsonValue::Kind::kString;
      return parse_string(value.string);
    }
    if (c == 't' || c == 'f') {
      value.kind = JsonValue::Kind::kBool;
      value.boolean = c == 't';
      return literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      value.kind = JsonValue::Kind::kNull;
      return literal("null");
    }
    // Whatever starts no other kind of value ends here, so the ']' in "[1,]" is reported as
    // "number expected".
    return parse_number(value);
  }

  bool parse_number(JsonValue& value) {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == digits) return fail("number expected");
    // `digits` lies after the sign, so "0" and "-0" pass while "01" and "-01" fail.
    if (text_[digits] == '0' && pos_ - digits > 1) return fail("leading zero");
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      return fail("not an integer");
    }
    value.kind = JsonValue::Kind::kNumber;
    value.number = std::stoll(std::string(text_.substr(start, pos_ - start)));
    return true;
  }

  bool hex4(unsigned& code) {
    if (pos_ + 4 > text_.size()) return fail("short \\u escape");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      // Each digit moves the earlier ones up four bits: "00e9" goes through 0, 0 and 0xE to 0xE9.
      code <<= 4;
      if (h >= '0' && h <= '9') {
        code |= static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        code |= static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        code |= static_cast<unsigned>(h - 'A' + 10);
      } else {
        return fail("bad \\u escape");
      }
    }
    return true;
  }

  bool parse_string(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= text_.size()) return fail("unterminated string");
      // Unsigned, because bytes from 0x80 up would be negative in a signed char and fail the
      // control character test below.
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("control character in a string");
      if (c == '\\') {
        if (++pos_ >= text_.size()) return fail("unterminated escape");
        const char e = text_[pos_++];
        switch (e) {
          case '"':
          case '\\':
          case '/':
            out += e;
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            unsigned code = 0;
            if (!hex4(code)) return false;
            // A high surrogate takes its low half along in the next branch, so a low one met here
            // has no partner.
            if (code >= 0xDC00 && code <= 0xDFFF) return fail("lone low surrogate");
            if (code >= 0xD800 && code <= 0xDBFF) {
              unsigned low = 0;
              if (text_.substr(pos_, 2) != "\\u") return fail("lone high surrogate");
              pos_ += 2;
              if (!hex4(low)) return false;
              if (low < 0xDC00 || low > 0xDFFF) return fail("lone high surrogate");
              // For U+1F600, written as D83D and DE00: 0x3D << 10 is 0xF400, and adding 0x200 and
              // 0x10000 gives 0x1F600.
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            AppendUtf8(out, static_cast<char32_t>(code));
            break;
          }
          default:
            return fail("bad escape");
        }
        continue;
      }
      // Unescaped text goes through the UTF-8 decoder one character at a time, and its bytes are
      // copied unchanged once they prove valid.
      const Utf8Char ch = DecodeUtf8Char(text_.substr(pos_));
      if (ch.status != Utf8Char::Status::kValid) return fail("invalid UTF-8");
      out.append(text_.substr(pos_, ch.length));
      pos_ += ch.length;
    }
  }

  bool parse_array(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::kArray;
    ++pos_;
    skip_space();
    // The empty array is settled before the loop, because the loop demands an element after '['
    // and after each comma. That is what refuses a trailing comma.
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      JsonValue element;
      if (!parse_value(element, depth + 1)) return false;
      value.array.push_back(std::move(element));
      skip_space();
      if (pos_ >= text_.size()) return fail("unterminated array");
      if (text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      // The character is consumed before it is compared, so the reported offset is one past it: 4
      // for "[1 2]".
      if (text_[pos_++] != ',') return fail("',' or ']' expected");
    }
  }

  bool parse_object(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::kObject;
    ++pos_;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != '"') return fail("member name expected");
      std::string name;
      if (!parse_string(name)) return false;
      skip_space();
      if (pos_ >= text_.size() || text_[pos_++] != ':') return fail("':' expected");
      skip_space();
      JsonValue member;
      if (!parse_value(member, depth + 1)) return false;
      if (!value.object.emplace(name, std::move(member)).second) {
        return fail("duplicate member " + name);
      }
      skip_space();
      if (pos_ >= text_.size()) return fail("unterminated object");
      if (text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      if (text_[pos_++] != ',') return fail("',' or '}' expected");
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
  const auto it = object.find(name);
  // The kind is checked as well as the lookup, so indexing a number or a null by name is a failure
  // too. It is a non-fatal one: the test goes on with the null value.
  if (kind != Kind::kObject || it == object.end()) {
    ADD_FAILURE() << "no member " << name;
    return kNullValue;
  }
  return it->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
  if (kind != Kind::kArray || index >= array.size()) {
    ADD_FAILURE() << "no element " << index;
    return kNullValue;
  }
  return array[index];
}

// `error` is written only when parsing fails; on success it keeps what it held.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error) {
  return Parser(text).document(error);
}

}  // namespace mv::test
