/*
 * An operation's error number either lets the run go on or ends it with a RunEnd exception, and
 * the first test checks what that exception carries. EndOf turns both results into an optional, so
 * that one table can hold them. The second test pins the module and site numbers that tell the
 * user where a failure happened.
 */
#include "platform/checked_operation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/failure_places.h"

namespace mv {
namespace {

// Gives the RunEnd that CheckOperation threw, or nothing when it returned. An exception of another
// type is not caught here and fails the test.
std::optional<RunEnd> EndOf(uint16_t error, FailurePlace place, CheckedSubject subject) {
  try {
    CheckOperation(error, place, subject);
  } catch (const RunEnd& end) {
    return end;
  }
  return std::nullopt;
}

TEST(CheckOperation, PassesOnZeroEndsAFailureAndTurnsAnInterruptIntoTheBreak) {
  struct Case {
    const char* name;
    uint16_t error;
    CheckedSubject subject;
    std::optional<RunEnd> want;
  };
  // The same place goes in with every case, so the empty place expected for an interrupt shows
  // that the given one was dropped.
  constexpr FailurePlace kPlace{0x0002, 0x0005};
  const Case cases[] = {
      {"success", 0, CheckedSubject::DosPath("C:\\A"), std::nullopt},
      {"failure naming a DOS path", 3, CheckedSubject::DosPath("C:\\MV\\X.DAT"),
       RunEnd{3, kPlace, true, FailureSubject::DosPath("C:\\MV\\X.DAT")}},
      {"failure naming a host path", 2, CheckedSubject::HostPath("/tmp/progdata.mv"),
       RunEnd{2, kPlace, true, FailureSubject::HostPath("/tmp/progdata.mv")}},
      {"failure naming nothing", 203, {}, RunEnd{203, kPlace, true, {}}},
      // An operation that Ctrl-C broke off: the break, without error line, place or name.
      {"interrupted, naming a path", 255, CheckedSubject::HostPath("/tmp/demoinf.txt"),
       RunEnd{255, {}, false, {}}},
      {"interrupted, naming nothing", 255, {}, RunEnd{255, {}, false, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RunEnd> end = EndOf(c.error, kPlace, c.subject);
    // Stops the test on a mismatch, since the lines below read both optionals. After it, either
    // both hold a value or neither does.
    ASSERT_EQ(end.has_value(), c.want.has_value());
    if (!end) continue;
    // The exit code is the error number itself: error 3 ends the run with code 3. The fields are
    // compared one by one so that a failure shows which of them differs.
    EXPECT_EQ(end->exit_code, c.want->exit_code);
    EXPECT_EQ(end->place, c.want->place);
    EXPECT_EQ(end->error_line, c.want->error_line);
    EXPECT_EQ(end->subject, c.want->subject);
  }
}

// The place numbers are shown to the user ("Runtime error 002 at 0003:0001."), so each one
// is pinned here: a renumbered or doubled place fails.
TEST(FailurePlaces, EveryPlaceKeepsItsNumberAndNoTwoShareOne) {
  namespace place = failure_place;
  struct Case {
    const char* name;
    FailurePlace place;
    uint16_t module, site;
  };
  // The numbers are written out rather than taken from the constants, so a changed constant
  // disagrees with its row. The 0003:0001 of the message above is the info viewer's open. A new
  // place is checked only once it has a row here.
  const Case cases[] = {
      {"driver: memory", place::driver::kHeap, 0x0001, 0x0001},
      {"unattended installation: memory", place::unattended::kHeap, 0x0005, 0x0001},
      {"package: transfer buffer", place::package::kTakeBuffer, 0x0002, 0x0001},
      {"package: open", place::package::kOpenPackage, 0x0002, 0x0002},
      {"package: header read", place::package::kReadHeader, 0x0002, 0x0003},
      {"package: invalid header", place::package::kInvalidHeader, 0x0002, 0x0004},
      {"package: create", place::package::kCreateOutput, 0x0002, 0x0005},
      {"package: data read", place::package::kReadData, 0x0002, 0x0006},
      {"package: data cut", place::package::kDataCut, 0x0002, 0x0007},
      {"package: write", place::package::kWriteData, 0x0002, 0x0008},
      {"package: short write", place::package::kWriteShort, 0x0002, 0x0009},
      {"package: close output", place::package::kCloseOutput, 0x0002, 0x000A},
      {"package: close package", place::package::kClosePackage, 0x0002, 0x000B},
      {"info viewer: open", place::info_viewer::kOpen, 0x0003, 0x0001},
      {"info viewer: read", place::info_viewer::kRead, 0x0003, 0x0002},
      {"info viewer: close", place::info_viewer::kClose, 0x0003, 0x0003},
      {"info viewer: read buffer", place::info_viewer::kReadBuffer, 0x0003, 0x0004},
      {"toolkit: string list block", place::toolkit::kStringListBlock, 0x0004, 0x0001},
      {"toolkit: string list index", place::toolkit::kStringListIndex, 0x0004, 0x0002},
      {"toolkit: prompt box build", place::toolkit::kPromptBoxBuild, 0x0004, 0x0101},
      {"toolkit: prompt box buttons", place::toolkit::kPromptBoxSetButtons, 0x0004, 0x0102},
      {"toolkit: prompt box line", place::toolkit::kPromptBoxAddLine, 0x0004, 0x0103},
      {"toolkit: prompt box run", place::toolkit::kPromptBoxRun, 0x0004, 0x0104},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.place, (FailurePlace{c.module, c.site})) << c.name;
    for (const Case& other : cases) {
      // Entries are told apart by address. Skipping by equal place instead would pass over the
      // very doubles this loop looks for.
      if (&other != &c) {
        EXPECT_NE(c.place, other.place) << c.name << " and " << other.name;
      }
    }
  }
}

}  // namespace
}  // namespace mv
