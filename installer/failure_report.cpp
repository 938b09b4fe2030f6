#include "installer/failure_report.h"

#include "platform/run_end.h"

namespace mv {

void FailureReport(Console& console, uint16_t exit_code) {
  if (exit_code == 0) return;
  static constexpr const char* kLines[] = {
      "Er is wat mis gegaan tijdens de installatie...",
      "Installeren wil alleen als je alle orginele",
      "bestanden hebt..",
      "",
      "Fout=",
  };
  console.clear();
  for (const char* line : kLines) {
    // The report's own writes are not checked: a second break while it is written
    // changes nothing about how the run ends.
    try {
      console.write_line(line);
    } catch (const RunEnd&) {
    }
  }
}

}  // namespace mv
