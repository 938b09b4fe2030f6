/*
 * Builds a throwaway distribution, runs its installer copy on a pseudo-terminal and types through
 * the opening screens; each helper waits for its screen before sending a key, so they must be
 * called in screen order, browser before prompt.
 */
#include "tests/e2e/distribution.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace mv::e2e {

namespace {
const std::string kInstaller = MV_INSTALLER;
// The prompt's question, on the box's seventh line.
constexpr char kPromptQuestion[] = "Installatie voortzetten?";
}  // namespace

std::string DefaultInfoText() {
  return std::string(kInfoFirstLine) + "\r\nLees\tdit\r\n";
}

Distribution::Distribution(const std::string* package, const std::string& info_text) {
  std::filesystem::copy_file(kInstaller, dir_ / "mvinstall");
  ::chmod((dir_ / "mvinstall").c_str(), 0755);
  dir_.write_file("demoinf.txt", info_text);
  if (package) dir_.write_file("progdata.mv", *package);
  // Starts out empty, so whatever a test later finds in it came from the run or the test itself;
  // start() needs it as working directory.
  std::filesystem::create_directory(drive_c());
}

std::string Distribution::source_dir() const {
  // canonical() yields no trailing slash here; adding one lets callers append a file name
  // directly, as in source_dir() + "progdata.mv".
  return std::filesystem::canonical(dir_.path()).string() + "/";
}

std::unique_ptr<PtyTerminal> Distribution::start(std::vector<std::string> args,
                                                 PtyOptions options) const {
  // Replaces any working directory the caller set in the options.
  options.working_dir = drive_c();
  return std::make_unique<PtyTerminal>(installer(), std::move(args), options);
}

bool LeaveInfoBrowser(PtyTerminal& t, const std::string& first_line) {
  if (!t.wait_for_text(2, first_line)) {
    ADD_FAILURE() << "no information browser\n" << t.describe();
    return false;
  }
  t.send("\x1b");
  return true;
}

bool AnswerPrompt(PtyTerminal& t, bool ja) {
  if (!t.wait_for_text(13, kPromptQuestion)) {
    ADD_FAILURE() << "no confirmation prompt\n" << t.describe();
    return false;
  }
  t.send(ja ? "\r" : "\x1b");
  return true;
}

bool ReachInstallation(PtyTerminal& t) {
  // If the browser never appears, && skips the wait for the prompt, so only the first failure is
  // reported.
  return LeaveInfoBrowser(t) && AnswerPrompt(t, true);
}

}  // namespace mv::e2e
