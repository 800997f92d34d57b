// i686: the frame is an exception registration record, linked at the head
// of the thread's chain (fs:0) for the time of the call. Taking an
// exception unwinds the chain down to the record (RtlUnwind, which calls
// each record's handler in between and unlinks it) and then jumps back into
// the frame's function, as the __except of other compilers does.
//
// x86-64: the frame is that of a small assembly function whose unwind data
// names the handler; it keeps the frame's address where the handler finds
// it from the establisher frame. Taking an exception unwinds to that
// function (RtlUnwind, which runs the handlers in between, restores the
// registers they saved and resumes at a landing point in it), which then
// returns false.
#include "platform/windows/seh_frame_windows.h"

namespace tarnex::platform::windows {

struct SehFrame {
#if defined(__i386__)
  // First, so that the record's address, the establisher frame, is the
  // frame's.
  EXCEPTION_REGISTRATION_RECORD registration;
  void* resume[5];  // for __builtin_setjmp
#endif
  SehFilter filter = nullptr;
  void (*cleanup)(void*) = nullptr;
  void* data = nullptr;
};

}  // namespace tarnex::platform::windows

using tarnex::platform::windows::SehFrame;

extern "C" {

#if defined(__i386__)
// RtlUnwind(target, 0, record, 0) with the registers that it may not keep
// saved around it, as the unwinds of other compilers' run-time libraries
// do.
void tarnex_seh_unwind(void* target, EXCEPTION_RECORD* record);
asm(R"(
  .text
  .globl _tarnex_seh_unwind
_tarnex_seh_unwind:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  pushl %ebp
  pushl $0
  pushl 12(%ebp)
  pushl $0
  pushl 8(%ebp)
  call _RtlUnwind@16
  popl %ebp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
)");
#else
// Calls body(context) in a frame that the handler below guards, the
// SehFrame's address 32 bytes above the frame's stack pointer (above the
// callee's home area). Returns true, or false from the landing point.
bool tarnex_seh_call(void (*body)(void*), void* context, SehFrame* frame);
extern char tarnex_seh_landing[];
asm(R"(
  .text
  .p2align 4
  .globl tarnex_seh_call
  .def tarnex_seh_call; .scl 2; .type 32; .endef
  .seh_proc tarnex_seh_call
tarnex_seh_call:
  subq $40, %rsp
  .seh_stackalloc 40
  .seh_endprologue
  .seh_handler tarnex_seh_frame_handler, @except, @unwind
  movq %r8, 32(%rsp)
  movq %rcx, %rax
  movq %rdx, %rcx
  callq *%rax
  movl $1, %eax
  addq $40, %rsp
  ret
  .globl tarnex_seh_landing
tarnex_seh_landing:
  xorl %eax, %eax
  addq $40, %rsp
  ret
  .seh_endproc
)");
#endif

// The frame's handler, called by the system's exception dispatch and
// unwind.
EXCEPTION_DISPOSITION NTAPI tarnex_seh_frame_handler(EXCEPTION_RECORD* record, void* establisher,
                                                     CONTEXT*, void*) {
#if defined(__i386__)
  SehFrame& frame = *static_cast<SehFrame*>(establisher);
#else
  SehFrame& frame = **reinterpret_cast<SehFrame**>(static_cast<char*>(establisher) + 32);
#endif
  if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
    // The frame's own unwind, when it took the exception, is no cleanup.
    if (frame.cleanup != nullptr && (record->ExceptionFlags & EXCEPTION_TARGET_UNWIND) == 0) {
      frame.cleanup(frame.data);
    }
    return ExceptionContinueSearch;
  }
  if (frame.filter == nullptr || !frame.filter(*record, frame.data)) return ExceptionContinueSearch;
#if defined(__i386__)
  tarnex_seh_unwind(establisher, record);
  __builtin_longjmp(frame.resume, 1);
#else
  RtlUnwind(establisher, tarnex_seh_landing, record, nullptr);
  __builtin_unreachable();
#endif
}

}  // extern "C"

namespace tarnex::platform::windows {
namespace {

#if defined(__i386__)
// Links the frame at the head of the thread's chain while it lives. It also
// unlinks when a C++ exception leaves: GCC's exceptions on i686 unwind by
// their own tables, past the chain.
class LinkedFrame {
 public:
  explicit LinkedFrame(SehFrame& frame) : frame_(frame) {
    asm volatile("movl %%fs:0, %0" : "=r"(frame.registration.Next));
    frame.registration.Handler = &tarnex_seh_frame_handler;
    SetHead(&frame.registration);
  }
  ~LinkedFrame() { SetHead(frame_.registration.Next); }
  LinkedFrame(const LinkedFrame&) = delete;
  LinkedFrame& operator=(const LinkedFrame&) = delete;

 private:
  static void SetHead(EXCEPTION_REGISTRATION_RECORD* record) {
    asm volatile("movl %0, %%fs:0" : : "r"(record) : "memory");
  }
  SehFrame& frame_;
};

// The body's call in a frame of its own, whose record lies above the
// body's frames; true when body returns, false when the frame's handler
// jumped back here. After the jump fs:0 names the record again (RtlUnwind
// unlinked every record below it), so the unlinking is the same.
[[gnu::noinline]] bool CallInFrame(void (*body)(void*), void* context, SehFrame& frame) {
  const LinkedFrame linked(frame);
  if (__builtin_setjmp(frame.resume) != 0) return false;
  body(context);
  return true;
}
#else
bool CallInFrame(void (*body)(void*), void* context, SehFrame& frame) {
  return tarnex_seh_call(body, context, &frame);
}
#endif

}  // namespace

bool TryExcept(void (*body)(void*), void* context, SehFilter filter, void* data) {
  SehFrame frame;
  frame.filter = filter;
  frame.data = data;
  return CallInFrame(body, context, frame);
}

void TryFinally(void (*body)(void*), void* context, void (*cleanup)(void*), void* data) {
  SehFrame frame;
  frame.cleanup = cleanup;
  frame.data = data;
  if (CallInFrame(body, context, frame)) cleanup(data);
}

}  // namespace tarnex::platform::windows
