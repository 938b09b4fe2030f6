#include "installer/driver.h"

#include <functional>
#include <new>
#include <string>
#include <utility>

#include "installer/confirm_install.h"
#include "installer/error_line.h"
#include "installer/failure_report.h"
#include "installer/run_installation.h"
#include "installer/screen_state.h"
#include "installer/show_info_text.h"
#include "installer/source_dir.h"
#include "platform/dos_error.h"
#include "platform/failure_places.h"
#include "platform/run_end.h"
#include "toolkit/console.h"
#include "toolkit/toolkit.h"

namespace mv {

namespace {

// Modem control registers (base + 4) of COM1 to COM4.
constexpr uint16_t kModemControlPorts[] = {0x3F8 + 4, 0x2F8 + 4, 0x3E8 + 4, 0x2E8 + 4};

class Run {
 public:
  Run(Host& host, DosFileSystem& fs) : host_(host), fs_(fs), console_(host), toolkit_(console_) {}

  RunEnd execute() {
    RunEnd end{};
    try {
      start_up();
      run_sequence();
    } catch (RunEnd& ended) {
      end = std::move(ended);  // no copy of its subject text: memory may be what ran out
    } catch (const std::bad_alloc&) {
      end = RunEnd{dos_error::kOutOfMemory, failure_place::driver::kHeap, true};
    }
    terminate(end);
    return end;
  }

 private:
  void start_up() {
    host_.install_handlers();
    toolkit_.start_up([this] {
      for (uint16_t port : kModemControlPorts) host_.write_port(port, 0);
      screen_state_ = ScreenState::Record(console_, host_.screen());
    });
  }

  void run_sequence() {
    toolkit_.switch_to_popup_mode();
    previous_hook_ = std::move(hook_);
    hook_ = [this] { failure_report_hook(); };

    source_dir_ = SourceDirFromOwnPath(host_.own_path());
    ShowInfoText(toolkit_, fs_, source_dir_);
    if (ConfirmInstall(toolkit_)) RunInstallation(toolkit_, fs_, source_dir_);

    screen_state_.restore(console_, toolkit_.screen_writer());
    console_.write_line("Einde installatie programma...");
    throw RunEnd{0, {}, false};
  }

  void failure_report_hook() {
    hook_ = std::move(previous_hook_);
    FailureReport(console_, exit_code_);
  }

  void terminate(const RunEnd& end) {
    // A break that ended a system call is still pending: the report must not act on it.
    host_.take_break();
    exit_code_ = end.exit_code;
    // Hooks run until none is left; each one puts back the one before it.
    while (hook_) {
      auto hook = std::move(hook_);
      hook_ = nullptr;
      try {
        hook();
      } catch (const std::bad_alloc&) {
      }
    }
    if (end.error_line) WriteErrorLine(host_.screen(), end.exit_code, end.place);
    host_.flush();
  }

  Host& host_;
  DosFileSystem& fs_;
  Console console_;
  Toolkit toolkit_;
  ScreenState screen_state_{};
  std::string source_dir_;
  uint16_t exit_code_ = 0;
  std::function<void()> hook_;
  std::function<void()> previous_hook_;
};

}  // namespace

int RunInstaller(Host& host, DosFileSystem& fs, RunEnd* ended) {
  RunEnd end = Run(host, fs).execute();
  const int status = end.exit_code & 0xFF;
  if (ended) *ended = std::move(end);
  return status;
}

}  // namespace mv
