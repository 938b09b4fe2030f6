#include "platform/terminal/terminal_output.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "platform/terminal/deadline.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_state.h"

namespace mv {

using terminal::Clock;
using terminal::kOutFd;
using terminal::MillisecondsUntil;
using terminal::TerminalSignals;
using terminal::TerminalState;
using terminal::TerminalWriteLock;

namespace {

// What written_ becomes when the thread fails: no wait for a frame goes on.
constexpr uint64_t kAllWritten = std::numeric_limits<uint64_t>::max();

}  // namespace

TerminalOutput::TerminalOutput(TerminalCapabilities caps, std::chrono::milliseconds interval)
    : interval_(interval), presenter_(std::move(caps)) {}

TerminalOutput::~TerminalOutput() {
  stop_thread();
}

void TerminalOutput::start() {
  if (thread_.joinable()) return;
  sigset_t old;
  TerminalSignals::BlockSignalsOfMainThread(&old);  // the new thread inherits the mask
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TerminalOutput::publish(const TextScreen& screen) {
  Snapshot& snapshot = snapshots_[back_];
  snapshot.screen = screen;
  snapshot.generation = screen.generation();
  snapshot.number = ++published_;
  last_published_ = back_;
  back_ = middle_.exchange(back_ | kFresh) & kIndex;
  if (idle_.load()) TerminalSignals::WakeOutput();
}

void TerminalOutput::submit(const TextScreen& screen) {
  if (!thread_.joinable() || failed_.load()) return;  // after a failure: at the next flush
  publish(screen);
}

void TerminalOutput::flush(const TextScreen& screen) {
  if (failed_.load()) return send_directly(screen);
  if (!thread_.joinable()) return;
  // A screen handed over already (drawn, then waited on) is not handed over again: the
  // wait is for that one to be written.
  // (The thread only reads snapshots; the main thread writes one only once it is back_.)
  if (published_ == 0 || screen.generation() != snapshots_[last_published_].generation) {
    publish(screen);
  }
  const uint64_t number = published_;
  urgent_.store(true);
  TerminalSignals::WakeOutput();
  for (uint64_t written = written_.load(); written < number; written = written_.load()) {
    written_.wait(written);
  }
  if (failed_.load()) send_directly(screen);
}

void TerminalOutput::send_directly(const TextScreen& screen) {
  if (thread_.joinable()) thread_.join();
  if (TerminalSignals::TakeRedraw()) presenter_.invalidate();
  if (invalidate_.exchange(false)) presenter_.invalidate();
  std::string frame;
  try {
    frame = presenter_.update(screen);
  } catch (const std::bad_alloc&) {
    presenter_.invalidate();  // what it holds of the terminal may be half updated
    return;
  }
  TerminalWriteLock lock;
  terminal::WriteAll(kOutFd, frame.data(), frame.size());
}

void TerminalOutput::invalidate() {
  invalidate_.store(true);
}

void TerminalOutput::stop(const TextScreen& screen) {
  if (failed_.load()) return send_directly(screen);
  if (!thread_.joinable()) return;
  publish(screen);
  stop_thread();
}

void TerminalOutput::stop_thread() {
  if (!thread_.joinable()) return;
  stopping_.store(true);
  TerminalSignals::WakeOutput();
  thread_.join();
}

bool TerminalOutput::take_newest() {
  if ((middle_.load() & kFresh) == 0) return false;
  front_ = middle_.exchange(front_) & kIndex;
  if (invalidate_.exchange(false)) presenter_.invalidate();
  return true;
}

void TerminalOutput::send(const Snapshot& snapshot) {
  const std::string frame = presenter_.update(snapshot.screen);
  if (!frame.empty()) {
    TerminalWriteLock lock;
    // A terminal that went away shows up as a hang-up at the next key read.
    terminal::WriteAll(kOutFd, frame.data(), frame.size());
  }
  written_.store(snapshot.number);
  written_.notify_all();
}

void TerminalOutput::end(int signal_number) {
  take_newest();
  const Snapshot& snapshot = snapshots_[front_];
  std::string frame;
  if (snapshot.number != 0) frame = presenter_.update(snapshot.screen);
  TerminalWriteLock lock;
  // The handler gave up waiting and gives the terminal back itself: after its restore, no
  // frame.
  if (TerminalState::Taken()) terminal::WriteAll(kOutFd, frame.data(), frame.size());
  TerminalState::EndBySignal(signal_number);
}

void TerminalOutput::run() {
  TerminalSignals::SetOutputThread(true);
  try {
    loop();
  } catch (const std::bad_alloc&) {
    // No memory for a frame: the main thread sends them from now on (see send_directly),
    // the first one whole, since this one may have stopped half-way.
    presenter_.invalidate();
    TerminalSignals::SetOutputThread(false);
    failed_.store(true);
    written_.store(kAllWritten);
    written_.notify_all();
    return;
  }
  TerminalSignals::SetOutputThread(false);
}

void TerminalOutput::loop() {
  Clock::time_point last_frame = Clock::now() - interval_;
  // When the thread first saw the changes not sent yet; none seen while `pending` is false.
  Clock::time_point first_seen{};
  bool pending = false;
  for (;;) {
    TerminalSignals::DrainOutputWake();
    if (const int signal_number = TerminalSignals::EndingSignal()) end(signal_number);
    const bool redraw = TerminalSignals::TakeRedraw();
    if (redraw) presenter_.invalidate();
    const bool stopping = stopping_.load();
    const bool urgent = urgent_.exchange(false);
    const bool fresh = (middle_.load() & kFresh) != 0;
    if (fresh && !pending) {
      pending = true;
      first_seen = Clock::now();
    }
    const Clock::time_point due = std::max(last_frame + interval_, first_seen + kSettle);
    if ((fresh && (urgent || stopping || Clock::now() >= due)) || redraw) {
      take_newest();
      pending = false;
      if (snapshots_[front_].number != 0) send(snapshots_[front_]);
      last_frame = Clock::now();
      continue;
    }
    if (stopping && !fresh) break;

    int timeout = -1;
    if (fresh) {
      timeout = MillisecondsUntil(due);
    } else {
      idle_.store(true);
      // Handed over (or asked for) after the look above: no waiting.
      if ((middle_.load() & kFresh) != 0 || urgent_.load() || stopping_.load() ||
          TerminalSignals::EndingSignal() != 0) {
        idle_.store(false);
        continue;
      }
    }
    pollfd wake{TerminalSignals::OutputWakeFd(), POLLIN, 0};
    poll(&wake, 1, timeout);
    idle_.store(false);
  }
}

}  // namespace mv
