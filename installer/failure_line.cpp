#include "installer/failure_line.h"

#include <cstdint>
#include <string_view>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/process_paths.h"
#include "platform/utf8.h"

namespace mv {

namespace {

// A host path as it is, but for what would break the line; a relative one (the installer's
// own directory unknown) with the working directory it was looked for in.
std::string HostPathText(std::string_view host_path) {
  std::string whole;
  if (!host_path.empty() && host_path.front() != '/') {
    whole = WorkingDirectory();
    if (whole.empty() || whole.back() != '/') whole.push_back('/');
    whole.append(host_path);
    host_path = whole;
  }
  std::string out;
  while (!host_path.empty()) {
    const Utf8Char c = DecodeUtf8Char(host_path);
    const bool usable = c.status == Utf8Char::Status::kValid && c.ch >= 0x20 && c.ch != 0x7F &&
                        !(c.ch >= 0x80 && c.ch < 0xA0);
    if (usable) {
      out.append(host_path.substr(0, c.length));
      host_path.remove_prefix(c.length);
    } else {
      out.push_back('?');
      host_path.remove_prefix(c.status == Utf8Char::Status::kValid ? c.length : 1);
    }
  }
  return out;
}

}  // namespace

std::string FailureLine(const RunEnd& end) {
  const uint16_t number = end.exit_code & 0xFF;
  if (number == 0) return {};
  if (number == dos_error::kUserBreak && !end.error_line) return "mvinstall: interrupted (255)\n";

  std::string line = "mvinstall: error " + std::to_string(number);
  const std::string_view meaning = ErrorMeaning(number);
  if (!meaning.empty()) line += " (" + std::string(meaning) + ")";
  switch (end.subject.kind) {
    case FailureSubject::Kind::kNone:
      break;
    case FailureSubject::Kind::kDosPath:
      // Code page 437 bytes as their glyphs: control codes have glyphs too, so none
      // reaches the line as a control character.
      line += ": " + Cp437ToUtf8(end.subject.text);
      break;
    case FailureSubject::Kind::kHostPath:
      line += ": " + HostPathText(end.subject.text);
      break;
  }
  return line + "\n";
}

}  // namespace mv
