/*
 * Asks the system for a module's path, doubling the buffer until the answer fits.
 */
#include "platform/windows/module_path_windows.h"

#include <vector>

namespace tarnex::platform::windows {

std::string ModulePath(HMODULE module) {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = GetModuleFileNameA(module, buffer.data(), size);
    if (n == 0) return {};
    // A cut path fills the buffer exactly.
    if (n < size) return std::string(buffer.data(), n);
    // Sizes run 260, 520 and so on up to 33280; a path still cut at that size gives an empty
    // string.
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tarnex::platform::windows
