#include <windows.h>

#include "platform/library_exception.h"

namespace tarnex::platform {

// Not continuable: a handler that tried to resume would return into a
// library that has given up.
void RaiseLibraryException(const std::string& message) {
  const ULONG_PTR text = reinterpret_cast<ULONG_PTR>(message.c_str());
  RaiseException(kLibraryExceptionCode, EXCEPTION_NONCONTINUABLE, 1, &text);
  // RaiseException of a non-continuable exception does not return.
  __builtin_unreachable();
}

void RaiseLibraryExceptionWithoutMessage(std::int32_t) {
  RaiseException(kLibraryExceptionWithoutTextCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  __builtin_unreachable();
}

}  // namespace tarnex::platform
