/*
 * Runs a program under /bin/sh on a pseudo-terminal and plays both the user and the terminal at
 * the other end. Bytes read from the master side go into a raw log and an emulated screen; the
 * emulator's answers and pressed keys are written back to the same descriptor. No background
 * thread does this, so output moves only while a caller is inside a waiting or sending method. The
 * shell wrapper leaves exit status, line settings and optionally stderr as files in a temporary
 * directory, which are read on demand and removed by the destructor.
 */
#include "tests/e2e/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace mv::e2e {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSttyBefore = "stty_before";
constexpr const char* kStatus = "status";
constexpr const char* kSttyAfter = "stty_after";
constexpr const char* kStderr = "stderr";

// How long output may keep trickling in after the shell ended (the pseudo-terminal
// passes data on asynchronously).
constexpr Milliseconds kDrainQuiet{100};

// Inside single quotes the shell expands nothing, so only the quote itself needs care: close the
// string, add an escaped quote, reopen. The text it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'') {
      out += "'\\''";
    } else {
      out += ch;
    }
  }
  return out + "'";
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

PtyTerminal::PtyTerminal(std::string program, std::vector<std::string> args, PtyOptions options)
    : options_(std::move(options)),
      program_(std::move(program)),
      screen_(options_.columns, options_.rows) {
  start(program_, args);
}

void PtyTerminal::start(const std::string& program, const std::vector<std::string>& args) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mv-e2e-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = buffer.data();

  // The wrapper: line settings before, the program, its status, line settings after.
  // INT and QUIT are caught (and so reset to the default in the program) so that a
  // Ctrl-C typed at the program does not end the shell before it writes the status.
  std::string run = "\"$@\"";
  // The limits apply in a subshell, so the wrapper and its stty calls stay unlimited. A limit of
  // "-n 64" gives (ulimit -n 64 && exec "$@"). The exec replaces the subshell, which keeps the
  // program a direct child of the shell, where program_pid() looks for it. If a ulimit fails, the
  // program is not started.
  if (!options_.ulimits.empty()) {
    std::string limits;
    for (const std::string& limit : options_.ulimits) limits += "ulimit " + limit + " && ";
    run = "(" + limits + "exec \"$@\")";
  }
  if (!options_.stdin_path.empty()) run += " <" + ShellQuote(options_.stdin_path);
  if (!options_.stdout_path.empty()) run += " >" + ShellQuote(options_.stdout_path);
  if (options_.capture_stderr) run += std::string(" 2>\"$d/") + kStderr + "\"";
  // The directory arrives as $1 and is shifted away, leaving "$@" as the program and its
  // arguments. Those therefore never pass through shell parsing and need no quoting, unlike the
  // redirection paths.
  std::string script = std::string("d=$1; shift; ") + "stty -g >\"$d/" + kSttyBefore + "\"; " +
                       "trap : INT QUIT; " + run + "; echo $? >\"$d/" + kStatus + "\"; " +
                       "stty -g >\"$d/" + kSttyAfter + "\"";

  // The second "sh" becomes $0 of the script; without it the directory would land there and $1
  // would be the program.
  std::vector<std::string> argv_strings = {"sh", "-c", script, "sh", dir_, program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());

  std::vector<std::string> env_strings;
  // Inherited settings for terminal, language, size and colour are dropped so that the result does
  // not depend on where the tests run. With an empty term option, TERM stays unset unless
  // extra_env supplies it.
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    if (name == "NO_COLOR" || name == "TERM" || name == "LANG" || name == "LANGUAGE" ||
        name == "LINES" || name == "COLUMNS" || StartsWith(name, "LC_") ||
        options_.extra_env.count(std::string(name))) {
      continue;
    }
    env_strings.emplace_back(entry);
  }
  if (!options_.term.empty()) env_strings.push_back("TERM=" + options_.term);
  env_strings.push_back("LANG=" + options_.locale);
  env_strings.push_back("LC_ALL=" + options_.locale);
  for (const auto& [name, value] : options_.extra_env) env_strings.push_back(name + "=" + value);

  // These arrays point into argv_strings and env_strings, which must not change from here until
  // execve. Building them before the fork spares the child any allocation.
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  if (openpty(&master_fd_, &slave_fd_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
  }
  fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
  // pump() reads until EAGAIN, so a blocking master would hang it once the output is drained.
  fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);

  const char* working_dir = options_.working_dir.empty() ? nullptr : options_.working_dir.c_str();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child: a new session on the terminal, default signal handling, the wrapper.
    close(master_fd_);
    // login_tty starts a new session, so the shell's pid is also its process group id. The
    // destructor relies on that when it kills the negative pid.
    if (login_tty(slave_fd_) != 0) _exit(126);
    // Only the terminal: no descriptor the test's own process inherited or opened.
    close_range(3, ~0U, 0);
    // Ignored signals and the blocked mask survive execve, so whatever the test process had set
    // would otherwise reach the program.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (working_dir && chdir(working_dir) != 0) _exit(126);
    execve("/bin/sh", argv.data(), envp.data());
    _exit(127);
  }
  shell_pid_ = pid;
  // The parent keeps the slave open for line_settings(). The master therefore sees no hangup when
  // the shell exits, and the end is detected through reap() instead.
  fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
}

