// The lines of a log file written by TLog, for tests: each as its tag, one
// blank and its text without time stamp or indentation ("SER enter ..."). A
// text with line breaks stays one entry, its breaks kept as CR LF. Not
// thread-safe; read the file once its log is destroyed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnex::test {

std::vector<std::string> ReadLogLines(const std::filesystem::path& logFile);

}  // namespace tarnex::test
