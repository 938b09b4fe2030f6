/*
 * Builds a prompt box from fixed button and text tables, runs it and reduces the chosen button's
 * result code to yes or no.
 */
#include "installer/confirm_install.h"

#include <cstdint>

#include "platform/key_codes.h"
#include "toolkit/prompt_box.h"

namespace mv {

namespace {

constexpr int kSingleLineFrame = 1;
constexpr uint8_t kResultYes = 9;
constexpr uint8_t kResultNo = 10;

// Each button carries its own result code and key, so the answer does not depend on the buttons'
// order.
const PromptButton kButtons[] = {
    {" ~ENTER~ Ja ", kResultYes, key::kEnter, 10},
    {" ~ESC~ Nee ", kResultNo, key::kEsc, 10},
};

const char* const kLines[] = {
    "",
    "Morvane word nu op uw schijf geinstalleerd.",
    "Indien u een eerdere versie van MV op uw schijf heeft",
    "staan word deze overschreven. (het is dus verstandig",
    "om een copy te maken van uw persoonlijke bakens e.d.) ",
    "",
    "Installatie voortzetten?",
    "",
};

}  // namespace

bool ConfirmInstall(Toolkit& toolkit) {
  PromptBox box(toolkit, kSingleLineFrame, "Installatie MV");
  box.set_buttons(kButtons);
  for (const char* line : kLines) box.add_line(line);
  // Any result other than 9 counts as a refusal, and RunInstallation is then not called.
  return box.run() == kResultYes;
}

}  // namespace mv
