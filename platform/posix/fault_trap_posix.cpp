// One handler per fault signal, installed once with SA_ONSTACK. Each trapped
// call leaves a jump point on its own stack and links it into a per-thread
// chain; the handler only saves what it saw into that point (plain values)
// and jumps there. The message is made after the jump, since naming the
// module takes the loader's lock and allocates, neither of which a signal
// handler may do. A fault on a thread outside a trapped call, or a signal
// sent by kill() or raise(), goes to the handler that was there before ours.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "platform/fault_trap.h"
#include "platform/module_info.h"

namespace tarnex::platform {
namespace {

constexpr int kTrappedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kSignalCount = std::size(kTrappedSignals);

enum class Access { Unknown, Read, Write, Execute };

// The jump point of one trapped call, on that call's stack; the fault's
// details are written by the handler.
struct TrapPoint {
  sigjmp_buf jump;
  TrapPoint* outer;  // the enclosing trapped call of this thread, or null
  int signal;
  int code;                      // si_code
  std::uintptr_t codeAddress;    // the faulting instruction; 0 when unknown
  std::uintptr_t accessAddress;  // si_addr: the address a memory fault touched
  Access access;
};

// Plain pointer, no constructor: read and written by the handler.
constinit thread_local TrapPoint* tInnermost = nullptr;

// The dispositions found when ours were installed, by index in
// kTrappedSignals; written before our handler can run, read-only after.
struct sigaction gPrevious[kSignalCount];

std::size_t IndexOf(int signal) {
  return static_cast<std::size_t>(
      std::find(std::begin(kTrappedSignals), std::end(kTrappedSignals), signal) -
      std::begin(kTrappedSignals));
}

std::uintptr_t CodeAddressOf([[maybe_unused]] const siginfo_t* info, const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  // SIGILL and SIGFPE report the instruction in si_addr.
  return info->si_signo == SIGILL || info->si_signo == SIGFPE
             ? reinterpret_cast<std::uintptr_t>(info->si_addr)
             : 0;
#endif
}

Access AccessOf(const siginfo_t* info, const void* context) {
  if (info->si_signo != SIGSEGV || (info->si_code != SEGV_MAPERR && info->si_code != SEGV_ACCERR))
    return Access::Unknown;
#if defined(__x86_64__)
  // The page-fault error code: bit 1 set for a write, bit 4 for a fetch.
  const auto error = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR];
  if (error & 0x10) return Access::Execute;
  return (error & 0x2) ? Access::Write : Access::Read;
#else
  (void)context;
  return Access::Unknown;
#endif
}

// What the process would have done without us: the previous handler runs as
// if it had been called for this signal; a default or ignoring disposition
// is put back, so that the faulting instruction, run again on return, meets
// it (a core dump or the sanitizer's report), and a sent signal is sent
// again to meet it.
void PassOn(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const std::size_t index = IndexOf(signal);
  if (index < kSignalCount) {
    const struct sigaction& previous = gPrevious[index];
    if (previous.sa_flags & SA_SIGINFO) {
      if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
    } else {
      sigaction(signal, &previous, nullptr);
      if (info->si_code <= 0 && previous.sa_handler == SIG_DFL) raise(signal);
    }
  }
  errno = savedErrno;
}

void OnFault(int signal, siginfo_t* info, void* context) {
  TrapPoint* point = tInnermost;
  // si_code above 0: raised by the processor, not sent by a process.
  if (point == nullptr || info->si_code <= 0) {
    PassOn(signal, info, context);
    return;
  }
  point->signal = signal;
  point->code = info->si_code;
  point->codeAddress = CodeAddressOf(info, context);
  point->accessAddress = reinterpret_cast<std::uintptr_t>(info->si_addr);
  point->access = AccessOf(info, context);
  tInnermost = point->outer;
  siglongjmp(point->jump, 1);
}

bool InstallHandlers() {
  for (std::size_t k = 0; k < kSignalCount; ++k) {
    sigaction(kTrappedSignals[k], nullptr, &gPrevious[k]);
    struct sigaction ours {};
    ours.sa_sigaction = OnFault;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    sigaction(kTrappedSignals[k], &ours, nullptr);
  }
  return true;
}

void InstallHandlersOnce() { [[maybe_unused]] static const bool installed = InstallHandlers(); }

// The alternate stack of one thread, so that the handler runs even when the
// fault is a stack overflow. Made by the thread's first trapped call and kept
// for the thread's life, since threads are reused. A thread that already has
// one (a sanitizer's, the host's) keeps it, and its owner frees it.
class SignalStack {
 public:
  SignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = std::max<std::size_t>(kMinimumSize, SIGSTKSZ);
    void* memory = mmap(nullptr, page + size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    // The lowest page stays a guard: an overflow of the handler faults there
    // instead of writing over a neighbouring mapping.
    mprotect(memory, page, PROT_NONE);
    stack_t ours{};
    ours.ss_sp = static_cast<char*>(memory) + page;
    ours.ss_size = size;
    if (sigaltstack(&ours, nullptr) != 0) {
      munmap(memory, page + size);
      return;
    }
    FMemory = memory;
    FMappedSize = page + size;
    FStack = ours.ss_sp;
  }

