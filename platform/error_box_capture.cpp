/*
 * Diverts error boxes into one process-wide record while a capture is active. The scope object
 * holds no data: its constructor, destructor and Boxes work on that shared record under its lock.
 */
#include "platform/error_box_capture.h"

#include <mutex>

#include "platform/error_box_test_helper.h"

namespace tarnex::platform {
namespace {

struct Capture {
  std::mutex lock;
  bool active = false;                  // guarded by lock
  std::vector<CapturedErrorBox> boxes;  // guarded by lock
};

// Never destroyed: a box may be shown while the process ends.
Capture& TheCapture() {
  static Capture* capture = new Capture;
  return *capture;
}

}  // namespace

bool CaptureErrorBox(const std::string& title, const std::string& text) {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> guard(c.lock);
  // Tested under the same lock as the push, so no box is added after the destructor has cleared
  // the list.
  if (!c.active) return false;
  c.boxes.push_back({title, text});
  return true;
}

ScopedErrorBoxCapture::ScopedErrorBoxCapture() {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> guard(c.lock);
  c.active = true;
  c.boxes.clear();
}

ScopedErrorBoxCapture::~ScopedErrorBoxCapture() {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> guard(c.lock);
  c.active = false;
  c.boxes.clear();
}

std::vector<CapturedErrorBox> ScopedErrorBoxCapture::Boxes() const {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> guard(c.lock);
  // The copy is made before the guard unlocks, so other threads may go on recording while the
  // caller reads it.
  return c.boxes;
}

}  // namespace tarnex::platform
