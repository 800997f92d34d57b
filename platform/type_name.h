// Readable names of C++ types, for reports that name an exception's class.
// Safe from any thread.
#pragma once

#include <string>
#include <typeinfo>

namespace tarnex::platform {

// The type's name as it is written in source, with its namespaces (for
// example "tarnex::EIntOverflow"); the compiler's own name when it cannot be
// made readable.
std::string TypeName(const std::type_info& type);

}  // namespace tarnex::platform
