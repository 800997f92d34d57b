#include "platform/windows/memory_read_windows.h"

#include <windows.h>

namespace tarnex::platform::windows {

// The system copies the bytes itself and fails for memory that is not
// readable, so a bad address never raises an exception in this process.
bool ReadWithoutFault(std::uintptr_t at, void* out, std::size_t size) {
  SIZE_T read = 0;
  const DWORD saved = GetLastError();
  const bool ok =
      ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(at), out, size, &read) &&
      read == size;
  SetLastError(saved);
  return ok;
}

}  // namespace tarnex::platform::windows
