#pragma once

#include <string>

namespace mv {

// What a run without a terminal (the unattended installation) needs of its host: the
// program's own path, Ctrl-C as a break flag, and the signal that is ending the run.
// ProcessHost is the process's own; tests bring theirs.
class UnattendedHost {
 public:
  virtual ~UnattendedHost() = default;
  // The full path of the running program, empty when it cannot be told.
  virtual std::string own_path() const = 0;
  // Tests and clears the Ctrl-C break flag.
  virtual bool take_break() = 0;
  // The signal that is ending the run (SIGTERM, SIGHUP, ...), 0 while none is.
  virtual int ending_signal() const = 0;
};

// The process itself as the host of a run without a terminal. The constructor
// - gives each of the standard descriptors 0, 1 and 2 that is closed a harmless file
//   (/dev/null, else the root directory, which takes no writes), so that no file the run
//   opens later gets the number of standard output or error and receives their text;
// - installs the signal handling, all without SA_RESTART, so that a system call that blocks
//   is broken off: SIGINT sets the break flag; SIGTERM, SIGHUP, SIGQUIT and the other
//   signals whose default ends the process set the ending signal (a second one while it is
//   set ends the process at once, with 128 + the first); SIGPIPE and SIGXFSZ are ignored, so
//   that a write to a pipe nobody reads or over the file size limit fails instead. A signal
//   that was ignored when the program started (under nohup, in a background job of a
//   script) stays ignored.
// The destructor puts the handlers back. One ProcessHost at a time.
class ProcessHost final : public UnattendedHost {
 public:
  ProcessHost();
  ~ProcessHost() override;
  ProcessHost(const ProcessHost&) = delete;
  ProcessHost& operator=(const ProcessHost&) = delete;

  // Whether standard output and standard error were open when the program started.
  bool standard_output_open() const { return output_open_; }
  bool standard_error_open() const { return error_open_; }

  std::string own_path() const override;
  bool take_break() override;
  int ending_signal() const override;

 private:
  bool output_open_ = true;
  bool error_open_ = true;
};

}  // namespace mv
