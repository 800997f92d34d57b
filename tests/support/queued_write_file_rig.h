// What the tests of TQueuedWriteFile share: quick settings that record the
// boxes, byte patterns, and records written by many threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// One thread's record number `seq`: a line that names both, of a length
// that varies with `seq`.
inline std::string Record(int thread, int seq) {
  std::string record = "T" + std::to_string(thread) + " S" + std::to_string(seq) + " ";
  record.append(static_cast<std::size_t>(seq % 53), static_cast<char>('a' + thread));
  return record + "\n";
}

// Writes records 0 to records - 1 from each of `threads` threads at once.
inline void WriteRecordsAtOnce(TQueuedWriteFile& writer, int threads, int records) {
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([&writer, t, records] {
      for (int seq = 0; seq < records; ++seq) Put(writer, Record(t, seq));
    });
  }
  for (std::thread& thread : writers) thread.join();
}

}  // namespace tarnex::test
