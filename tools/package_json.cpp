/*
 * Writes the pieces of JSON that describe a DOS path and the point where a package scan stopped.
 * Both writers add members to an object the caller has already opened, and the problem writer
 * reuses the path writer inside its own nested object.
 */
#include "tools/package_json.h"

#include "tools/mvpack_common.h"

namespace mv::mvpack {

namespace {

// These strings are part of the JSON format, so renaming one breaks its readers.
const char* KindName(ScanProblem kind) {
  switch (kind) {
    case ScanProblem::kNone:
      return "none";
    case ScanProblem::kCutHeader:
      return "cut_header";
    case ScanProblem::kCutData:
      return "cut_data";
    case ScanProblem::kInvalidHeader:
      return "invalid_header";
    case ScanProblem::kReadFailed:
      return "read_failed";
  }
  return "none";
}

}  // namespace

void WriteDosPath(JsonWriter& json, std::string_view dos_path) {
  json.key("path");
  json.string(ShownDos(dos_path));
  json.key("path_hex");
  json.string(HexBytes(dos_path));
}

void WritePackageProblem(JsonWriter& json, const ScanResult& scan) {
  json.key("package_problem");
  if (scan.problem_kind == ScanProblem::kNone) {
    json.null();
    return;
  }
  json.begin_object();
  json.key("kind");
  json.string(KindName(scan.problem_kind));
  json.key("entry");
  json.number(static_cast<int64_t>(scan.problem_entry));
  json.key("entry_offset");
  json.number(scan.problem_entry_offset);
  json.key("offset");
  json.number(scan.problem_offset);
  json.key("error");
  json.number(scan.problem_error);
  json.key("message");
  json.string(scan.problem);
  // For other kinds the two counts keep their initial 0 and would mislead, so they are left out.
  if (scan.problem_kind == ScanProblem::kCutHeader || scan.problem_kind == ScanProblem::kCutData) {
    json.key("bytes_present");
    json.number(scan.bytes_present);
    json.key("bytes_missing");
    json.number(scan.bytes_missing);
  }
  // ScanPackage sets the path only when an entry's data fails or is cut.
  if (!scan.problem_path.empty()) WriteDosPath(json, scan.problem_path);
  if (scan.problem_kind == ScanProblem::kInvalidHeader) {
    json.key("reason");
    // Every status other than kPathTooLong is reported as "empty_path".
    json.string(scan.header_status == HeaderStatus::kPathTooLong ? "path_too_long" : "empty_path");
    json.key("length_byte");
    json.number(scan.length_byte);
  }
  json.end_object();
}

}  // namespace mv::mvpack
