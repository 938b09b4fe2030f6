#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/pty_terminal.h"

namespace mv::e2e {

// What a program run without a terminal left.
struct PlainRun {
  int status = -1;  // the exit status, or -1 when it did not end in time or ended by a signal
  std::string out;
  std::string err;
};

// How the program's standard descriptors are set up.
struct PlainOptions {
  bool stdin_closed = false;   // else /dev/null
  bool stdout_closed = false;  // else a pipe, read by the test
  bool stderr_closed = false;  // else a pipe, read by the test
  bool stdout_reader_gone = false;  // standard output a pipe whose read end is closed
};

// A program run in a session of its own without a controlling terminal, TERM unset, in
// `working_dir`. The destructor kills what is left of it.
class PlainProcess {
 public:
  PlainProcess(const std::string& program, const std::vector<std::string>& args,
               const std::string& working_dir, PlainOptions options = {});
  ~PlainProcess();
  PlainProcess(const PlainProcess&) = delete;
  PlainProcess& operator=(const PlainProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until standard output has something to read, without reading it; false when
  // nothing came within `timeout` (or there is no pipe).
  bool wait_for_output(Milliseconds timeout = kDefaultTimeout);
  // Reads standard output and error to their ends and waits for the program.
  PlainRun finish(Milliseconds timeout = kDefaultTimeout);

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool reaped_ = false;
};

// Runs a program to its end that way.
PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& working_dir, PlainOptions options = {});

}  // namespace mv::e2e