PtyTerminal::~PtyTerminal() {
  if (shell_pid_ > 0) {
    if (!shell_reaped_) {
      kill(-shell_pid_, SIGKILL);
      reap(true);
    } else if (program_pid_ > 0 && kill(program_pid_, 0) == 0) {
      // The shell was ended under the program: end the program's group too.
      kill(-shell_pid_, SIGKILL);
    }
  }
  if (master_fd_ >= 0) close(master_fd_);
  if (slave_fd_ >= 0) close(slave_fd_);
  if (!dir_.empty()) {
    // rmdir succeeds only on an empty directory, so any new file the wrapper writes must be added
    // to this list. Unlinking one that was never written just fails.
    for (const char* name : {kSttyBefore, kStatus, kSttyAfter, kStderr}) {
      unlink((dir_ + "/" + name).c_str());
    }
    rmdir(dir_.c_str());
  }
}

// Collects the shell's wait status at most once; later calls return early, since a reaped pid may
// be reused. Without block, a shell still running leaves the state unchanged.
void PtyTerminal::reap(bool block) {
  if (shell_reaped_ || shell_pid_ <= 0) return;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(shell_pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == shell_pid_) {
    shell_reaped_ = true;
    shell_wait_status_ = status;
  }
}

void PtyTerminal::feed(const char* bytes, size_t count) {
  output_.append(bytes, count);
  screen_.feed(std::string_view(bytes, count));
  flush_emulator_output();
}

bool PtyTerminal::pump(Milliseconds wait) {
  // Reaping comes before the poll, so output written just before the shell ended can still be
  // picked up by this call.
  reap(false);
  pollfd fd{master_fd_, POLLIN, 0};
  int ready = poll(&fd, 1, static_cast<int>(wait.count()));
  if (ready <= 0 || !(fd.revents & POLLIN)) return false;
  bool got = false;
  char buffer[8192];
  for (;;) {
    ssize_t n = read(master_fd_, buffer, sizeof buffer);
    if (n > 0) {
      feed(buffer, static_cast<size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: drained for now
  }
  return got;
}

// The condition is tested before the clock, so even a zero timeout checks it once.
bool PtyTerminal::wait_until(const std::function<bool()>& done, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    auto left = std::chrono::duration_cast<Milliseconds>(deadline - now);
    // The shell's exit does not wake the poll, so the 20 ms cap bounds how late it is noticed.
    bool got = pump(std::min(left, Milliseconds(20)));
    if (!got && shell_reaped_) {
      // The program has ended: what it wrote is drained after a short quiet spell.
      while (pump(kDrainQuiet)) {
      }
      return done();
    }
  }
}

bool PtyTerminal::wait_for_text(int row, std::string_view text, Milliseconds timeout) {
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, timeout);
}

bool PtyTerminal::wait_for_text(std::string_view text, Milliseconds timeout) {
  return wait_until([&] { return find_text(text).has_value(); }, timeout);
}

// Returns once no output has arrived for the quiet period. The last pump may wait that long past
// the deadline.
void PtyTerminal::settle(Milliseconds quiet, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline && pump(quiet)) {
  }
}

