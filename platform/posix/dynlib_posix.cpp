#include <dlfcn.h>

#include "platform/dynlib.h"

namespace tarnex::platform {
namespace {

// Failures the loader itself never sees, reported like its own.
thread_local const char* tRefusal = nullptr;

}  // namespace

LibraryHandle OpenLibrary(const std::string& fileName) {
  // dlopen("") would give the main program, where the Windows loader fails.
  if (fileName.empty()) {
    tRefusal = "empty library file name";
    return nullptr;
  }
  tRefusal = nullptr;
  // Bind everything at load, as the Windows loader does.
  return static_cast<LibraryHandle>(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* FindExport(LibraryHandle library, const std::string& name) {
  // A null handle would mean RTLD_DEFAULT: the whole process's symbols.
  if (library == nullptr) {
    tRefusal = "invalid library handle";
    return nullptr;
  }
  tRefusal = nullptr;
  dlerror();
  return dlsym(library, name.c_str());
}

std::optional<std::string> TakeLoaderErrorText() {
  const char* text = tRefusal != nullptr ? tRefusal : dlerror();
  tRefusal = nullptr;
  return std::string(text != nullptr ? text : "");
}

}  // namespace tarnex::platform
