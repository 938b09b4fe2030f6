/*
 * Runs the installation step inside a framed window: the heading, one line for each path the
 * extractor reports, then the notice and a key press. Window text and listing share one screen
 * writer, so lines follow each other in call order.
 */
#include "installer/run_installation.h"

#include "installer/path_listing.h"
#include "installer/source_dir.h"
#include "package/install_package.h"
#include "toolkit/framed_window.h"

namespace mv {

void RunInstallation(Toolkit& toolkit, DosFileSystem& fs, const std::string& source_dir) {
  Console& console = toolkit.console();
  ScreenWriter& writer = toolkit.screen_writer();

  FramedWindow window(toolkit);
  window.set_title("Morvane Installatie");
  window.draw_animated();
  window.make_interior_writing_area();
  writer.go_to(1, 3);
  console.set_text_colour(window.body_colour());

  // Plain joining works because the directory ends in '/' or is empty; only the displayed copy is
  // converted to code page 437.
  const std::string package_path = source_dir + "progdata.mv";
  writer.write_line("Installatie vanuit " + HostPathForDisplay(package_path) + " :");
  writer.write_line("");
  PathListing listing(writer);
  // A failure leaves here as a thrown RunEnd, skipping the completion notice.
  InstallPackage(package_path, fs, listing);
  writer.write_line("");
  writer.write_line("Installatie voltooid!");
  writer.write_line("U kunt nu verder gaan met het aanpassen van");
  writer.write_line("uw config.ini file! Zie LEESMIJ.TXT voor uitgebreide");
  writer.write_line("uitleg hierbij. (print deze file eventueel uit..");
  console.read_key();
}

}  // namespace mv
