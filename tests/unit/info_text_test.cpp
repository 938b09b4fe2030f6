// The line format of the information text, on byte fixtures: split whole, split in
// pieces of several sizes, and read from a file through the real reader.

#include "installer/info_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/dos_file_system.h"
#include "platform/run_end.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/temp_dir.h"

namespace mv {
namespace {

using Lines = std::vector<std::string>;

Lines Entries(const StringList& list) {
  Lines lines;
  for (std::size_t i = 0; i < list.count(); ++i) lines.emplace_back(list.at(i));
  return lines;
}

// The text fed to the splitter in pieces of `piece` bytes.
Lines SplitInPieces(const std::string& text, std::size_t piece) {
  StringList list;
  InfoTextSplitter splitter(list);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  bool more = true;
  for (std::size_t at = 0; more && at < text.size(); at += piece) {
    more = splitter.take(std::span(bytes + at, std::min(piece, text.size() - at)));
  }
  if (more) splitter.finish();
  return Entries(list);
}

// The text as a file "demoinf.txt", read with ReadInfoText.
Lines ReadFromFile(const std::string& text) {
  test::TempDir dir;
  dir.write_file("demoinf.txt", text);
  DosFileSystem fs(dir.path());
  DosFile file;
  EXPECT_EQ(fs.open_host_read(dir / "demoinf.txt", file), 0);
  StringList list;
  ReadInfoText(file, list);
  return Entries(list);
}

struct Case {
  const char* name;
  std::string bytes;
  Lines lines;
};

std::vector<Case> Cases() {
  const std::string x255(255, 'x');
  std::string lf_only;
  for (int i = 0; i < 40; ++i) lf_only += "regel " + std::to_string(i) + "\n";
  std::string other_bytes;  // every byte value but CR and Ctrl-Z
  for (int i = 0; i < 256; ++i) {
    if (i != 13 && i != 26) other_bytes.push_back(static_cast<char>(i));
  }
  return {
      {"CR ends a line", "een\rtwee\r", {"een", "twee"}},
      {"CR LF is one line end", "een\r\ntwee\r\n", {"een", "twee"}},
      {"a lone LF is a character", "a\nb\r\nc", {"a\nb", "c"}},
      {"an LF after CR LF starts the next line", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"LF CR: the LF belongs to the line", "a\n\rb", {"a\n", "b"}},
      {"CR CR gives an empty line", "a\r\rb", {"a", "", "b"}},
      {"empty lines count", "\r\n\r\n\r\nx\r\n\r\n", {"", "", "", "x", ""}},
      {"Ctrl-Z ends the text", "a\r\n\x1A", {"a"}},
      {"text after Ctrl-Z is not read",
       "a\r\n\x1A"
       "b\r\nc\r\n",
       {"a"}},
      {"the part of a line before Ctrl-Z is a line",
       "a\r\nbc\x1A"
       "de\r\n",
       {"a", "bc"}},
      {"Ctrl-Z between CR and LF", "a\r\x1A\nb", {"a"}},
      {"last line without line end", "a\r\nb", {"a", "b"}},
      {"a final CR LF gives no extra line", "a\r\n", {"a"}},
      {"a final CR gives no extra line", "a\r", {"a"}},
      {"empty file", "", {}},
      {"only Ctrl-Z", "\x1A", {}},
      {"LF-only file is one line of its first 255 bytes", lf_only, {lf_only.substr(0, 255)}},
      {"a 300-byte line keeps 255", std::string(300, 'x') + "\r\nvolgende\r\n", {x255, "volgende"}},
      {"the skipped rest ends at its CR, its LF with it",
       std::string(256, 'x') + "\r\n\nz",
       {x255, "\nz"}},
      {"a Ctrl-Z in the skipped rest ends the text",
       std::string(260, 'x') + "\x1A"
                               "rest\r\n",
       {x255}},
      {"a line of exactly 255", x255 + "\r\n", {x255}},
      {"other bytes are characters", other_bytes, {other_bytes.substr(0, 255)}},
      {"1 MB without a line end", std::string(1 << 20, 'y'), {std::string(255, 'y')}},
  };
}

TEST(InfoText, LinesOfTheFormat) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    StringList list;
    SplitInfoText(c.bytes, list);
    EXPECT_EQ(Entries(list), c.lines) << "split whole";
    EXPECT_EQ(ReadFromFile(c.bytes), c.lines) << "read from a file";
  }
}

