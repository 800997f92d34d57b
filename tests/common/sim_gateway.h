// A gateway folder for tests: a temporary folder holding a fresh copy of
// the gateway simulator (zorbixssl.dll) and its zorbix.cfg, with the
// simulator's request journal and call trace switched on. A fresh copy per
// folder gives each test a simulator of its own, since the loader loads a
// file once per path. Not thread-safe; the simulator itself is.
#pragma once

#include <string>
#include <vector>

#include "common/test_util.h"

namespace tarnex::test {

class SimGateway {
 public:
  // Configures the copy with `lines` (see Configure). withOpStatus false
  // copies the build of the simulator without zxGetOpStatus.
  explicit SimGateway(const std::string& lines = "", bool withOpStatus = true);

  // The folder, ending with the system's separator, as the ZorbsslPath
  // setting names it.
  std::string Folder() const;
  std::string LibraryPath() const { return dir_.file("zorbixssl.dll"); }
  std::string ConfigPath() const { return dir_.file("zorbix.cfg"); }

  // Replaces zorbix.cfg with the journal and trace settings followed by the
  // lines given (the simulator's format, sim/README.md).
  void Configure(const std::string& lines) const;

  // The request texts the simulator received, and its call trace lines.
  std::vector<std::string> Journal() const;
  std::vector<std::string> Calls() const;

 private:
  TempDir dir_;
};

}  // namespace tarnex::test
