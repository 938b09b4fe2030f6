// The key decoder on any bytes: bytes fed all at once and bytes fed one at a time give
// the same keys, the held bytes taken as they stand (expire()) at the end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/key_codes.h"
#include "platform/terminal/key_decoder.h"

using mv::fuzz::Require;

namespace {

// Terminal tables as terminfo gives them: none, an xterm-like one and an rxvt-like one
// (whose sequences overlap the built-in forms in other ways).
const std::vector<std::vector<mv::KeySequence>>& Tables() {
  static const std::vector<std::vector<mv::KeySequence>> tables = {
      {},
      {{"\x1bOA", mv::key::kUp},
       {"\x1bOB", mv::key::kDown},
       {"\x1bOD", mv::key::kLeft},
       {"\x1bOC", mv::key::kRight},
       {"\x1bOH", mv::key::kHome},
       {"\x1bOF", mv::key::kEnd},
       {"\x1b[5~", mv::key::kPgUp},
       {"\x1b[6~", mv::key::kPgDn},
       {"\x1b[2~", mv::key::kIns},
       {"\x1b[3~", mv::key::kDel},
       {"\x1bOP", mv::key::kF1},
       {"\x1b[15~", mv::key::kF5},
       {"\x1b[Z", mv::key::kShiftTab},
       {"\x1b[1;5D", mv::key::kCtrlLeft},
       {"\x7f", 8}},
      {{"\x1b[A", mv::key::kUp},
       {"\x1b[7~", mv::key::kHome},
       {"\x1b[8~", mv::key::kEnd},
       {"\x1bOd", mv::key::kCtrlLeft},
       {"\x1b[11~", mv::key::kF1},
       {"\x1b[[A", mv::key::kF1},
       {"\x1b", mv::key::kF10},
       {"\x1b[2", mv::key::kIns}},
  };
  return tables;
}

void Drain(mv::KeyDecoder& decoder, std::vector<int>& keys) {
  while (std::optional<int> key = decoder.next()) keys.push_back(*key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  for (const std::vector<mv::KeySequence>& table : Tables()) {
    std::vector<int> at_once;
    mv::KeyDecoder whole(table);
    whole.feed(bytes, size);
    Drain(whole, at_once);
    whole.expire();
    Drain(whole, at_once);
    Require(!whole.waiting(), "nothing is held after expire()");

    std::vector<int> one_by_one;
    mv::KeyDecoder single(table);
    for (std::size_t i = 0; i < size; ++i) {
      single.feed(bytes + i, 1);
      Drain(single, one_by_one);
    }
    single.expire();
    Drain(single, one_by_one);
    Require(!single.waiting(), "nothing is held after expire()");

    Require(at_once == one_by_one, "all at once and one at a time give the same keys");
    for (int key : at_once) Require(key >= 0 && key < 512, "a key is a DOS key code");
  }
  return 0;
}
