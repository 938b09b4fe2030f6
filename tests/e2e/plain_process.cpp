/*
 * Runs a program with pipes or closed descriptors in place of a terminal and collects its output
 * and exit status. The constructor forks and executes it, and finish() drains both pipes before it
 * reaps the child. The descriptors and reaped_ record what is still owned, so the destructor
 * closes and kills just what finish() left behind.
 */
#include "tests/e2e/plain_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace mv::e2e {

PlainProcess::PlainProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& working_dir, PlainOptions options) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    // The five characters include the equals sign, so TERMINFO= and the like are kept.
    if (std::string_view(*e).substr(0, 5) != "TERM=") envp.push_back(*e);
  }
  envp.push_back(nullptr);
  if (options.stdout_reader_gone) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    // The test's own signal settings are not the program's business (a test run in the
    // background of a script has SIGINT and SIGQUIT ignored).
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null_fd = open("/dev/null", O_RDONLY);
    // dup2 clears close-on-exec on the copies, so 0, 1 and 2 survive execve while the original
    // pipe ends vanish. A failed setup shows as status 126, a failed execve as 127.
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_pipe[1], 1) < 0 ||
        dup2(err_pipe[1], 2) < 0 || chdir(working_dir.c_str()) != 0) {
      _exit(126);
    }
    if (options.stdin_closed) close(0);
    if (options.stdout_closed) close(1);
    if (options.stderr_closed) close(2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a write end, read() would never report the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  // With no child, this keeps the destructor from calling kill(-1), which would signal every
  // process it may.
  if (pid_ < 0) reaped_ = true;
}

PlainProcess::~PlainProcess() {
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
  if (!reaped_) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool PlainProcess::wait_for_output(Milliseconds timeout) {
  if (out_fd_ < 0) return false;
  pollfd fd = {out_fd_, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&fd, 1, 100) > 0 && (fd.revents & POLLIN)) return true;
  }
  return false;
}

PlainRun PlainProcess::finish(Milliseconds timeout) {
  PlainRun run;
  if (reaped_) return run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 0;
  for (const pollfd& fd : fds) open_count += fd.fd >= 0 ? 1 : 0;
  while (open_count > 0 && std::chrono::steady_clock::now() < deadline) {
    // Both pipes are watched together, since a program blocked on one full pipe would never finish
    // the other. poll ignores entries whose descriptor is -1.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // Closed pipes come back as -1, so the destructor doesn't close them twice.
  out_fd_ = fds[0].fd;
  err_fd_ = fds[1].fd;
  if (open_count > 0) return run;  // the destructor kills it
  // Both pipes are at their end; the program may still be on its way out.
  int wait_status = 0;
  for (;;) {
    // WNOHANG with 10 ms pauses keeps the deadline in force for a program that closed its output
    // but runs on.
    const pid_t got = waitpid(pid_, &wait_status, WNOHANG);
    if (got == pid_) break;
    if ((got < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) return run;
    poll(nullptr, 0, 10);
  }
  reaped_ = true;
  // Exit code 2 gives status 2; death by SIGTERM leaves -1.
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  return run;
}

PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& working_dir, PlainOptions options) {
  return PlainProcess(program, args, working_dir, options).finish();
}

}  // namespace mv::e2e
