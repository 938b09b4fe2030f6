#include "platform/unattended_host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <vector>

#include "platform/ending_signals.h"
#include "platform/process_paths.h"

namespace mv {

namespace {

std::atomic<bool> g_break{false};
std::atomic<int> g_ending{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers need lock-free flags");

struct SavedAction {
  int signal_number;
  struct sigaction action;
};
std::vector<SavedAction> g_saved;

std::vector<int> HandledSignals() {
  std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

void OnBreak(int) {
  g_break.store(true);
}

void OnEnd(int sig) {
  const int first = g_ending.load();
  if (first != 0) _exit(128 + first);
  g_ending.store(sig);
}

// Sets the handler of `sig`, keeping the action found; one that was ignored stays ignored
// unless `even_ignored`.
void SetAction(int sig, void (*handler)(int), const sigset_t& mask, bool even_ignored) {
  struct sigaction previous {};
  if (sigaction(sig, nullptr, &previous) != 0) return;
  if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO) && !even_ignored) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = 0;  // no SA_RESTART: a system call that blocks is broken off
  if (sigaction(sig, &action, nullptr) == 0) g_saved.push_back({sig, previous});
}

// Whether `fd` was open; a closed one is given /dev/null, else the root directory (opened
// for no access at all), so that the number is taken.
bool OccupyIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1) return true;
  int got = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (got < 0) got = open("/", O_PATH | O_DIRECTORY);
  if (got >= 0 && got != fd) {
    dup2(got, fd);
    close(got);
  }
  return false;
}

}  // namespace

ProcessHost::ProcessHost() {
  // In order, so that each open takes the lowest number free: the one being filled.
  OccupyIfClosed(STDIN_FILENO);
  output_open_ = OccupyIfClosed(STDOUT_FILENO);
  error_open_ = OccupyIfClosed(STDERR_FILENO);

  g_break.store(false);
  g_ending.store(0);
  const std::vector<int> ending = HandledSignals();
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  for (int sig : ending) sigaddset(&mask, sig);
  SetAction(SIGINT, OnBreak, mask, false);
  for (int sig : ending) SetAction(sig, OnEnd, mask, false);
  SetAction(SIGPIPE, SIG_IGN, mask, true);
  SetAction(SIGXFSZ, SIG_IGN, mask, true);
}

ProcessHost::~ProcessHost() {
  for (auto it = g_saved.rbegin(); it != g_saved.rend(); ++it) {
    sigaction(it->signal_number, &it->action, nullptr);
  }
  g_saved.clear();
}

std::string ProcessHost::own_path() const {
  return OwnProgramPath();
}

bool ProcessHost::take_break() {
  return g_break.exchange(false);
}

int ProcessHost::ending_signal() const {
  return g_ending.load();
}

}  // namespace mv
