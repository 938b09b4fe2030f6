#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/pty_terminal.h"
#include "tests/support/temp_dir.h"

namespace mv::e2e {

// The information text of most distributions: its first line, then a tab between two words.
inline constexpr char kInfoFirstLine[] = "Welkom bij Morvane.";
std::string DefaultInfoText();

// A distribution (a copy of the built installer, its information text and its package side
// by side in a temporary directory) and a drive C: beside it, where the installer runs.
class Distribution {
 public:
  // No package file when `package` is null.
  explicit Distribution(const std::string* package,
                        const std::string& info_text = DefaultInfoText());

  std::string installer() const { return dir_ / "mvinstall"; }
  std::string drive_c() const { return dir_ / "C"; }
  // The directory as the installer finds its own path (symbolic links resolved).
  std::string source_dir() const;
  const test::TempDir& dir() const { return dir_; }

  // Starts the installer on a pseudo-terminal in drive C:.
  std::unique_ptr<PtyTerminal> start(std::vector<std::string> args = {},
                                     PtyOptions options = {}) const;

 private:
  test::TempDir dir_;
};

// Waits for the information browser to show its first line and leaves it with Escape.
// False (with the screen in the test's failure message) when it does not come.
[[nodiscard]] bool LeaveInfoBrowser(PtyTerminal& t, const std::string& first_line = kInfoFirstLine);
// Waits for the confirmation prompt and answers it: Enter for Ja, Esc for Nee.
[[nodiscard]] bool AnswerPrompt(PtyTerminal& t, bool ja);
// Takes a started run to its installation: leaves the browser, answers Ja.
[[nodiscard]] bool ReachInstallation(PtyTerminal& t);

}  // namespace mv::e2e
