// toolkit_demo: a framed window on the real terminal, a few lines of text and two keys.
// Used by the end-to-end tests to see the toolkit through a terminal emulator.
// With --draw-and-hold it only puts one line on the screen and then blocks without telling
// the host anything, until a signal ends it.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/run_end.h"
#include "platform/terminal/terminal_host.h"
#include "toolkit/console.h"
#include "toolkit/framed_window.h"
#include "toolkit/toolkit.h"

int main(int argc, char** argv) {
  if (auto refusal = mv::TerminalHost::Refusal()) {
    std::fprintf(stderr, "toolkit_demo: %s\n", refusal->c_str());
    return 1;
  }
  std::optional<mv::TerminalHost> host_storage;
  try {
    host_storage.emplace();
  } catch (const mv::TerminalSetupError& error) {
    std::fprintf(stderr, "toolkit_demo: %s\n", error.what());
    return 1;
  }
  mv::TerminalHost& host = *host_storage;
  host.install_handlers();
  if (argc > 1 && std::strcmp(argv[1], "--draw-and-hold") == 0) {
    host.screen().put_text(5, 3, "Getekend zonder melding.", 0x1E);
    for (;;) pause();  // a signal that ends the run ends it here
  }
  mv::Console console(host);
  int status = 0;
  try {
    mv::Toolkit toolkit(console);
    toolkit.start_up();
    // A backdrop, so that the window's shadow shows against it.
    host.screen().fill(mv::kWholeScreen, mv::Cell{0xB0, 0x17});
    toolkit.switch_to_popup_mode();

    mv::FramedWindow window(toolkit);
    window.set_title("Morvane Installatie");
    window.draw_animated();
    console.set_text_colour(window.body_colour());

    mv::ScreenWriter& writer = toolkit.screen_writer();
    writer.go_to(1, 3);
    writer.write_line("Welkom bij de installatie.");
    // Control bytes are glyphs on this screen, never terminal controls.
    writer.write_line(std::string("Pijl \x1B") + " en gezicht \x01" + " zijn tekens.");
    writer.write_line(
        "Deze regel is langer dan het venster breed is en loopt door op de volgende regel.");

    int key = console.read_key();
    writer.write_line("Toets: " + std::to_string(key));
    // The cursor is hidden for the last wait; the terminal gets it back at the end.
    writer.set_cursor_shape(0, 0);
    console.read_key();
  } catch (const mv::RunEnd& end) {
    status = end.exit_code & 0xFF;
  }
  host.finish();
  return status;
}
