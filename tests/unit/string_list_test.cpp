// The string list: entries kept in order byte for byte, cut at 255, count and longest
// length, release, and exhausted memory.

#include "toolkit/string_list.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/run_end.h"

namespace mv {
namespace {

// The byte values 0 to 254: an entry of full length with every control code in it.
std::string AllByteValues() {
  std::string bytes;
  for (int i = 0; i < 255; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

TEST(StringList, KeepsEntriesInOrderByteForByteAndCutsThemAt255) {
  struct Case {
    std::string given;
    std::string kept;
  };
  const std::string x255(255, 'x');
  const Case cases[] = {
      {"", ""},
      {"Welkom", "Welkom"},
      {AllByteValues(), AllByteValues()},  // NUL, tab, CR, LF, Ctrl-Z and the rest
      {std::string("\0\0", 2), std::string("\0\0", 2)},
      {x255, x255},
      {x255 + "y", x255},
      {std::string(1000, 'z'), std::string(255, 'z')},
      {"\xFF\x80 ", "\xFF\x80 "},
  };
  StringList list;
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.longest(), 0u);
  for (const Case& c : cases) list.append(c.given);
  ASSERT_EQ(list.count(), std::size(cases));
  EXPECT_EQ(list.longest(), 255u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(list.at(i), cases[i].kept) << "entry " << i;
  }
}

TEST(StringList, LongestIsTheLongestEntryAsKept) {
  StringList list;
  for (std::size_t length : {3u, 0u, 77u, 12u}) list.append(std::string(length, 'a'));
  EXPECT_EQ(list.longest(), 77u);
  list.append(std::string(400, 'b'));
  EXPECT_EQ(list.longest(), 255u);
}

// Many entries of mixed lengths, so that blocks fill up and entries of every length
// (empty ones included) stand at the end of one block and the start of the next; every
// entry must still read back as given, and a view taken early must stay valid.
TEST(StringList, ManyEntriesAcrossBlocksReadBackExactly) {
  auto entry = [](std::size_t i) {
    const std::size_t length = (i * 7919) % 256;  // 0 to 255, scattered
    std::string text(length, '\0');
    for (std::size_t j = 0; j < length; ++j) text[j] = static_cast<char>((i + j * 31) & 0xFF);
    return text;
  };
  constexpr std::size_t kEntries = 40000;  // about 5 MB
  StringList list;
  list.append("first");
  const std::string_view first = list.at(0);
  for (std::size_t i = 1; i < kEntries; ++i) list.append(entry(i));
  ASSERT_EQ(list.count(), kEntries);
  EXPECT_EQ(first, "first");
  EXPECT_EQ(list.at(0).data(), first.data()) << "appending moves no entry";
  for (std::size_t i = 1; i < kEntries; ++i) {
    ASSERT_EQ(list.at(i), entry(i)) << "entry " << i;
  }
  EXPECT_EQ(list.longest(), 255u);
}

TEST(StringList, ClearReleasesEveryEntryAndTheListCanBeFilledAgain) {
  StringList list;
  for (int i = 0; i < 5000; ++i) list.append(std::string(200, 'q'));
  list.clear();
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.longest(), 0u);
  list.append("weer");
  list.append("");
  ASSERT_EQ(list.count(), 2u);
  EXPECT_EQ(list.at(0), "weer");
  EXPECT_EQ(list.at(1), "");
  EXPECT_EQ(list.longest(), 4u);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// In a child process whose address space is limited, appending until memory runs out
// ends the run with error 203 at one of the list's own places (module 0004).
TEST(StringList, ExhaustedMemoryEndsTheRunWith203) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs no limit";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    // The limit leaves the running program room, then about 64 MiB more.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages == 0) ::_exit(90);
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                     (rlim_t{64} << 20);
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(91);
    StringList list;
    const std::string line(200, 'm');
    try {
      for (long i = 0; i < 100'000'000; ++i) list.append(line);
    } catch (const RunEnd& end) {
      const bool right = end.exit_code == 203 && end.error_line && end.place.module == 0x0004 &&
                         end.place.site != 0;
      ::_exit(right ? 0 : 92);
    } catch (...) {
      ::_exit(93);
    }
    ::_exit(94);  // memory never ran out
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "90/91: no limit set; 92: wrong end; 93: other exception; 94: never ran out";
}

}  // namespace
}  // namespace mv
