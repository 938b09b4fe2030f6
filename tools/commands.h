#pragma once

#include <string>
#include <vector>

namespace mv::mvpack {

// The commands of mvpack, each given the arguments after its name; each returns the exit
// status, or throws UsageError or Failure (tools/mvpack_common.h).
int CreateCommand(const std::vector<std::string>& args);
int ListCommand(const std::vector<std::string>& args);
int CheckCommand(const std::vector<std::string>& args);
int ExtractCommand(const std::vector<std::string>& args);
int VerifyCommand(const std::vector<std::string>& args);

}  // namespace mv::mvpack
