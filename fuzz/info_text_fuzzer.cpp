// The information text's line rules on any bytes: the splitter's lines equal those of a
// plain byte-by-byte reading of the rules, however the bytes are cut into pieces, and the
// list's count and longest length agree with its lines.
//
// The first input byte chooses the piece sizes; the rest is the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "installer/info_text.h"
#include "toolkit/string_list.h"

using mv::fuzz::Require;

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCtrlZ = 26;
constexpr std::size_t kLineCapacity = 255;

// The rules, one byte at a time: a line ends at CR (a LF right after it belongs to that line
// end), Ctrl-Z ends the text, a line keeps its first 255 bytes, a last line without a line
// end is a line, and no empty line follows a final line end.
std::vector<std::string> Reference(std::span<const uint8_t> text) {
  std::vector<std::string> lines;
  std::string line;
  bool in_line = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = text[i];
    if (c == kCtrlZ) break;
    if (c == kCr) {
      lines.push_back(line);
      line.clear();
      in_line = false;
      if (i + 1 < text.size() && text[i + 1] == kLf) ++i;
      continue;
    }
    if (line.size() < kLineCapacity) line.push_back(static_cast<char>(c));
    in_line = true;
  }
  if (in_line) lines.push_back(line);
  return lines;
}

void Compare(const mv::StringList& list, const std::vector<std::string>& want, const char* how) {
  Require(list.count() == want.size(), how);
  std::size_t longest = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    Require(list.at(i) == want[i], how);
    longest = std::max(longest, want[i].size());
  }
  Require(list.longest() == longest, "the longest length is the longest line's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned seed = data[0];
  const std::span<const uint8_t> text(data + 1, size - 1);
  const std::vector<std::string> want = Reference(text);

  {
    mv::StringList whole;
    mv::SplitInfoText(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                      whole);
    Compare(whole, want, "the whole text splits as the rules say");
  }

  mv::StringList pieces;
  mv::InfoTextSplitter splitter(pieces);
  std::size_t at = 0;
  unsigned step = seed;
  while (at < text.size()) {
    step = step * 1103515245u + 12345u;
    const std::size_t length = std::min<std::size_t>(1 + (step >> 16) % 300, text.size() - at);
    const bool more = splitter.take(text.subspan(at, length));
    at += length;
    if (!more) break;
  }
  splitter.finish();
  Compare(pieces, want, "the text in pieces splits as the whole text does");
  return 0;
}
