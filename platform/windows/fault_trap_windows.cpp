// The trap is a frame-based handler at the call's boundary
// (seh_frame_windows.h): the system's dispatch reaches it only with what the
// library's own handlers left unhandled, so a library that raises and
// handles its exceptions inside (a Delphi or C++ library does) runs as it
// would untrapped. It describes the exception while the raiser's frames are
// still in place, then has the system unwind them, so that the library's
// own termination handlers run, and RunTrapped returns false.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/fault_trap.h"
#include "platform/library_exception.h"
#include "platform/windows/seh_frame_windows.h"

namespace tarnex::platform {
namespace {

// The codes under which the GCC unwinder carries C++ exceptions on x86-64.
constexpr DWORD kGccThrow = 0x20474343;
constexpr DWORD kGccUnwind = 0x21474343;

constexpr std::size_t kMessageSize = 512;

void AppendText(char* out, std::size_t size, const char* text) {
  const std::size_t used = std::strlen(out);
  if (used + 1 < size) std::snprintf(out + used, size - used, "%s", text);
}

// The file name of the module that holds the address, or empty.
void ModuleNameOf(const void* address, char* out, std::size_t size) {
  out[0] = '\0';
  MEMORY_BASIC_INFORMATION region{};
  char path[MAX_PATH];
  if (VirtualQuery(address, &region, sizeof region) == 0 || region.State != MEM_COMMIT ||
      GetModuleFileNameA(static_cast<HMODULE>(region.AllocationBase), path, MAX_PATH) == 0) {
    return;
  }
  path[MAX_PATH - 1] = '\0';
  const char* name = std::strrchr(path, '\\');
  std::snprintf(out, size, "%s", name != nullptr ? name + 1 : path);
}

// Up to size - 1 bytes of a zero-ended text at the address, read without a
// fault; empty when nothing can be read there.
void TextAt(ULONG_PTR address, char* out, std::size_t size) {
  out[0] = '\0';
  std::size_t done = 0;
  while (done + 1 < size) {
    SIZE_T read = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address + done),
                           out + done, 1, &read) ||
        read != 1 || out[done] == '\0') {
      break;
    }
    ++done;
  }
  out[done] = '\0';
}

constexpr int kAddressDigits = static_cast<int>(2 * sizeof(void*));

// The processor's own faults other than an access violation, by name.
const char* ProcessorFaultName(DWORD code) {
  switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "Division by zero";
    case EXCEPTION_INT_OVERFLOW:
      return "Integer overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "Illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION:
      return "Privileged instruction";
    case EXCEPTION_STACK_OVERFLOW:
      return "Stack overflow";
    case EXCEPTION_IN_PAGE_ERROR:
      return "In-page error";
    default:
      return nullptr;
  }
}

void AppendModule(const void* address, char* out, std::size_t size) {
  char module[MAX_PATH];
  ModuleNameOf(address, module, sizeof module);
  if (module[0] == '\0') return;
  AppendText(out, size, " in module '");
  AppendText(out, size, module);
  AppendText(out, size, "'");
}

void Describe(const EXCEPTION_RECORD& record, char* out, std::size_t size) {
  const auto address =
      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress));
  if (const char* name = ProcessorFaultName(record.ExceptionCode); name != nullptr) {
    std::snprintf(out, size, "%s (0x%08lX) at address 0x%0*llX", name,
                  static_cast<unsigned long>(record.ExceptionCode), kAddressDigits, address);
    AppendModule(record.ExceptionAddress, out, size);
    return;
  }
  // A library's own exception with a message: the message is the raiser's
  // text, as the library meant it.
  if (record.ExceptionCode == kLibraryExceptionCode && record.NumberParameters >= 1) {
    TextAt(record.ExceptionInformation[0], out, size);
    if (out[0] != '\0') return;
  }
  if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION) {
    std::snprintf(out, size, "External exception 0x%08lX",
                  static_cast<unsigned long>(record.ExceptionCode));
    return;
  }
  std::snprintf(out, size, "Access violation at address 0x%0*llX", kAddressDigits, address);
  AppendModule(record.ExceptionAddress, out, size);
  if (record.NumberParameters >= 2) {
    const ULONG_PTR kind = record.ExceptionInformation[0];
    char access[96];
    std::snprintf(access, sizeof access, ". %s of address 0x%0*llX",
                  kind == 1 ? "Write" : (kind == 8 ? "Execution" : "Read"), kAddressDigits,
                  static_cast<unsigned long long>(record.ExceptionInformation[1]));
    AppendText(out, size, access);
  }
}

// Takes every exception that reaches the call's frame, except GCC's C++
// exceptions on x86-64, which travel as structured exceptions and pass on
// to their catch.
bool TakeFault(const EXCEPTION_RECORD& record, void* message) {
  if (record.ExceptionCode == kGccThrow || record.ExceptionCode == kGccUnwind) return false;
  Describe(record, static_cast<char*>(message), kMessageSize);
  return true;
}

}  // namespace

bool RunTrapped(void (*body)(void* context), void* context, std::string& faultMessage) {
  char message[kMessageSize] = "";
  if (windows::TryExcept(body, context, &TakeFault, message)) return true;
  faultMessage = message;
  return false;
}

}  // namespace tarnex::platform
