#include <windows.h>

#include <system_error>

#include "platform/thread_text.h"

namespace tarnex::platform {
namespace {

// Called by the system at each thread's end for the thread's own value.
void WINAPI FreeText(void* text) { delete static_cast<std::string*>(text); }

}  // namespace

ThreadText::ThreadText() {
  const DWORD slot = FlsAlloc(FreeText);
  if (slot == FLS_OUT_OF_INDEXES) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "FlsAlloc");
  }
  slot_ = slot;
}

const char* ThreadText::Set(std::string text) {
  const DWORD slot = static_cast<DWORD>(slot_);
  auto* mine = static_cast<std::string*>(FlsGetValue(slot));
  if (mine == nullptr) {
    mine = new std::string;
    FlsSetValue(slot, mine);
  }
  *mine = std::move(text);
  return mine->c_str();
}

}  // namespace tarnex::platform
