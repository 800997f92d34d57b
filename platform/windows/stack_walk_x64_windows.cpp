// The 64-bit walk. GCC places the frame pointer anywhere in the frame it
// sets up, so it cannot lead to the caller; every function has unwind data
// instead, from which the system's unwinder finds the caller's frame. A
// frame record here is the pair of words just below a function's frame
// base (the stack pointer before the call that entered it): the frame
// pointer the function pushed first, then its return address. The caller's
// record lies below the caller's own frame base, which unwinding the caller
// once yields.
#if defined(__x86_64__)
#include <windows.h>

#include "platform/stack_walk.h"
#include "platform/windows/memory_read_windows.h"

namespace tarnex::platform {
namespace {

constexpr std::uintptr_t kWord = sizeof(std::uintptr_t);
constexpr std::uintptr_t kRecordSize = 2 * kWord;

// The part of the calling thread's stack from this walk's own frame up to
// the stack's base: all of it is committed and readable.
struct StackSpan {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;

  // True when the `size` bytes at `at` lie inside.
  bool Holds(std::uintptr_t at, std::uintptr_t size) const {
    return at >= low && at <= high && size <= high - at;
  }
};

[[gnu::noinline]] StackSpan StackAboveHere() {
  // The committed region that holds this frame ends at the stack's base
  // (GetCurrentThreadStackLimits would need Windows 8). Below the stack
  // pointer the reserved part need not be committed yet.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(reinterpret_cast<const void*>(here), &region, sizeof region) == 0) return {};
  return {here, reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize};
}

// What a function's unwind data says of its frame: the bytes its prologue
// pushes and allocates, and whether it sets a frame register, at which
// offset above the allocation. The unwinder reads nothing of the stack but
// that frame and the return address above it.
struct FrameShape {
  std::uintptr_t size = 0;
  bool framed = false;
  std::uintptr_t frameOffset = 0;
};

// The operations of unwind codes of the first version, which GCC and most
// other compilers write; the flag of unwind data that goes on in another
// function entry; the mark of an entry that stands for another.
enum UnwindOp : unsigned {
  kPushNonvolatile = 0,
  kAllocLarge = 1,
  kAllocSmall = 2,
  kSetFrameRegister = 3,
  kSaveNonvolatile = 4,
  kSaveNonvolatileFar = 5,
  kSaveXmm128 = 8,
  kSaveXmm128Far = 9,
};
constexpr unsigned kChainedInfo = 0x4;
constexpr DWORD kIndirectEntry = 0x1;
// Chains in real code are one or two long; a longer one is no code's.
constexpr int kMaxChain = 8;

// Adds the frame of one entry's unwind codes to `shape`; the next entry of a
// chain goes into `chained`, else null. False for codes this walk does not
// know (a machine frame above all, whose extent is the system's business,
// or a later version's epilogue codes).
bool AddUnwindCodes(DWORD64 imageBase, const RUNTIME_FUNCTION& entry, FrameShape& shape,
                    const RUNTIME_FUNCTION*& chained) {
  // An entry that only names another entry: the system's business too.
  if ((entry.UnwindData & kIndirectEntry) != 0) return false;
  const auto* info = reinterpret_cast<const std::uint8_t*>(imageBase + entry.UnwindData);
  const unsigned version = info[0] & 0x7;
  const unsigned flags = info[0] >> 3;
  const unsigned count = info[2];
  if (version != 1) return false;
  if ((info[3] & 0xF) != 0 && !shape.framed) {
    shape.framed = true;
    shape.frameOffset = std::uintptr_t{16} * (info[3] >> 4);
  }
  const auto* slots = reinterpret_cast<const std::uint16_t*>(info + 4);
  for (unsigned k = 0; k < count;) {
    const unsigned op = (slots[k] >> 8) & 0xF;
    const unsigned opInfo = slots[k] >> 12;
    switch (op) {
      case kPushNonvolatile:
        shape.size += kWord;
        k += 1;
        break;
      case kAllocSmall:
        shape.size += 8 * opInfo + 8;
        k += 1;
        break;
      case kAllocLarge:
        if (opInfo == 0) {
          if (k + 1 >= count) return false;
          shape.size += 8 * std::uintptr_t{slots[k + 1]};
          k += 2;
        } else {
          if (k + 2 >= count) return false;
          shape.size += slots[k + 1] | (std::uintptr_t{slots[k + 2]} << 16);
          k += 3;
        }
        break;
      case kSetFrameRegister:
        k += 1;
        break;
      case kSaveNonvolatile:
      case kSaveXmm128:
        k += 2;
        break;
      case kSaveNonvolatileFar:
      case kSaveXmm128Far:
        k += 3;
        break;
      default:
        return false;
    }
  }
  chained = nullptr;
  if ((flags & kChainedInfo) != 0) {
    chained = reinterpret_cast<const RUNTIME_FUNCTION*>(slots + ((count + 1) & ~1u));
  }
  return true;
}

bool ReadFrameShape(DWORD64 imageBase, const RUNTIME_FUNCTION* entry, FrameShape& shape) {
  for (int k = 0; entry != nullptr; ++k) {
    if (k == kMaxChain || !AddUnwindCodes(imageBase, *entry, shape, entry)) return false;
  }
  return true;
}

// The context becomes that of the caller of the function it is in, as the
// system's unwinder restores it. False for code without unwind data (no
// function of ours) or with unwind data that `fits` refuses.
template <typename Fits>
bool UnwindToCaller(CONTEXT& context, Fits fits) {
  DWORD64 imageBase = 0;
  PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
  if (entry == nullptr || !fits(imageBase, entry)) return false;
  void* handlerData = nullptr;
  DWORD64 establisherFrame = 0;
  RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, entry, &context, &handlerData,
                   &establisherFrame, nullptr);
  return true;
}

// The frame record of the caller of the function whose record is at `at`,
// which holds `words`. The unwinder runs only where everything it may read
// lies inside the thread's committed stack; elsewhere (a leaf, code without
// unwind data, a word that is no return address) the saved frame pointer is
// the best guess there is, and the walk's own checks end a chain that goes
// astray.
std::uintptr_t CallerRecord(std::uintptr_t at, const std::uintptr_t (&words)[2]) {
  const StackSpan stack = StackAboveHere();
  if (!stack.Holds(at, kRecordSize)) return words[0];
  CONTEXT context{};
  context.Rip = words[1];
  context.Rsp = at + kRecordSize;
  context.Rbp = words[0];
  const auto fits = [&](DWORD64 imageBase, const RUNTIME_FUNCTION* entry) {
    // A return address lies past the call in its function: a function's
    // first byte is the start of a call, never a return from one.
    if (context.Rip == imageBase + entry->BeginAddress) return false;
    FrameShape shape;
    if (!ReadFrameShape(imageBase, entry, shape)) return false;
    const std::uintptr_t extent = shape.size + kWord;
    return stack.Holds(context.Rsp, extent) &&
           (!shape.framed || (context.Rbp >= shape.frameOffset &&
                              stack.Holds(context.Rbp - shape.frameOffset, extent)));
  };
  if (!UnwindToCaller(context, fits)) return words[0];
  return context.Rsp - kRecordSize;
}

}  // namespace

// Not inlined: the unwinding starts in its own frame, which it leaves first.
[[gnu::noinline]] std::uintptr_t CurrentFrameRecord() {
  CONTEXT context{};
  RtlCaptureContext(&context);
  // The live stack of this thread, unwound from a captured context: every
  // frame on the way is whole.
  const auto whole = [](DWORD64, const RUNTIME_FUNCTION*) { return true; };
  if (!UnwindToCaller(context, whole) || !UnwindToCaller(context, whole)) return 0;
  return context.Rsp - kRecordSize;
}

bool ReadFrameRecord(std::uintptr_t at, FrameRecord& out) {
  std::uintptr_t words[2];
  if (!windows::ReadWithoutFault(at, words, sizeof words)) return false;
  out = {CallerRecord(at, words), words[1]};
  return true;
}

}  // namespace tarnex::platform
#endif
