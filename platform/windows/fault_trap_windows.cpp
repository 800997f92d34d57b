// A vectored exception handler, installed once, looks at every structured
// exception of the process; it acts only on a thread that is inside
// RunTrapped. There it writes the message into the trap, and lets the thread
// resume, by the system's own return from the exception, in a landing
// function on the trap's side of the stack, which jumps back into
// RunTrapped. The body's frames are abandoned, not unwound: no destructor
// and no handler of theirs runs. On i686 the chain of frame-based handlers
// that the body's frames may have registered is cut back to what it was
// when RunTrapped began.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/fault_trap.h"
#include "platform/library_exception.h"

namespace tarnex::platform {
namespace {

// Exceptions that are notices rather than faults, passed on untouched:
// OutputDebugString's, a thread's name for the debugger, and those the GCC
// unwinder raises to carry C++ exceptions on x86-64.
constexpr DWORD kDebugPrint = 0x40010006;
constexpr DWORD kDebugPrintWide = 0x4001000A;
constexpr DWORD kThreadName = 0x406D1388;
constexpr DWORD kGccThrow = 0x20474343;
constexpr DWORD kGccUnwind = 0x21474343;

// Room below the trap's frame for the landing function.
constexpr std::uintptr_t kLandingMargin = 1024;

struct Trap {
  void* resume[5];  // for __builtin_setjmp
  Trap* outer;
  std::uintptr_t landingStack;
  void* handlerChain;  // i686: the frame-based handler chain at the start
  char message[512];
};

// The innermost trap of the thread; trivially destructible, so that a
// thread's end has nothing to run.
thread_local Trap* tTrap = nullptr;

[[noreturn, gnu::noinline]] void LandAfterFault() { __builtin_longjmp(tTrap->resume, 1); }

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

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
  Trap* trap = tTrap;
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (trap == nullptr || code == kDebugPrint || code == kDebugPrintWide || code == kThreadName ||
      code == kGccThrow || code == kGccUnwind) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  Describe(*info->ExceptionRecord, trap->message, sizeof trap->message);
  // A call's entry: the return address pushed, the stack 16-byte aligned
  // before it.
  const std::uintptr_t stack =
      ((trap->landingStack - kLandingMargin) & ~std::uintptr_t{15}) - sizeof(void*);
  CONTEXT& context = *info->ContextRecord;
#if defined(__i386__)
  context.Esp = static_cast<DWORD>(stack);
  context.Eip = reinterpret_cast<DWORD>(&LandAfterFault);
#else
  context.Rsp = stack;
  context.Rip = reinterpret_cast<DWORD64>(&LandAfterFault);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

void InstallHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] { AddVectoredExceptionHandler(1, OnException); });
}

// i686: the head of the chain is the first word of the thread's
// information block, at fs:0.
void* HandlerChain() {
  void* chain = nullptr;
#if defined(__i386__)
  asm volatile("movl %%fs:0, %0" : "=r"(chain));
#endif
  return chain;
}

void RestoreHandlerChain([[maybe_unused]] void* chain) {
#if defined(__i386__)
  asm volatile("movl %0, %%fs:0" : : "r"(chain) : "memory");
#endif
}

// Its own frame, so that the body's frames lie below the landing stack.
[[gnu::noinline]] void CallBody(Trap& trap, void (*body)(void*), void* context) {
  volatile char marker = 0;
  trap.landingStack = reinterpret_cast<std::uintptr_t>(&marker);
  body(context);
}

}  // namespace

bool RunTrapped(void (*body)(void* context), void* context, std::string& faultMessage) {
  InstallHandlerOnce();
  Trap trap{};
  trap.outer = tTrap;
  trap.handlerChain = HandlerChain();
  tTrap = &trap;
  // Also when a C++ exception leaves the body, which passes on unchanged.
  struct Leave {
    Trap* outer;
    ~Leave() { tTrap = outer; }
  } leave{trap.outer};
  if (__builtin_setjmp(trap.resume) != 0) {
    // Back from the landing function: the locals of this frame are as they
    // were, tTrap still names this trap.
    const Trap& faulted = *tTrap;
    RestoreHandlerChain(faulted.handlerChain);
    faultMessage = faulted.message;
    return false;
  }
  CallBody(trap, body, context);
  return true;
}

}  // namespace tarnex::platform
