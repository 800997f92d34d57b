#include <windows.h>

#include "platform/module_info.h"
#include "platform/windows/module_path_windows.h"

namespace tarnex::platform {

// A module is mapped as one allocation: the allocation base of the committed
// region that holds the address is the module's handle.
bool FindCodeRegion(std::uintptr_t address, ModuleRegion& out) {
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) == 0 ||
      region.State != MEM_COMMIT || region.AllocationBase == nullptr) {
    return false;
  }
  out.base = reinterpret_cast<std::uintptr_t>(region.AllocationBase);
  out.path = windows::ModulePath(static_cast<HMODULE>(region.AllocationBase));
  return true;
}

bool FindModuleRegion(std::uintptr_t address, ModuleRegion& out) {
  ModuleRegion region;
  if (!FindCodeRegion(address, region) || region.path.empty()) return false;
  out = std::move(region);
  return true;
}

}  // namespace tarnex::platform
