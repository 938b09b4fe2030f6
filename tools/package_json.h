#pragma once

#include <string_view>

#include "tools/json_writer.h"
#include "tools/package_scan.h"

namespace mv::mvpack {

// The parts that mvpack's JSON documents (list --json, check --json) share.

// The members "path" (the code page 437 bytes as the UTF-8 of their glyphs, as the
// listing shows them) and "path_hex" (the bytes themselves, in hexadecimal) of a DOS path.
void WriteDosPath(JsonWriter& json, std::string_view dos_path);

// The member "package_problem": null when the package ends right after a complete entry,
// else where and why the installer would stop reading it:
//   "kind"          "cut_header", "cut_data", "invalid_header" or "read_failed"
//   "entry"         the entry's number, from 1
//   "entry_offset"  where its header begins
//   "offset"        where the package ends, or the read position of the failed read
//   "error"         the installer's DOS error number (100 for a cut or invalid header)
//   "message"       the same in words
// and for "cut_header" and "cut_data" "bytes_present" and "bytes_missing" (of the header,
// of the data); for "cut_data" (and a failed data read) the entry's "path" and
// "path_hex"; for "invalid_header" "reason", "path_too_long" or "empty_path", and
// "length_byte".
void WritePackageProblem(JsonWriter& json, const ScanResult& scan);

}  // namespace mv::mvpack
