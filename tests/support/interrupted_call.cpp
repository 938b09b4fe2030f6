/*
 * Breaks off one chosen system call of a forked child with EINTR and brings back what the child's
 * body returned. The child puts a seccomp filter on itself, sends the filter's listener over a
 * socket pair, runs the body and writes the result to a pipe. The parent serves listener and pipe
 * in one loop, because a supervised call blocks the child until it is answered, and writing the
 * result is itself such a call. A request is told to continue unless kind, file name and count
 * match.
 */
#include "tests/support/interrupted_call.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace mv::test {

namespace {

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this target"
#endif

std::vector<long> OpenCalls() {
  return {
#ifdef __NR_open
      __NR_open,
#endif
      __NR_openat,
#ifdef __NR_openat2
      __NR_openat2,
#endif
  };
}

// Every open, read, write and close goes to the supervisor; everything else is allowed.
std::vector<sock_filter> SupervisedCalls() {
  std::vector<long> calls = OpenCalls();
  calls.insert(calls.end(), {__NR_read, __NR_write, __NR_close});
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  // A match skips the allow below. Call numbers mean other calls on another architecture, so those
  // are let through without comparing.
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Jumps to the user notification after the remaining comparisons and the allow.
    const auto to_notify = static_cast<uint8_t>(calls.size() - i);
    // With six calls the first comparison jumps 6 ahead, over five comparisons and the allow; the
    // last jumps 1, over the allow alone.
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(calls[i]), to_notify, 0));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  return program;
}

// A one-byte message with room for one descriptor.
struct DescriptorMessage {
  // A stream socket carries a descriptor only along with at least one byte of data.
  char data = 'L';
  iovec io{&data, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};