// Where the bytes are cut into pieces changes nothing: a CR at the end of one piece and
// its LF at the start of the next, a long line spread over pieces, a Ctrl-Z alone.
TEST(InfoText, PiecesOfAnySizeGiveTheSameLines) {
  for (const Case& c : Cases()) {
    if (c.bytes.size() > 5000) continue;  // the 1 MB case is read in 64 KiB blocks above
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {1u, 2u, 3u, 7u, 64u, 255u, 256u}) {
      EXPECT_EQ(SplitInPieces(c.bytes, piece), c.lines) << "pieces of " << piece;
    }
  }
}

// The line rules taken byte by byte, as plainly as they read.
Lines ReferenceLines(const std::string& text) {
  Lines lines;
  std::string line;
  bool in_line = false;  // a byte of the current line has come
  bool skip_lf = false;
  for (char ch : text) {
    if (skip_lf) {
      skip_lf = false;
      if (ch == '\n') continue;
    }
    if (ch == '\x1A') break;
    if (ch == '\r') {
      lines.push_back(line);
      line.clear();
      in_line = false;
      skip_lf = true;
      continue;
    }
    in_line = true;
    if (line.size() < 255) line.push_back(ch);
  }
  if (in_line) lines.push_back(line);
  return lines;
}

// Random texts rich in CR, LF and Ctrl-Z, with lines around 16, 64 and 255 bytes,
// against the byte-by-byte rules, whole and in random pieces.
TEST(InfoText, RandomTextsFollowTheByteByByteRules) {
  uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t size = next() % 3000;
    const uint32_t line_scale = std::array<uint32_t, 4>{8, 40, 300, 2000}[round % 4];
    for (std::size_t i = 0; i < size; ++i) {
      const uint32_t r = next();
      if (r % line_scale == 0) {
        text.push_back('\r');
      } else if (r % (line_scale * 2 + 1) == 1) {
        text.push_back('\n');
      } else if (round % 3 == 0 && r % 5000 == 7) {
        text.push_back('\x1A');
      } else {
        text.push_back(static_cast<char>('a' + r % 26));
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const Lines expected = ReferenceLines(text);
    StringList list;
    SplitInfoText(text, list);
    ASSERT_EQ(Entries(list), expected);
    ASSERT_EQ(SplitInPieces(text, 1 + next() % 100), expected);
  }
}

// A text of many lines over several 64 KiB blocks, with line ends cut by block borders.
TEST(InfoText, ReadsLinesAcrossBlockBorders) {
  std::string text;
  Lines lines;
  for (int i = 0; text.size() < 300000; ++i) {
    std::string line(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    line += std::to_string(i);
    lines.push_back(line.substr(0, 255));
    text += line + (i % 3 == 0 ? "\r" : "\r\n");
  }
  EXPECT_EQ(ReadFromFile(text), lines);
}

TEST(InfoText, AFailedReadEndsTheRunWithItsDosError) {
  test::TempDir dir;
  test::MakeReadFaultLink(dir / "demoinf.txt");
  DosFileSystem fs(dir.path());
  DosFile file;
  ASSERT_EQ(fs.open_host_read(dir / "demoinf.txt", file), 0);
  StringList list;
  std::optional<RunEnd> end;
  try {
    ReadInfoText(file, list);
  } catch (const RunEnd& e) {
    end = e;
  }
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 161);
  EXPECT_TRUE(end->error_line);
  EXPECT_EQ(end->place, (FailurePlace{0x0003, 0x0002}));
}

// The sample distribution's information text shows well in the browser: more than one
// page, a line wider than the text area, and every line ended by CR LF (a checkout that
// turned them into bare LFs would make the whole text one line).
TEST(InfoText, SampleTextHasMoreThanOnePageAndAWideLine) {
  std::string bytes;
  ASSERT_TRUE(test::TempDir::read_file(MV_SAMPLE_INFO_TEXT, bytes));
  StringList list;
  SplitInfoText(bytes, list);
  EXPECT_GT(list.count(), 23u);
  EXPECT_GT(list.longest(), 78u);
  EXPECT_LT(list.longest(), 255u) << "no line is cut";
  std::size_t line_ends = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == '\r' && bytes[i + 1] == '\n') ++line_ends;
  }
  EXPECT_EQ(line_ends, list.count());
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<long>(list.count()));
}

}  // namespace
}  // namespace mv
