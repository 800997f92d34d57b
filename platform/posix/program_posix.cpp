/*
 * Tells where the running executable lies and which version data it carries. The path comes from
 * the /proc/self/exe link, the version data from generated constants. A process-wide flag lets a
 * ScopedNoVersionData object make the version data appear absent while it lives.
 */
#include <unistd.h>

#include <atomic>
#include <vector>

#include "platform/program.h"
#include "platform/program_test_helper.h"
#include "platform/version_data.h"

namespace tarnex::platform {
namespace {

namespace gen = generated;
// The casts to 16 bits further down would otherwise drop the high bits silently: 65536 would
// become 0.
static_assert(gen::kFileVersionMajor <= 0xFFFF && gen::kFileVersionMinor <= 0xFFFF &&
                  gen::kFileVersionRelease <= 0xFFFF && gen::kFileVersionBuild <= 0xFFFF,
              "each part of the file version is a 16-bit number");

// The one string table the program carries, as a Windows build's version
// resource would: US English, code page 1252.
constexpr std::uint16_t kLangUsEnglish = 0x0409;
constexpr std::uint16_t kCodePageLatin1 = 1252;

std::atomic<bool> gVersionDataHidden{false};

}  // namespace

std::string ProgramFilePath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink cuts a long path without an error and adds no terminator, so a full buffer may mean
    // a cut path: 255 bytes are accepted, 256 are read again with room for 512.
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<VersionData> ReadProgramVersionData() {
  if (gVersionDataHidden.load()) return std::nullopt;
  VersionData data;
  data.fileVersion = {static_cast<std::uint16_t>(gen::kFileVersionMajor),
                      static_cast<std::uint16_t>(gen::kFileVersionMinor),
                      static_cast<std::uint16_t>(gen::kFileVersionRelease),
                      static_cast<std::uint16_t>(gen::kFileVersionBuild)};
  data.stringTables.push_back({kLangUsEnglish, kCodePageLatin1, gen::kFileDescription});
  return data;
}

// This is a flag, not a count, so these objects must not overlap: the first to end shows the data
// again.
ScopedNoVersionData::ScopedNoVersionData() { gVersionDataHidden.store(true); }
ScopedNoVersionData::~ScopedNoVersionData() { gVersionDataHidden.store(false); }

}  // namespace tarnex::platform
