#include <windows.h>

#include "platform/dynlib.h"

namespace tarnex::platform {

LibraryHandle OpenLibrary(const std::string& fileName) {
  return reinterpret_cast<LibraryHandle>(LoadLibraryA(fileName.c_str()));
}

void* FindExport(LibraryHandle library, const std::string& name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name.c_str()));
}

// The loader reports only through the thread's last error.
std::optional<std::string> TakeLoaderErrorText() { return std::nullopt; }

}  // namespace tarnex::platform
