#include <windows.h>

#include <thread>

#include "platform/file.h"

namespace tarnex::platform {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Without FILE_WRITE_DATA, the system puts every write at the end of the
// file, in one piece, whatever other handles write meanwhile.
constexpr DWORD kAccess = GENERIC_READ | FILE_APPEND_DATA;

// An existing file is opened with `openSharing`, a missing one created with
// `createSharing`.
DWORD OpenOrCreate(const std::string& path, DWORD openSharing, DWORD createSharing, bool& created,
                   HANDLE& out) {
  for (;;) {
    created = false;
    out = CreateFileA(path.c_str(), kAccess, openSharing, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return error;
    created = true;
    out = CreateFileA(path.c_str(), kAccess, createSharing, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) return 0;
    // Another program created it in between: open that one.
    if (GetLastError() != ERROR_FILE_EXISTS) return GetLastError();
  }
}

}  // namespace

// An existing file is shared for reading and writing with other programs;
// one this call creates is shared with nobody until it is closed.
std::uint32_t AppendFile::Open(const std::string& path, bool& created) {
  Close();
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const DWORD error = OpenOrCreate(path, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, created, h)) {
    return error;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return 0;
}

std::uint32_t AppendFile::OpenExclusive(const std::string& path, bool& created,
                                        std::chrono::milliseconds patience) {
  Close();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    HANDLE h = INVALID_HANDLE_VALUE;
    const DWORD error = OpenOrCreate(path, FILE_SHARE_DELETE, FILE_SHARE_DELETE, created, h);
    if (error == 0) {
      handle_ = reinterpret_cast<std::intptr_t>(h);
      return 0;
    }
    if (error != ERROR_SHARING_VIOLATION || std::chrono::steady_clock::now() >= deadline) {
      return error;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::int64_t AppendFile::Size() const {
  LARGE_INTEGER size{};
  if (handle_ == -1 || !GetFileSizeEx(AsHandle(handle_), &size)) return -1;
  return size.QuadPart;
}

std::int32_t AppendFile::Write(const void* data, std::int32_t count) {
  if (handle_ == -1 || count <= 0) return 0;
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
