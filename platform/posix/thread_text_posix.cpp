#include <atomic>
#include <map>

#include "platform/thread_text.h"

namespace tarnex::platform {
namespace {

std::uintptr_t NextSlot() {
  static std::atomic<std::uintptr_t> next{0};
  return next++;
}

}  // namespace

ThreadText::ThreadText() : slot_(NextSlot()) {}

const char* ThreadText::Set(std::string text) {
  thread_local std::map<std::uintptr_t, std::string> texts;
  std::string& mine = texts[slot_];
  mine = std::move(text);
  return mine.c_str();
}

}  // namespace tarnex::platform
