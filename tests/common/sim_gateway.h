// A gateway folder for tests: a temporary folder holding a fresh copy of
// the gateway simulator (zorbixssl.dll) and its zorbix.cfg, with the
// simulator's request journal and call trace switched on. A fresh copy per
// folder gives each test a simulator of its own, since the loader loads a
// file once per path. Not thread-safe; the simulator itself is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/ansi_folder.h"
#include "common/test_util.h"

namespace tarnex::test {

class SimGateway {
 public:
  // Configures the copy with `lines` (see Configure). withOpStatus false
  // copies the build of the simulator without zxGetOpStatus. nonAscii puts
  // the folder under a name outside ASCII (common/ansi_folder.h); the
  // simulator keeps its journal and trace elsewhere then.
  explicit SimGateway(const std::string& lines = "", bool withOpStatus = true,
                      bool nonAscii = false);

  // The folder, ending with the system's separator, as the ZorbsslPath
  // setting names it; the paths of its files as the driver names them.
  std::string Folder() const;
  std::string LibraryPath() const { return Folder() + "zorbixssl.dll"; }
  std::string ConfigPath() const { return Folder() + "zorbix.cfg"; }

  // Replaces zorbix.cfg with the journal and trace settings followed by the
  // lines given (the simulator's format, sim/README.md).
  void Configure(const std::string& lines) const;

  // The request texts the simulator received, and its call trace lines.
  std::vector<std::string> Journal() const;
  std::vector<std::string> Calls() const;

 private:
  std::filesystem::path Path(const std::string& entry) const;

  TempDir dir_;
  std::optional<AnsiFolder> ansi_;
};

}  // namespace tarnex::test