  DescriptorMessage() {
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  // The message points into this object, so a copy would still refer to the original's buffers.
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

void SendDescriptor(int socket, int fd) {
  DescriptorMessage m;
  cmsghdr* header = CMSG_FIRSTHDR(&m.message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  static_cast<void>(::sendmsg(socket, &m.message, 0));
}

// The descriptor sent, or -1 when the child sent none (it could not install the filter).
int ReceiveDescriptor(int socket) {
  DescriptorMessage m;
  // Gives 0 when the child exits without sending, which needs the parent's copy of the child's end
  // to be closed first.
  if (::recvmsg(socket, &m.message, MSG_CMSG_CLOEXEC) <= 0) return -1;
  cmsghdr* header = CMSG_FIRSTHDR(&m.message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

// In the child: installs the filter and hands its listener to the supervisor.
bool SuperviseMe(int socket) {
  // An unprivileged process may install a filter only after this.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  std::vector<sock_filter> program = SupervisedCalls();
  sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
  const long listener =
      ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &fprog);
  if (listener < 0) return false;
  // The filter is already active here, but sendmsg is not among its calls; a write would wait for
  // a supervisor that has no listener yet.
  SendDescriptor(socket, static_cast<int>(listener));
  return true;
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a supervised call works on, read from the child.
std::string PathOfCall(const seccomp_notif& call, CallToInterrupt::Kind kind) {
  const std::string process = "/proc/" + std::to_string(call.pid);
  // An open has no descriptor yet, so its path comes from the child's memory; the other kinds
  // carry a descriptor, which /proc turns into a path.
  if (kind == CallToInterrupt::Kind::kOpen) {
    const UniqueFd memory(::open((process + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
    char path[4096] = {};
    if (!memory.valid()) return {};
    const ssize_t n =
        ::pread(memory.get(), path, sizeof path - 1, static_cast<off_t>(call.data.args[1]));
    return n > 0 ? std::string(path, ::strnlen(path, static_cast<std::size_t>(n))) : std::string();
  }
  const std::string link = process + "/fd/" + std::to_string(static_cast<int>(call.data.args[0]));
  char target[4096];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

std::optional<CallToInterrupt::Kind> KindOfCall(int nr) {
  if (nr == __NR_read) return CallToInterrupt::Kind::kRead;
  if (nr == __NR_write) return CallToInterrupt::Kind::kWrite;
  if (nr == __NR_close) return CallToInterrupt::Kind::kClose;
  for (long open_call : OpenCalls()) {
    if (nr == open_call) return CallToInterrupt::Kind::kOpen;
  }
  return std::nullopt;
}

}  // namespace

std::optional<InterruptedRun> RunWithInterruptedCall(const CallToInterrupt& call,
                                                     const std::function<std::string()>& body,
                                                     std::string& why) {
  int sockets[2];
  int result_pipe[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0 ||
      ::pipe2(result_pipe, O_CLOEXEC) != 0) {
    why = std::string("no socket pair or pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  UniqueFd parent_socket(sockets[0]);
  UniqueFd child_socket(sockets[1]);
  UniqueFd result_read(result_pipe[0]);
  UniqueFd result_write(result_pipe[1]);

  const pid_t child = ::fork();
  if (child < 0) {
    why = std::string("no fork: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (child == 0) {
    if (!SuperviseMe(child_socket.get())) ::_exit(2);
    const std::string result = body();
    std::size_t done = 0;
    while (done < result.size()) {
      const ssize_t n = ::write(result_write.get(), result.data() + done, result.size() - done);
      if (n <= 0) ::_exit(3);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);  // no exit handlers: the child owns nothing of the test's
  }
  // With the parent's copies gone, the child's exit shows as end of file on the socket and the
  // pipe instead of an endless wait.
  child_socket.reset();
  result_write.reset();

  InterruptedRun run;
  const UniqueFd listener(ReceiveDescriptor(parent_socket.get()));
  if (!listener.valid()) {
    int status = 0;
    ::waitpid(child, &status, 0);
    why = "the host allows no seccomp user notification";
    return std::nullopt;
  }

  int seen = 0;
  bool result_done = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!result_done && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{listener.get(), POLLIN, 0}, {result_read.get(), POLLIN, 0}};
    // Waking at least every 100 ms lets the loop check the deadline even when the child is silent.
    if (::poll(fds, 2, 100) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      // The kernel refuses to fill a request that is not zeroed.
      seccomp_notif request{};
      if (::ioctl(listener.get(), SECCOMP_IOCTL_NOTIF_RECV, &request) == 0) {
        seccomp_notif_resp response{};
        response.id = request.id;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        const std::optional<CallToInterrupt::Kind> kind = KindOfCall(request.data.nr);
        // An unsupervised call number has no kind and fails the first test, so *kind is not read
        // when empty. The id is checked after the path was read, since the child may have died and
        // its pid been reused meanwhile. The count goes last so that only full matches raise it:
        // with occurrence 2 the first match passes with seen at 1 and the second is broken off.
        if (kind == call.kind && LastComponent(PathOfCall(request, *kind)) == call.file_name &&
            ::ioctl(listener.get(), SECCOMP_IOCTL_NOTIF_ID_VALID, &request.id) == 0 &&
            ++seen == call.occurrence) {
          // The kernel rejects an error combined with the continue flag.
          response.flags = 0;
          response.error = -EINTR;
          run.call_met = true;
        }
        static_cast<void>(::ioctl(listener.get(), SECCOMP_IOCTL_NOTIF_SEND, &response));
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[4096];
      const ssize_t n = ::read(result_read.get(), buffer, sizeof buffer);
      if (n > 0) {
        run.result.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        // The child holds its write end until _exit, and the closing done at exit is no supervised
        // call, so the listener needs no more answers.
        result_done = true;
      }
    }
  }
  // The child may be blocked in an unanswered call, and waitpid would then not return.
  if (!result_done) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!result_done) {
    why = "the child did not finish within 30 s";
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "the child ended with status " + std::to_string(status);
    return std::nullopt;
  }
  return run;
}

}  // namespace mv::test
