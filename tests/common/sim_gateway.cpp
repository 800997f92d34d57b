#include "common/sim_gateway.h"

#include <filesystem>
#include <sstream>

namespace tarnex::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

SimGateway::SimGateway(const std::string& lines, bool withOpStatus) {
  std::filesystem::copy_file(withOpStatus ? TARNEX_SIM_LIB : TARNEX_SIM_LIB_NO_OPSTATUS,
                             LibraryPath());
  Configure(lines);
}

std::string SimGateway::Folder() const { return (dir_.path() / "").string(); }

void SimGateway::Configure(const std::string& lines) const {
  WriteFile(ConfigPath(), "journal = journal.txt\ncalls = calls.txt\n" + lines);
}

std::vector<std::string> SimGateway::Journal() const {
  return Lines(ReadFile(dir_.file("journal.txt")));
}

std::vector<std::string> SimGateway::Calls() const {
  return Lines(ReadFile(dir_.file("calls.txt")));
}

}  // namespace tarnex::test
