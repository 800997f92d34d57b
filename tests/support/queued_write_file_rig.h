// What the tests of TQueuedWriteFile share: quick settings that record the
// boxes, and byte patterns.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "common/test_util.h"
#include "support/uQueuedWriteFile.h"

namespace tarnex::test {

// Records the boxes instead of holding the caller.
struct BoxRecorder {
  std::atomic<int> count{0};
  std::string title;
  std::string text;
};

inline TQueuedWriteFileSettings QuickSettings(BoxRecorder* boxes = nullptr,
                                              std::function<void()> onBox = {}) {
  TQueuedWriteFileSettings settings;
  settings.RetryIntervalMs = 5;
  settings.ShowErrorBox = [boxes, onBox](const std::string& title, const std::string& text) {
    if (boxes != nullptr) {
      if (boxes->count == 0) {
        boxes->title = title;
        boxes->text = text;
      }
      ++boxes->count;
    }
    if (onBox) onBox();
    std::this_thread::yield();
  };
  return settings;
}

inline std::int32_t Put(TQueuedWriteFile& writer, const std::string& bytes) {
  return writer.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// Waits until the writer thread has put the file's expected bytes on disk.
inline void AwaitContent(const std::filesystem::path& file, const std::string& expected) {
  while (ReadFile(file) != expected) std::this_thread::yield();
}

// Polls until `done` holds; false after ten seconds.
template <typename Condition>
bool Eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::string Pattern(std::size_t size, std::size_t seed = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return bytes;
}

}  // namespace tarnex::test
