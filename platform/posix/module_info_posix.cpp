#include <dlfcn.h>
#include <link.h>

#include "platform/module_info.h"
#include "platform/program.h"

namespace tarnex::platform {

bool FindModuleRegion(std::uintptr_t address, ModuleRegion& out) {
  Dl_info info{};
  link_map* module = nullptr;
  if (dladdr1(reinterpret_cast<const void*>(address), &info, reinterpret_cast<void**>(&module),
              RTLD_DL_LINKMAP) == 0 ||
      info.dli_fbase == nullptr) {
    return false;
  }
  out.base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  // The loader names the program itself by its command-line name (or not at
  // all); its full path comes from the system.
  bool isProgram = module == nullptr || module->l_name == nullptr || module->l_name[0] == '\0';
  out.path = isProgram ? ProgramFilePath() : std::string(info.dli_fname ? info.dli_fname : "");
  return true;
}

// The loader tells only modules apart.
bool FindCodeRegion(std::uintptr_t address, ModuleRegion& out) {
  return FindModuleRegion(address, out);
}

}  // namespace tarnex::platform
