/*
 * Splits a log file into entries: a line that opens with a time stamp and a tag starts one, and
 * other lines are joined to the entry before them.
 */
#include "common/log_lines.h"

#include "common/test_util.h"

namespace tarnex::test {
namespace {

// "[dd.mm.yy hh:nn:ss.zzz] [TAG] " with a one-character time separator.
bool IsLineStart(const std::string& line) {
  // The stamp fills columns 0 to 22 and the tag 25 to 27, so the text starts at 30 or later.
  return line.size() >= 30 && line[0] == '[' && line[22] == ']' && line[23] == ' ' &&
         line[24] == '[' && line[28] == ']' && line[29] == ' ';
}

}  // namespace

std::vector<std::string> ReadLogLines(const std::filesystem::path& logFile) {
  std::string bytes = ReadFile(logFile);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  std::vector<std::string> entries;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(pos, end - pos);
    pos = end + 2;
    if (IsLineStart(line)) {
      const std::size_t text = line.find_first_not_of(' ', 30);
      entries.push_back(line.substr(25, 3) + " " +
                        (text == std::string::npos ? "" : line.substr(text)));
    } else if (!entries.empty()) {
      // Lines before the first stamped one belong to no entry and are dropped.
      entries.back() += "\r\n" + line;
    }
  }
  return entries;
}

}  // namespace tarnex::test
