/*
 * Sets up a folder with the simulator library and its settings file, and reads back the two text
 * files in which the simulator records requests and calls. Whether ansi_ is set decides where the
 * library and the settings go; the two records stay in dir_ either way.
 */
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

SimGateway::SimGateway(const std::string& lines, bool withOpStatus, bool nonAscii) {
  // Comes before the copy, since Path() leads to this folder only once ansi_ is set.
  if (nonAscii) ansi_.emplace(dir_);
  std::filesystem::copy_file(withOpStatus ? TARNEX_SIM_LIB : TARNEX_SIM_LIB_NO_OPSTATUS,
                             Path("zorbixssl.dll"));
  Configure(lines);
}

std::string SimGateway::Folder() const {
  // Joining an empty name adds the trailing separator.
  return ansi_ ? ansi_->File("") : (dir_.path() / "").string();
}

std::filesystem::path SimGateway::Path(const std::string& entry) const {
  return ansi_ ? ansi_->Path(entry) : dir_.path() / entry;
}

void SimGateway::Configure(const std::string& lines) const {
  // Outside a folder of a name outside ASCII, which the simulator does not
  // read; with forward slashes, as the format reads a backslash as an escape.
  const auto beside = [this](const char* name) { return (dir_.path() / name).generic_string(); };
  const std::string traces =
      ansi_ ? "journal = " + beside("journal.txt") + "\ncalls = " + beside("calls.txt") + "\n"
            : "journal = journal.txt\ncalls = calls.txt\n";
  WriteFile(Path("zorbix.cfg"), traces + lines);
}

std::vector<std::string> SimGateway::Journal() const {
  // A journal not yet written reads as no lines, so a test may poll it.
  return Lines(ReadFile(dir_.file("journal.txt")));
}

std::vector<std::string> SimGateway::Calls() const {
  return Lines(ReadFile(dir_.file("calls.txt")));
}

}  // namespace tarnex::test
