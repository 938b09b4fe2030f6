// mvpack list --json and check --json, run as a program and read back with a strict JSON
// parser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/package_entry_header.h"
#include "tests/support/package_bytes.h"
#include "tests/tools/json_parse.h"
#include "tests/tools/mvpack_fixture.h"

namespace mv {
namespace {

using test::HeaderBytesOf;
using test::JsonValue;
using test::PackageBytes;

// Adds to the fixture the step from a run's output to a parsed document.
class MvpackJsonTest : public MvpackTest {
 protected:
  JsonValue Document(const Result& result) {
    std::string error;
    const auto value = test::ParseJson(result.out, error);
    EXPECT_TRUE(value.has_value()) << error << "\n" << result.out;
    EXPECT_EQ(result.out.back(), '\n');
    // After a failed parse the test goes on with a null value, and each lookup in it then reports
    // its own failure.
    return value.value_or(JsonValue{});
  }
};

TEST_F(MvpackJsonTest, ListGivesEachEntryWithItsPathAsGlyphsAndAsBytes) {
  // 0x90 is É, 0x01 the smiling face; '"' and '\' must be escaped.
  const std::string odd = std::string("C:\\MV\\CAF\x90\x01\"Q.TXT");
  // The third value of an entry, where given, is the size its header states in place of the real
  // length of the data; here it is -5 with no data.
  work.write_file("progdata.mv", PackageBytes({{"C:\\MV\\A.TXT", "abc"},
                                               {odd, std::string(1000, 'x')},
                                               {"C:\\MV\\MIN.TXT", "", -5}}));
  const Result result = Run({"list", "--json", package()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const JsonValue doc = Document(result);
  EXPECT_EQ(doc["package"].string, package());
  EXPECT_EQ(doc["entry_count"].number, 3);
  // 3 + 1000: the entry with the negative size adds nothing to the sum.
  EXPECT_EQ(doc["data_bytes"].number, 1003);
  EXPECT_TRUE(doc["package_problem"].is_null());
  const JsonValue& entries = doc["entries"];
  ASSERT_EQ(entries.array.size(), 3u);
  EXPECT_EQ(entries[0]["number"].number, 1);
  EXPECT_EQ(entries[0]["offset"].number, 0);
  EXPECT_EQ(entries[0]["size"].number, 3);
  EXPECT_EQ(entries[0]["path"].string, "C:\\MV\\A.TXT");
  EXPECT_EQ(entries[0]["path_hex"].string, "433a5c4d565c412e545854");
  EXPECT_TRUE(entries[0]["path_accepted"].boolean);
  // A header takes 65 bytes, so the second entry starts after 65 + 3.
  EXPECT_EQ(entries[1]["offset"].number, 68);
  // The path is given as text, with É and the face as UTF-8, while path_hex holds the stored bytes
  // 90 and 01.
  EXPECT_EQ(entries[1]["path"].string, "C:\\MV\\CAF\xC3\x89\xE2\x98\xBA\"Q.TXT");
  EXPECT_EQ(entries[1]["path_hex"].string, "433a5c4d565c434146900122512e545854");
  // A path the installer would not take is marked but still listed, and the command succeeds.
  EXPECT_FALSE(entries[1]["path_accepted"].boolean);
  EXPECT_EQ(entries[2]["offset"].number, 68 + 65 + 1000);
  // The stated size is passed on unchanged, sign included.
  EXPECT_EQ(entries[2]["size"].number, -5);
}

TEST_F(MvpackJsonTest, ListAndCheckSayWhereThePackageIsCutOrWhichHeaderIsInvalid) {
  const std::string good = PackageBytes({{"C:\\MV\\A.TXT", "abc"}});  // 68 bytes
  std::string too_long = HeaderBytesOf("C:\\MV\\B.TXT", 0);
  // The first byte of a header is the length of the path; 61 is reported below as too long.
  too_long[0] = 61;
  struct Case {
    const char* kind;
    std::string bytes;
    int64_t offset;
    int64_t present;  // -1: no such member
    int64_t missing;
    int64_t entries;  // with a valid header, the one cut inside its data included
  };
  // All three have the sound entry in bytes 0 to 67 and the trouble in the second. The header cut
  // after 20 bytes ends at 68 + 20 = 88 and lacks 65 - 20 = 45. The cut data ends at 68 + 65 + 5 =
  // 138, with 5 of the 10 stated bytes there. The invalid header is read in full, so its offset is
  // 68 + 65 = 133.
  const std::vector<Case> cases = {
      {"cut_header", good + HeaderBytesOf("C:\\MV\\B.TXT", 0).substr(0, 20), 88, 20, 45, 1},
      {"cut_data", good + PackageBytes({{"C:\\MV\\B.TXT", "12345", 10}}), 138, 5, 5, 2},
      {"invalid_header", good + too_long, 133, -1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    work.write_file("progdata.mv", c.bytes);
    // Both commands have to describe the problem in the same way; check adds its verdict on top.
    for (const char* command : {"list", "check"}) {
      SCOPED_TRACE(command);
      const Result result = Run({command, "--json", package()});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "");
      const JsonValue doc = Document(result);
      EXPECT_EQ(doc["entry_count"].number, c.entries);
      const JsonValue& problem = doc["package_problem"];
      EXPECT_EQ(problem["kind"].string, c.kind);
      EXPECT_EQ(problem["entry"].number, 2);
      // Where the faulty entry begins, as against `offset`, which is where reading came to a stop.
      EXPECT_EQ(problem["entry_offset"].number, 68);
      EXPECT_EQ(problem["offset"].number, c.offset);
      EXPECT_EQ(problem["error"].number, 100);
      EXPECT_EQ(problem["message"].string.find(package() + ": "), 0u);
      // An invalid header is whole, so there are no byte counts to compare for it.
      if (c.present >= 0) {
        EXPECT_EQ(problem["bytes_present"].number, c.present);
        EXPECT_EQ(problem["bytes_missing"].number, c.missing);
      }
      // Only here was the second header read completely and found valid, so its path is known.
      if (std::string(c.kind) == "cut_data") {
        EXPECT_EQ(problem["path"].string, "C:\\MV\\B.TXT");
      }
      if (std::string(c.kind) == "invalid_header") {
        EXPECT_EQ(problem["reason"].string, "path_too_long");
        EXPECT_EQ(problem["length_byte"].number, 61);
      }
      if (std::string(command) == "check") {
        EXPECT_FALSE(doc["installs"].boolean);
        EXPECT_EQ(doc["stops_at"]["entry"].number, 2);
        EXPECT_EQ(doc["stops_at"]["error"].number, 100);
      }
    }
  }
}

// A sound package comes first, to show that the members for problems are present but empty or
// null. The second package has three faults at once.
TEST_F(MvpackJsonTest, CheckGivesEachEntryThatWouldNotInstall) {
  work.write_file("progdata.mv", PackageBytes({{"C:\\MV\\A.TXT", "a"}}));
  const JsonValue sound = Document(Run({"check", "--json", package()}));
  EXPECT_TRUE(sound["installs"].boolean);
  EXPECT_TRUE(sound["problems"].array.empty());
  EXPECT_TRUE(sound["package_problem"].is_null());
  EXPECT_TRUE(sound["stops_at"].is_null());
  EXPECT_EQ(sound["data_bytes"].number, 1);

  // The first entry needs C:\MV before anything has created it, the second has a '+' in its name,
  // and the third header breaks off after 9 bytes.
  work.write_file("progdata.mv",
                  PackageBytes({{"C:\\MV\\SUB\\B.TXT", "b"}, {"C:\\MV\\A+B.TXT", "x"}}) +
                      HeaderBytesOf("C:\\MV\\A.TXT", 1).substr(0, 9));
  const Result result = Run({"check", "--json", package()});
  EXPECT_EQ(result.status, 1);
  const JsonValue doc = Document(result);
  EXPECT_FALSE(doc["installs"].boolean);
  const JsonValue& problems = doc["problems"];
  // Checking goes on after the first fault, so both entries are listed. The cut header is no entry
  // and is reported under package_problem instead.
  ASSERT_EQ(problems.array.size(), 2u);
  EXPECT_EQ(problems[0]["entry"].number, 1);
  EXPECT_EQ(problems[0]["offset"].number, 0);
  EXPECT_EQ(problems[0]["path"].string, "C:\\MV\\SUB\\B.TXT");
  EXPECT_EQ(problems[0]["fault"].string, "missing_directory");
  // The directory named is the parent C:\MV, not C:\MV\SUB, in which the file itself lies.
  EXPECT_EQ(problems[0]["directory"].string, "C:\\MV");
  EXPECT_EQ(problems[0]["error"].number, 3);
  EXPECT_NE(problems[0]["message"].string.find("needs the directory C:\\MV"), std::string::npos);
  EXPECT_EQ(problems[1]["entry"].number, 2);
  EXPECT_EQ(problems[1]["fault"].string, "bad_path");
  EXPECT_EQ(doc["package_problem"]["kind"].string, "cut_header");
  // The installer would already stop at the first entry, so its number and error are given here
  // and not those of the later faults.
  EXPECT_EQ(doc["stops_at"]["entry"].number, 1);
  EXPECT_EQ(doc["stops_at"]["error"].number, 3);
}

}  // namespace
}  // namespace mv
