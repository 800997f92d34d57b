// One fiber-local slot for all the texts of this copy of the code, whatever
// the number of ThreadText objects: a library loaded many times over takes
// one slot per copy from the process's limited supply.
#include <windows.h>

#include <atomic>
#include <map>
#include <system_error>

#include "platform/thread_text.h"

namespace tarnex::platform {
namespace {

using Texts = std::map<std::uintptr_t, std::string>;

// Called by the system at each thread's end for the thread's own texts.
void WINAPI FreeTexts(void* texts) { delete static_cast<Texts*>(texts); }

DWORD TextsSlot() {
  static const DWORD slot = [] {
    const DWORD made = FlsAlloc(FreeTexts);
    if (made == FLS_OUT_OF_INDEXES) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "FlsAlloc");
    }
    return made;
  }();
  return slot;
}

std::uintptr_t NextKey() {
  static std::atomic<std::uintptr_t> next{0};
  return next++;
}

}  // namespace

ThreadText::ThreadText() : slot_(NextKey()) { TextsSlot(); }

std::string& ThreadText::Get() {
  const DWORD slot = TextsSlot();
  auto* texts = static_cast<Texts*>(FlsGetValue(slot));
  if (texts == nullptr) {
    texts = new Texts;
    FlsSetValue(slot, texts);
  }
  return (*texts)[slot_];
}

}  // namespace tarnex::platform
