// The running program file: its path and the version data it carries.
// Safe from any thread; nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnex::platform {

// Full path of the running program file, uncut; empty when the platform
// gives none.
std::string ProgramFilePath();

// The fixed file version: four 16-bit numbers.
struct FileVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t release = 0;
  std::uint16_t build = 0;
};

// One string table of the version data: its language identifier, the code
// page its strings are written in, and its FileDescription string (without
// any zero byte).
struct VersionStringTable {
  std::uint16_t langId = 0;
  std::uint16_t codePage = 0;
  std::string fileDescription;
};

struct VersionData {
  FileVersion fileVersion;
  std::vector<VersionStringTable> stringTables;
};

// The program file's version data, read afresh; nullopt when the program
// carries none.
std::optional<VersionData> ReadProgramVersionData();

}  // namespace tarnex::platform