// Stops silently, with the rest unsent, on a write error or after kDefaultTimeout.
void PtyTerminal::write_all(std::string_view bytes) {
  const auto deadline = Clock::now() + kDefaultTimeout;
  while (!bytes.empty() && Clock::now() < deadline) {
    ssize_t n = write(master_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return;
    // The program is not reading: keep taking its output meanwhile, so neither side
    // blocks the other.
    pollfd fd{master_fd_, POLLIN | POLLOUT, 0};
    if (poll(&fd, 1, 10) > 0 && (fd.revents & POLLIN)) {
      char buffer[8192];
      ssize_t got = read(master_fd_, buffer, sizeof buffer);
      if (got > 0) {
        // This bypasses feed(), which would send emulator answers through a nested write_all() in
        // the middle of these bytes. They stay queued until the caller flushes.
        output_.append(buffer, static_cast<size_t>(got));
        screen_.feed(std::string_view(buffer, static_cast<size_t>(got)));
      }
    }
  }
}

// A loop, because write_all() may itself feed the screen and so produce further answers.
void PtyTerminal::flush_emulator_output() {
  while (screen_.has_answers()) write_all(screen_.take_answers());
}

void PtyTerminal::send(std::string_view bytes) {
  write_all(bytes);
  flush_emulator_output();
}

void PtyTerminal::press(VTermKey key, VTermModifier modifiers) {
  screen_.press(key, modifiers);
  flush_emulator_output();
}

// Replays the whole log, and the latest match wins. After "\x1b[?1049;25h" and then "\x1b[?25l",
// mode 25 gives false, 1049 gives true, and a mode never mentioned gives nullopt.
std::optional<bool> PtyTerminal::last_private_mode(int mode) const {
  std::optional<bool> last;
  for (size_t at = output_.find("\x1b[?"); at != std::string::npos;
       at = output_.find("\x1b[?", at + 1)) {
    size_t end = at + 3;
    while (end < output_.size() &&
           (std::isdigit(static_cast<unsigned char>(output_[end])) || output_[end] == ';')) {
      ++end;
    }
    // Skips sequences cut off at the end of the log and those with another final letter.
    if (end >= output_.size() || (output_[end] != 'h' && output_[end] != 'l')) continue;
    std::stringstream params(output_.substr(at + 3, end - at - 3));
    std::string param;
    while (std::getline(params, param, ';')) {
      if (!param.empty() && std::stoi(param) == mode) last = output_[end] == 'h';
    }
  }
  return last;
}

std::string PtyTerminal::describe() const {
  std::ostringstream out;
  TermPosition at = cursor();
  out << "screen (" << options_.columns << " x " << options_.rows << ", cursor at column " << at.col
      << " row " << at.row << "):\n";
  for (int row = 1; row <= options_.rows; ++row) {
    std::string text = row_text(row);
    // On a blank row find_last_not_of returns npos, and adding 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    out << (row < 10 ? " " : "") << row << "|" << text << "\n";
  }
  std::string err = stderr_text();
  if (!err.empty()) out << "standard error:\n" << err << "\n";
  if (shell_reaped_) {
    std::string status = read_temp(kStatus);
    out << "shell ended (wait status " << shell_wait_status_ << "), program status "
        << (status.empty() ? "not written" : status) << "\n";
  }
  return out.str();
}

termios PtyTerminal::line_settings() const {
  termios settings{};
  tcgetattr(slave_fd_, &settings);
  return settings;
}

// Returns the cached pid once found, or -1 if the shell ends or time runs out first.
pid_t PtyTerminal::program_pid(Milliseconds timeout) {
  if (program_pid_ > 0) return program_pid_;
  const std::string children_path =
      "/proc/" + std::to_string(shell_pid_) + "/task/" + std::to_string(shell_pid_) + "/children";
  const auto deadline = Clock::now() + timeout;
  while (!shell_reaped_ && Clock::now() < deadline) {
    std::ifstream children(children_path);
    pid_t child;
    while (children >> child) {
      // Between fork and exec the child is still a copy of the shell: wait until it
      // runs the program.
      std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline", std::ios::binary);
      std::string argv0;
      std::getline(cmdline, argv0, '\0');
      // The path must match exactly as given to the constructor; this also passes over the
      // wrapper's stty children.
      if (argv0 == program_) {
        program_pid_ = child;
        return child;
      }
    }
    // Pumping instead of sleeping keeps the program's output flowing and lets the loop notice that
    // the shell has ended.
    pump(Milliseconds(5));
  }
  return -1;
}

// Signals the program alone, not its group, so the shell survives to record the status.
bool PtyTerminal::send_signal(int signal_number, Milliseconds timeout) {
  pid_t pid = program_pid(timeout);
  return pid > 0 && kill(pid, signal_number) == 0;
}

// Gives the status as the shell reports it, so death by SIGTERM (15) reads as 143. The result is
// nullopt if the shell is still running at the timeout, or ended without writing a status.
std::optional<int> PtyTerminal::wait_exit(Milliseconds timeout) {
  // wait_until drains what is left once the shell has ended.
  wait_until([] { return false; }, timeout);
  if (!shell_reaped_) return std::nullopt;
  std::string status = read_temp(kStatus);
  if (status.empty()) return std::nullopt;
  return std::atoi(status.c_str());
}

// A missing file reads as an empty string, the same as an empty one.
std::string PtyTerminal::read_temp(const char* name) const {
  std::ifstream in(dir_ + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string PtyTerminal::stty_before() const {
  return read_temp(kSttyBefore);
}
std::string PtyTerminal::stty_after() const {
  return read_temp(kSttyAfter);
}
std::string PtyTerminal::stderr_text() const {
  return read_temp(kStderr);
}

}  // namespace mv::e2e
