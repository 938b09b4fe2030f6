#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/text_screen.h"

namespace mv {

// Sends the screen to the terminal from a thread of its own, so that what is drawn reaches
// the terminal however long the program's next operation takes (a long copy, a read that
// blocks), and still in batches:
// - submit() hands over a copy of the screen (the host does at every change of it); it goes
//   out a moment (the settle time) after the first change not yet sent, so that the rest
//   of the drawing it belongs to goes with it, and no sooner than the interval after the
//   last frame;
// - flush() hands over a copy and returns once it is written;
// - a redraw asked for by a signal (resize, continue) is sent by the thread on its own;
// - a signal that ends the run wakes the thread, which sends the newest copy, gives the
//   terminal back and ends the process (see TerminalSignals).
// The hand-over is a triple buffer: the main thread copies the screen into a buffer of its
// own and swaps it in with one atomic exchange, so a signal that interrupts it half-way still
// leaves the thread the last whole copy. Signals stay with the main thread: the output thread
// blocks all of them but those a fault raises in it. Its frames are written under the
// TerminalWriteLock.
//
// When the thread cannot go on (no memory for a frame), it ends and the main thread sends
// the frames itself from then on, at each flush; failed() tells the host, which ends the run.
class TerminalOutput {
 public:
  static constexpr std::chrono::milliseconds kDefaultInterval{50};
  static constexpr std::chrono::milliseconds kSettle{5};

  explicit TerminalOutput(TerminalCapabilities caps,
                          std::chrono::milliseconds interval = kDefaultInterval);
  // Ends the thread (as stop(), without a new screen).
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Starts the thread; throws std::system_error when it cannot be had.
  void start();
  // The screen changed: it reaches the terminal within the interval.
  void submit(const TextScreen& screen);
  // Sends `screen` now; returns once it is written.
  void flush(const TextScreen& screen);
  // What the terminal shows is no longer known (the mode was set): the next frame is a full
  // redraw.
  void invalidate();
  // Sends `screen`, then ends the thread.
  void stop(const TextScreen& screen);
  // The thread ran out of memory: frames are sent by the caller's thread now.
  bool failed() const { return failed_.load(); }

 private:
  struct Snapshot {
    TextScreen screen;
    uint64_t generation = 0;  // the screen's generation when handed over
    uint64_t number = 0;      // in the order handed over; 0: none yet
  };
  static constexpr int kFresh = 4;  // in middle_: handed over and not taken yet
  static constexpr int kIndex = 3;

  void run();
  void publish(const TextScreen& screen);
  // The thread takes the newest snapshot, if one was handed over since it last took one.
  bool take_newest();
  void send(const Snapshot& snapshot);
  [[noreturn]] void end(int signal_number);
  void stop_thread();
  void loop();
  // After the thread failed: ends it, then sends `screen` from the calling thread.
  void send_directly(const TextScreen& screen);

  const std::chrono::milliseconds interval_;
  std::array<Snapshot, 3> snapshots_;
  int back_ = 0;                      // the main thread's buffer
  std::atomic<int> middle_{1};        // the one handed over, with kFresh
  int front_ = 2;                     // the output thread's buffer
  uint64_t published_ = 0;            // the main thread's count of snapshots handed over
  int last_published_ = 0;            // the buffer of the newest one handed over
  std::atomic<uint64_t> written_{0};  // the number of the newest snapshot written
  std::atomic<bool> urgent_{false};
  std::atomic<bool> idle_{false};  // the thread waits without a deadline
  std::atomic<bool> invalidate_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> failed_{false};
  TerminalPresenter presenter_;  // used by the output thread only (once started)
  std::thread thread_;
};

}  // namespace mv
