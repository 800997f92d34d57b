#include <windows.h>

#include "platform/file.h"

namespace tarnex::platform {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// An existing file is shared for reading and writing with other programs;
// one this call creates is shared with nobody until it is closed.
std::uint32_t AppendFile::Open(const std::string& path, bool& created) {
  Close();
  for (;;) {
    created = false;
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return error;
      created = true;
      h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        // Another program created it in between: open that one.
        if (GetLastError() == ERROR_FILE_EXISTS) continue;
        return GetLastError();
      }
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return 0;
  }
}

std::int64_t AppendFile::Size() const {
  LARGE_INTEGER size{};
  if (handle_ == -1 || !GetFileSizeEx(AsHandle(handle_), &size)) return -1;
  return size.QuadPart;
}

std::int32_t AppendFile::Write(const void* data, std::int32_t count) {
  if (handle_ == -1 || count <= 0) return 0;
  // Other programs may write to a shared file: each write goes to its end
  // as it is now.
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(AsHandle(handle_), zero, nullptr, FILE_END)) return 0;
  const char* p = static_cast<const char*>(data);
  std::int32_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(AsHandle(handle_), p + done, static_cast<DWORD>(count - done), &n, nullptr) ||
        n == 0) {
      break;
    }
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

void AppendFile::Close() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

}  // namespace tarnex::platform