  // At the thread's end: freed only while it is still the thread's stack
  // and not in use; one that was replaced may still be saved by someone.
  ~SignalStack() {
    if (FMemory == nullptr) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || current.ss_sp != FStack ||
        (current.ss_flags & SS_ONSTACK))
      return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    if (sigaltstack(&off, nullptr) == 0) munmap(FMemory, FMappedSize);
  }

  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  static constexpr std::size_t kMinimumSize = 64 * 1024;
  void* FMemory = nullptr;
  std::size_t FMappedSize = 0;
  void* FStack = nullptr;
};

void EnsureSignalStack() { [[maybe_unused]] thread_local SignalStack stack; }

std::string Hex(std::uintptr_t value) {
  char text[2 * sizeof value + 3];
  std::snprintf(text, sizeof text, "0x%.8" PRIXPTR, value);
  return text;
}

const char* KindOf(int signal, int code) {
  switch (signal) {
    case SIGSEGV:
      return "Segmentation fault (SIGSEGV)";
    case SIGBUS:
      return "Bus error (SIGBUS)";
    case SIGILL:
      return "Illegal instruction (SIGILL)";
    default:
      break;
  }
  switch (code) {
    case FPE_INTDIV:
      return "Integer division by zero (SIGFPE)";
    case FPE_INTOVF:
      return "Integer overflow (SIGFPE)";
    case FPE_FLTDIV:
      return "Floating-point division by zero (SIGFPE)";
    default:
      return "Arithmetic fault (SIGFPE)";
  }
}

std::string ModuleNameOf(std::uintptr_t address) {
  ModuleRegion region;
  if (address == 0 || !FindModuleRegion(address, region) || region.path.empty()) return {};
  const std::size_t slash = region.path.find_last_of('/');
  return slash == std::string::npos ? region.path : region.path.substr(slash + 1);
}

std::string Describe(const TrapPoint& point) {
  std::string text = KindOf(point.signal, point.code);
  if (point.codeAddress != 0) {
    text += " at address " + Hex(point.codeAddress);
    const std::string module = ModuleNameOf(point.codeAddress);
    if (!module.empty()) text += " in module '" + module + "'";
  }
  if (point.signal == SIGSEGV || point.signal == SIGBUS) {
    static constexpr const char* kAccessWords[] = {"Access", "Read", "Write", "Execution"};
    text += std::string(". ") + kAccessWords[static_cast<int>(point.access)] + " of address " +
            Hex(point.accessAddress);
  }
  return text;
}

}  // namespace

bool RunTrapped(void (*body)(void* context), void* context, std::string& faultMessage) {
  InstallHandlersOnce();
  EnsureSignalStack();
  TrapPoint point{};
  point.outer = tInnermost;
  // The mask is not saved, which would cost a system call on every gateway
  // call: the handler blocks only its own signal, so after a jump that one
  // is opened again for the next fault.
  if (sigsetjmp(point.jump, 0) != 0) {
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, point.signal);
    pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
    faultMessage = Describe(point);
    return false;
  }
  tInnermost = &point;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  try {
    body(context);
  } catch (...) {
    tInnermost = point.outer;
    throw;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tInnermost = point.outer;
  return true;
}

}  // namespace tarnex::platform
