#include "platform/terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace mv::terminal {
namespace {

struct sigaction ActionOf(int sig) {
  struct sigaction action {};
  sigaction(sig, nullptr, &action);
  return action;
}

bool Handled(const struct sigaction& action) {
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// The handlers installed, and the ones before them put back.
TEST(TerminalSignalsTest, HandlersAsInstalledAndPutBack) {
  std::vector<void (*)(int)> before(NSIG);
  for (int sig = 1; sig < NSIG; ++sig) before[sig] = ActionOf(sig).sa_handler;
  TerminalSignals::InstallHandlers(true);

  const struct sigaction interrupt = ActionOf(SIGINT);
  EXPECT_TRUE(Handled(interrupt));
  EXPECT_EQ(interrupt.sa_flags & SA_RESTART, 0) << "a blocking system call must be interrupted";
  EXPECT_EQ(ActionOf(SIGXFSZ).sa_handler, SIG_IGN);
  EXPECT_EQ(ActionOf(SIGPIPE).sa_handler, SIG_IGN);

  // Every signal whose default ends the process ends the run through a handler of its own,
  // with the other signals held back meanwhile.
  std::vector<int> ending = {SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                             SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT, SIGIO,   SIGXCPU};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ending.push_back(sig);
  for (int sig : ending) {
    const struct sigaction action = ActionOf(sig);
    EXPECT_TRUE(Handled(action)) << "signal " << sig;
    EXPECT_EQ(sigismember(&action.sa_mask, SIGINT), 1) << "signal " << sig;
    EXPECT_EQ(sigismember(&action.sa_mask, SIGTSTP), 1) << "signal " << sig;
  }
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP}) {
    const struct sigaction action = ActionOf(sig);
    EXPECT_TRUE(Handled(action)) << "signal " << sig;
    EXPECT_NE(action.sa_flags & SA_RESETHAND, 0) << "signal " << sig;
  }
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) EXPECT_TRUE(Handled(ActionOf(sig))) << sig;

  TerminalSignals::RestorePreviousHandlers();
  for (int sig = 1; sig < NSIG; ++sig) {
    EXPECT_EQ(ActionOf(sig).sa_handler, before[sig]) << "signal " << sig;
  }
}

// Ctrl-C interrupts a read that blocks: the read fails with EINTR and the break flag is set.
TEST(TerminalSignalsTest, BreakInterruptsABlockingRead) {
  TerminalSignals::InstallHandlers(true);
  TerminalSignals::TakeBreak();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pthread_t reader = pthread_self();
  std::atomic<bool> returned{false};
  // Keeps pressing Ctrl-C (at the reading thread) until the read has returned.
  std::thread presser([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
      pthread_kill(reader, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Unblock the read all the same, so that a failure shows as one instead of a hang.
    if (!returned) {
      const ssize_t ignored = write(fds[1], "x", 1);
      (void)ignored;
    }
  });
  char byte;
  const ssize_t n = read(fds[0], &byte, 1);
  const int error = errno;
  returned = true;
  presser.join();
  EXPECT_EQ(n, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_TRUE(TerminalSignals::TakeBreak());
  close(fds[0]);
  close(fds[1]);
  TerminalSignals::RestorePreviousHandlers();
}

}  // namespace
}  // namespace mv::terminal
