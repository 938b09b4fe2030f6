#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/dos_file_system.h"
#include "toolkit/string_list.h"

namespace mv {

// The line format of the information text, as a function of its bytes alone:
// - a line ends at a carriage return (13); a line feed (10) directly after it belongs to
//   the same line end; a line feed anywhere else is an ordinary character;
// - a Ctrl-Z (26) ends the text: it and everything after it are not read; so does the
//   end of the bytes;
// - a last line without a line end is still a line; after a final line end there is no
//   further, empty line;
// - a line holds at most 255 bytes: of a longer one the first 255 are kept and the rest,
//   up to and including its line end, is skipped.
// The bytes may come in pieces of any size; the lines do not depend on where they are cut.
class InfoTextSplitter {
 public:
  static constexpr std::size_t kLineCapacity = 255;

  // Takes the memory for one line; std::bad_alloc when there is none.
  explicit InfoTextSplitter(StringList& lines);

  // Takes the next bytes, appending every line they complete. Returns false when the text
  // has ended (a Ctrl-Z came): no bytes after it are looked at, and none are wanted.
  bool take(std::span<const uint8_t> bytes);
  // The end of the bytes: appends a last line that has no line end.
  void finish();
  bool ended() const { return ended_; }

 private:
  // Keeps the bytes of a piece of the current line, up to the line's capacity.
  void add_to_line(const uint8_t* begin, const uint8_t* end);
  // Appends the current line, with `begin` to `end` as its last bytes.
  void end_line(const uint8_t* begin, const uint8_t* end);

  StringList& lines_;
  // The kept bytes of the current line so far: empty exactly when no byte of it has come,
  // since a line's first byte is always kept.
  std::string partial_;
  bool after_cr_ = false;  // the last byte taken was a carriage return
  bool ended_ = false;
};

// Splits a whole text into lines (appended to `lines`).
void SplitInfoText(std::string_view text, StringList& lines);

// Reads the information text from an open file, from its read position to its end (or
// its Ctrl-Z), into `lines`, in blocks of 64 KiB. A failed read ends the run with its DOS
// error number; no memory for reading ends it with 203.
void ReadInfoText(DosFile& file, StringList& lines);

}  // namespace mv
