// The description collector: writes GLEANO.TXT with the FILE_ID.DIZ text of
// every file that matches a path with a wildcard.
#pragma once

#include <string>
#include <vector>

namespace diz {

constexpr const char* kReportName = "GLEANO.TXT";
constexpr const char* kNotFoundLine = "* FILE_ID.DIZ NOT FOUND *";

// The name holds one of the texts the collector never lists.
bool IsSkippedName(const std::string& name);

// The whole run; args are the parameters without the program name.
// Returns the exit code.
int RunCollector(const std::vector<std::string>& args);

}  // namespace diz
