#include "installer/unattended_install.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "installer/failure_line.h"
#include "installer/source_dir.h"
#include "package/install_package.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/failure_places.h"
#include "platform/process_paths.h"

namespace mv {

namespace {

// Ends the run for a signal that ends it and, where `act_on_break`, for a Ctrl-C.
void EndIfSignalled(UnattendedHost& host, bool act_on_break) {
  if (const int sig = host.ending_signal()) {
    throw RunEnd{static_cast<uint16_t>(128 + sig), {}, false};
  }
  if (act_on_break && host.take_break()) EndByBreak();
}

// The extractor's progress as the unattended run shows it: each path as a line of the
// listing; signals acted on where the installation window would act on them.
class UnattendedProgress : public InstallProgress {
 public:
  UnattendedProgress(UnattendedHost& host, LineOutput* listing) : host_(host), listing_(listing) {}

  void entry_started(std::string_view dos_path) override {
    EndIfSignalled(host_, false);
    if (listing_) listing_->add_line(Cp437ToUtf8(dos_path));
    // As a line of the window: the line stands, then a pending Ctrl-C ends the run.
    EndIfSignalled(host_, true);
  }
  void chunk_written() override {
    if (listing_) listing_->tick();
    EndIfSignalled(host_, false);
  }

 private:
  UnattendedHost& host_;
  LineOutput* listing_;
};

}  // namespace

UnattendedEnd RunUnattendedInstall(UnattendedHost& host, DosFileSystem& fs, LineOutput* listing) {
  UnattendedEnd result;
  try {
    UnattendedProgress progress(host, listing);
    InstallPackage(SourceDirFromOwnPath(host.own_path()) + "progdata.mv", fs, progress);
    EndIfSignalled(host, true);
  } catch (RunEnd& ended) {
    result.end = std::move(ended);  // no copy of its subject text: memory may be what ran out
  } catch (const std::bad_alloc&) {
    result.end = RunEnd{dos_error::kOutOfMemory, failure_place::unattended::kHeap, true};
  }
  if (listing) {
    // A flush that a signal broke off leaves the rest unwritten: the signal ends the run.
    static_cast<void>(listing->flush());
    result.listing_error = listing->error();
  }

  result.status = result.end.exit_code & 0xFF;
  // A signal that ends the run outweighs a break or a good end, not a failed operation.
  if (const int sig = host.ending_signal(); sig != 0 && !result.end.error_line) {
    result.signal = sig;
    result.status = 128 + sig;
  } else if (result.status == 0 && host.take_break()) {
    result.end = RunEnd{dos_error::kUserBreak, {}, false};
    result.status = dos_error::kUserBreak;
  } else if (result.status == 0 && result.listing_error != 0) {
    result.status = dos_error::kWriteError;
  }
  return result;
}

std::string UnattendedFailureLine(const UnattendedEnd& end) {
  if (end.signal != 0) return {};
  if (end.status == dos_error::kWriteError && end.end.exit_code == 0) {
    return "mvinstall: error 101 (write error): standard output: " +
           std::string(std::strerror(end.listing_error)) + "\n";
  }
  return FailureLine(end.end);
}

int RunUnattendedProcess(bool quiet) {
  ProcessHost host;  // first: standard descriptors taken, signals handled
  DosFileSystem fs(WorkingDirectory());
  std::optional<LineOutput> listing;
  if (!quiet && host.standard_output_open()) listing.emplace(STDOUT_FILENO);
  const UnattendedEnd end = RunUnattendedInstall(host, fs, listing ? &*listing : nullptr);
  if (host.standard_error_open()) {
    const std::string line = UnattendedFailureLine(end);
    if (!line.empty()) {
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
    }
  }
  return end.status;
}

}  // namespace mv
