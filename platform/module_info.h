// Where a code address lies: the module (program file or shared library)
// that holds it, the address the module is loaded at and the module's full
// path. For exception reports. Safe from any thread; keeps no state.
#pragma once

#include <cstdint>
#include <string>

namespace tarnex::platform {

struct ModuleRegion {
  std::uintptr_t base = 0;  // the module's load address: its first mapped byte
  std::string path;         // the module file's full path
};

// Finds the module that holds `address` and returns true with its region.
// Returns false, leaving `out` unchanged, when no loaded module holds it.
bool FindModuleRegion(std::uintptr_t address, ModuleRegion& out);

// Finds the memory region that holds `address` and returns true with its
// start (on Windows the allocation base of a committed region) and the path
// of the module loaded there, empty when the region holds none. Returns
// false, leaving `out` unchanged, when the address lies in no region; where
// only modules can be told (POSIX), an address outside every module does.
bool FindCodeRegion(std::uintptr_t address, ModuleRegion& out);

}  // namespace tarnex::platform
