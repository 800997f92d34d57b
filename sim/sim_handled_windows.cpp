// The structured exceptions of a Delphi library and of a C++ library of
// Microsoft's compiler, raised with their codes and first parameters, and
// this library's own __except and __finally frames around them.
#include <windows.h>

#include "platform/library_exception.h"
#include "platform/windows/seh_frame_windows.h"
#include "sim/sim_handled.h"

namespace tarnex::sim {
namespace {

constexpr DWORD kDelphiException = 0x0EEDFADE;
constexpr DWORD kMsvcException = 0xE06D7363;
constexpr ULONG_PTR kMsvcMagic = 0x19930520;  // the first parameter of such an exception

void Raise(void* code) {
  const DWORD raised = *static_cast<const DWORD*>(code);
  // Microsoft's C++ puts its magic number first, then the object and its
  // type's description; Delphi the raising address and the object. The
  // simulator's exceptions carry no object.
  const ULONG_PTR parameters[] = {raised == kMsvcException ? kMsvcMagic : 0, 0, 0};
  RaiseException(raised, EXCEPTION_NONCONTINUABLE, 3, parameters);
}

bool IsRaised(const EXCEPTION_RECORD& record, void* code) {
  return record.ExceptionCode == *static_cast<const DWORD*>(code);
}

void RaiseWithMessage(void* message) {
  platform::RaiseLibraryException(*static_cast<const std::string*>(message));
}

}  // namespace

void RaiseAndCatch(HandledKind kind) {
  DWORD code = kind == HandledKind::Delphi ? kDelphiException : kMsvcException;
  (void)platform::windows::TryExcept(Raise, &code, IsRaised, &code);
}

void RaiseThroughCleanup(const std::string& message, void (*cleanup)(void*), void* data) {
  platform::windows::TryFinally(RaiseWithMessage, const_cast<std::string*>(&message), cleanup,
                                data);
  // The body raises an exception that cannot be continued.
  __builtin_unreachable();
}

}  // namespace tarnex::sim
