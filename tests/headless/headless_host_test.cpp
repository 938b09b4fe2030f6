// The headless host learns of every change of its screen from the screen itself.

#include "platform/headless_host.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace mv {
namespace {

// A cell drawn straight into the screen, with no call of the host, reaches the host: its
// change notice sees it, and so does the next key wait.
TEST(HeadlessHostScreen, ADrawWithoutAnyCallOfTheHostReachesIt) {
  HeadlessHost host;
  std::vector<TextScreen> noticed;
  host.on_screen_changed = [&](HeadlessHost& h) { noticed.push_back(h.screen()); };
  host.screen().put_text(5, 3, "Getekend", 0x1E);
  ASSERT_EQ(noticed.size(), 1u);
  EXPECT_EQ(noticed[0].row_text(3, 5, 12), "Getekend");
  EXPECT_EQ(noticed[0].at(5, 3).attr, 0x1E);

  host.screen().put_text(5, 3, "Getekend", 0x1E);  // the same again: nothing changes
  EXPECT_EQ(noticed.size(), 1u);

  host.add_key('x');
  host.wait_key();
  ASSERT_EQ(host.key_wait_screens().size(), 1u);
  EXPECT_TRUE(host.key_wait_screens()[0] == noticed[0]);
}

// What the notice itself draws (a test that marks the screen) does not call it again.
TEST(HeadlessHostScreen, ANoticeIsNotCalledAgainForItsOwnChanges) {
  HeadlessHost host;
  int calls = 0;
  host.on_screen_changed = [&](HeadlessHost& h) {
    ++calls;
    h.screen().put(80, 25, Cell{static_cast<uint8_t>('0' + calls), 0x07});
  };
  host.screen().put(1, 1, Cell{'a', 0x07});
  host.screen().put(2, 1, Cell{'b', 0x07});
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(host.screen().at(80, 25).ch, '2');
}

// A notice that throws (memory running out in a test) is still called at the next change.
TEST(HeadlessHostScreen, ANoticeThatThrewIsCalledAgain) {
  HeadlessHost host;
  int calls = 0;
  host.on_screen_changed = [&](HeadlessHost&) {
    if (++calls == 1) throw std::bad_alloc();
  };
  EXPECT_THROW(host.screen().put(1, 1, Cell{'a', 0x07}), std::bad_alloc);
  EXPECT_EQ(host.screen().at(1, 1).ch, 'a') << "the change stands";
  host.screen().put(2, 1, Cell{'b', 0x07});
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace mv
