// mvpack's JSON writer: what it escapes, read back by a strict parser of the test's own.

#include "tools/json_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/json_parse.h"

namespace mv {
namespace {

using mvpack::JsonString;
using mvpack::JsonWriter;
using test::JsonValue;
using test::ParseJson;

// Each string is checked twice: the exact bytes written, and what the strict parser makes of them.
// The second check would catch an expected text that is not valid JSON itself.
TEST(JsonWriterTest, StringsReadBackAsTheyWereOrWithInvalidBytesReplaced) {
  struct Case {
    std::string text;
    std::string written;  // exactly, quotes included
    std::string read;     // what a parser gets back
  };
  // The control character case gives its length because it starts with a zero byte, which would
  // otherwise end the string. 0x7F is expected as an escape, while '/' and valid UTF-8 stay as
  // they are. Invalid input becomes U+FFFD: one for the stray 0xFF, one for the cut 0xC3, and
  // three for the encoded surrogate ED A0 80, one per byte.
  const std::vector<Case> cases = {
      {"C:\\MV\\A.TXT", "\"C:\\\\MV\\\\A.TXT\"", "C:\\MV\\A.TXT"},
      {"say \"ja\"", "\"say \\\"ja\\\"\"", "say \"ja\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t"},
      {std::string("\0\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\\u007f\"",
       std::string("\0\x01\x1F\x7F", 4)},
      {"CAF\xC3\x89 \xE2\x98\xBA \xF0\x9F\x98\x80 /", "\"CAF\xC3\x89 \xE2\x98\xBA \xF0\x9F\x98\x80 /\"",
       "CAF\xC3\x89 \xE2\x98\xBA \xF0\x9F\x98\x80 /"},
      {"bad \xFF byte, cut \xC3", "\"bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD\"",
       "bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string written = JsonString(c.text);
    EXPECT_EQ(written, c.written);
    std::string error;
    const auto value = ParseJson(written, error);
    // Fatal, because the lines below dereference the value.
    ASSERT_TRUE(value.has_value()) << error;
    EXPECT_EQ(value->kind, JsonValue::Kind::kString);
    EXPECT_EQ(value->string, c.read);
  }
}

// The calls never mention commas, so the exact text shows that the writer places them itself, also
// after an empty array and after a closed object.
TEST(JsonWriterTest, NestedDocumentsReadBack) {
  JsonWriter json;
  json.begin_object();
  json.key("entries");
  json.begin_array();
  for (int i = 0; i < 3; ++i) {
    json.begin_object();
    json.key("number");
    // Gives -1, 0 and 1, so that a sign and a zero are both written.
    json.number(i - 1);
    json.key("empty");
    json.begin_array();
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.key("none");
  json.null();
  json.key("yes");
  json.boolean(true);
  json.key("big");
  // 1099511627776 does not fit in 32 bits, so a narrowed number would show.
  json.number(INT64_C(1) << 40);
  json.end_object();
  EXPECT_EQ(json.text(),
            "{\"entries\":[{\"number\":-1,\"empty\":[]},{\"number\":0,\"empty\":[]},"
            "{\"number\":1,\"empty\":[]}],\"none\":null,\"yes\":true,\"big\":1099511627776}");
  std::string error;
  const auto value = ParseJson(json.text(), error);
  ASSERT_TRUE(value.has_value()) << error;
  EXPECT_EQ((*value)["entries"].array.size(), 3u);
  EXPECT_EQ((*value)["entries"][2]["number"].number, 1);
  // A missing member would read as null as well, but the lookup itself would then fail the test.
  EXPECT_TRUE((*value)["none"].is_null());
  EXPECT_TRUE((*value)["yes"].boolean);
  EXPECT_EQ((*value)["big"].number, INT64_C(1) << 40);
}

// The parser the tests rely on refuses what is not JSON, so a faulty document fails them.
TEST(JsonWriterTest, TheTestParserRefusesInvalidDocuments) {
  // The tab in the sixth text is a raw control character inside the string, and \x41 is an escape
  // of C++ but not of JSON.
  for (const char* text :
       {"", "{", "{\"a\":1,}", "[1,]", "{\"a\":1,\"a\":2}", "\"tab\there\"", "\"\\x41\"",
        "\"\\ud800\"", "01", "1.5", "{} {}", "\"\xFF\"", "nul", "{a:1}"}) {
    std::string error;
    EXPECT_FALSE(ParseJson(text, error).has_value()) << text;
  }
}

}  // namespace
}  // namespace mv
