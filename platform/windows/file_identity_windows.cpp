#include <windows.h>

#include "platform/file_identity.h"

namespace tarnex::platform {
namespace {

// 100-ns ticks from 1601 to 1970.
constexpr std::int64_t kTicksTo1970 = 116444736000000000;

std::int64_t NanosecondsSince1970(std::int64_t ticksSince1601) {
  return (ticksSince1601 - kTicksTo1970) * 100;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  // Opened without any access right: only the file's entry is read, and a
  // writer holding it unshared does not stand in the way.
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  const bool ok = GetFileInformationByHandle(h, &info) &&
                  GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  FileIdentity id;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                      info.nFileSizeLow);
  id.modifiedNs = NanosecondsSince1970(basic.LastWriteTime.QuadPart);
  id.changedNs = NanosecondsSince1970(basic.ChangeTime.QuadPart);
  return id;
}

}  // namespace tarnex::platform
