#include "installer/info_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>

#include "platform/checked_operation.h"
#include "platform/dos/buffered_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mv {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCtrlZ = 26;

// The first `byte` in [begin, end), or end.
const uint8_t* Find(const uint8_t* begin, const uint8_t* end, uint8_t byte) {
  const void* found = std::memchr(begin, byte, static_cast<std::size_t>(end - begin));
  return found ? static_cast<const uint8_t*>(found) : end;
}

// The carriage returns among the 64 bytes from `window` (fewer where `limit` comes
// first) as bits, the lowest for the first byte. Lines are short and there are millions
// of them: finding their ends 64 bytes a step and taking them bit by bit costs less than
// a search that starts anew for every line.
constexpr std::size_t kWindow = 64;

inline uint64_t CarriageReturns(const uint8_t* window, const uint8_t* limit) {
  const auto left = static_cast<std::size_t>(limit - window);
  alignas(16) uint8_t tail[kWindow];
  if (left < kWindow) {
    std::memset(tail, 0, sizeof tail);
    std::memcpy(tail, window, left);
    window = tail;
  }
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  uint64_t bits = 0;
  for (std::size_t i = 0; i < kWindow; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i));
    bits |=
        static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr))))
        << i;
  }
  return bits;
#else
  uint64_t bits = 0;
  for (std::size_t i = 0; i < kWindow; ++i) {
    bits |= static_cast<uint64_t>(window[i] == kCarriageReturn) << i;
  }
  return bits;
#endif
}

std::string_view View(const uint8_t* begin, const uint8_t* end) {
  return std::string_view(reinterpret_cast<const char*>(begin),
                          static_cast<std::size_t>(end - begin));
}

}  // namespace

InfoTextSplitter::InfoTextSplitter(StringList& lines) : lines_(lines) {
  partial_.reserve(kLineCapacity);
}

void InfoTextSplitter::add_to_line(const uint8_t* begin, const uint8_t* end) {
  const std::size_t room = kLineCapacity - partial_.size();
  const auto count = std::min(room, static_cast<std::size_t>(end - begin));
  partial_.append(reinterpret_cast<const char*>(begin), count);
}

void InfoTextSplitter::end_line(const uint8_t* begin, const uint8_t* end) {
  if (partial_.empty()) {
    // The whole line lies in this piece (the list cuts it to its capacity).
    lines_.append(View(begin, end));
  } else {
    add_to_line(begin, end);
    lines_.append(partial_);
    partial_.clear();
  }
}

bool InfoTextSplitter::take(std::span<const uint8_t> bytes) {
  if (ended_) return false;
  const uint8_t* p = bytes.data();
  const uint8_t* const end = p + bytes.size();
  if (after_cr_ && p < end) {
    after_cr_ = false;
    if (*p == kLineFeed) ++p;
  }
  // The text ends at the first Ctrl-Z: only the bytes before it are split into lines.
  const uint8_t* const ctrl_z = Find(p, end, kCtrlZ);
  const uint8_t* line = p;  // where the current line's bytes in this piece begin
  const auto scanned = static_cast<std::size_t>(ctrl_z - p);
  for (std::size_t at = 0; at < scanned; at += kWindow) {
    const uint8_t* const window = p + at;
    // A line feed after a carriage return is no carriage return: the bits left are
    // always at or after `line`.
    for (uint64_t crs = CarriageReturns(window, ctrl_z); crs != 0; crs &= crs - 1) {
      const uint8_t* const cr = window + std::countr_zero(crs);
      end_line(line, cr);
      line = cr + 1;
      if (line == end) {
        after_cr_ = true;
      } else if (*line == kLineFeed) {
        ++line;
      }
    }
  }
  if (line < ctrl_z) add_to_line(line, ctrl_z);
  if (ctrl_z == end) return true;
  // The part of the line in front of the Ctrl-Z is a line, if there is any.
  if (!partial_.empty()) end_line(ctrl_z, ctrl_z);
  ended_ = true;
  return false;
}

void InfoTextSplitter::finish() {
  if (!partial_.empty()) {
    lines_.append(partial_);
    partial_.clear();
  }
  ended_ = true;
}

void SplitInfoText(std::string_view text, StringList& lines) {
  InfoTextSplitter splitter(lines);
  if (splitter.take(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) {
    splitter.finish();
  }
}

void ReadInfoText(DosFile& file, StringList& lines) {
  std::optional<BufferedReader> source;
  std::optional<InfoTextSplitter> splitter;
  try {
    source.emplace(file);
    splitter.emplace(lines);
  } catch (const std::bad_alloc&) {
    EndCheckedOperation(dos_error::kOutOfMemory, failure_place::info_viewer::kReadBuffer);
  }
  for (;;) {
    std::span<const uint8_t> bytes;
    CheckOperation(source->peek(bytes), failure_place::info_viewer::kRead);
    if (bytes.empty()) {
      splitter->finish();
      return;
    }
    const bool more = splitter->take(bytes);
    source->consume(bytes.size());
    if (!more) return;
  }
}

}  // namespace mv
