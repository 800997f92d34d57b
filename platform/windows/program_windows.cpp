/*
 * Finds the running program's path and reads the version resource of that file. The resource is
 * loaded into one local block and the queries give pointers into it, so numbers and texts are
 * copied into the result before the block goes. A process-wide flag, set while a test object
 * lives, makes the reader report no data.
 */
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/program.h"
#include "platform/program_test_helper.h"
#include "platform/windows/module_path_windows.h"

namespace tarnex::platform {
namespace {

std::atomic<bool> gVersionDataHidden{false};

// The FileDescription of the string table for the language and code page, or
// empty; without the zero that VerQueryValueA counts.
std::string FileDescriptionOf(const void* block, std::uint16_t langId, std::uint16_t codePage) {
  char key[64];
  // Four hex digits each, zero-padded: language 0x0409 with code page 1252 (0x04e4) gives
  // 040904e4.
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileDescription", langId, codePage);
  char* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block, key, reinterpret_cast<void**>(&text), &length) || text == nullptr) {
    return {};
  }
  std::string description(text, length);
  description.erase(description.find('\0') == std::string::npos ? description.size()
                                                                : description.find('\0'));
  return description;
}

}  // namespace

std::string ProgramFilePath() { return windows::ModulePath(nullptr); }

std::optional<VersionData> ReadProgramVersionData() {
  if (gVersionDataHidden.load()) return std::nullopt;
  const std::string path = ProgramFilePath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<char> block(size, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return std::nullopt;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The fixed part is required, while a missing translation table only leaves stringTables empty.
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  VersionData data;
  // Each 32-bit half packs two numbers, high word first: 0x00010002 and 0x00030004 give 1, 2, 3,
  // 4.
  data.fileVersion = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                      HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};

  // The translation table names each string table: language, code page.
  WORD* translations = nullptr;
  if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translations), &length) &&
      translations != nullptr) {
    // The length is in bytes: 8 bytes are 4 words, so i takes 0 and 2. A trailing word without a
    // partner is skipped.
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
      const std::uint16_t langId = translations[i];
      const std::uint16_t codePage = translations[i + 1];
      data.stringTables.push_back(
          {langId, codePage, FileDescriptionOf(block.data(), langId, codePage)});
    }
  }
  return data;
}

// The flag keeps no count, so these objects must not overlap: the first one destroyed ends the
// hiding for all.
ScopedNoVersionData::ScopedNoVersionData() { gVersionDataHidden.store(true); }
ScopedNoVersionData::~ScopedNoVersionData() { gVersionDataHidden.store(false); }

}  // namespace tarnex::platform
