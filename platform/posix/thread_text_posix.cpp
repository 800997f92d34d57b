/*
 * Gives each ThreadText object its own number, under which every thread keeps that object's text
 * in its own map.
 */
#include <atomic>
#include <map>
#include <string>

#include "platform/thread_text.h"

namespace tarnex::platform {
namespace {

std::uintptr_t NextSlot() {
  static std::atomic<std::uintptr_t> next{0};
  return next++;
}

}  // namespace

ThreadText::ThreadText() : slot_(NextSlot()) {}

std::string& ThreadText::Get() {
  thread_local std::map<std::uintptr_t, std::string> texts;
  return texts[slot_];
}

}  // namespace tarnex::platform
