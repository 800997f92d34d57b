/*
 * Demangles a type's name through the C++ ABI.
 */
#include "platform/type_name.h"

#include <cxxabi.h>

#include <cstdlib>

namespace tarnex::platform {

std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (readable == nullptr) return type.name();
  std::string name(readable);
  // The demangler's buffer comes from malloc and belongs to the caller.
  std::free(readable);
  return name;
}

}  // namespace tarnex::platform
