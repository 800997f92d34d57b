// Here every library raises C++ exceptions: both kinds are one thrown and
// caught, and the cleanup is a destructor.
#include <stdexcept>

#include "platform/library_exception.h"
#include "sim/sim_handled.h"

namespace tarnex::sim {

void RaiseAndCatch(HandledKind) {
  try {
    throw std::runtime_error("handled inside the library");
  } catch (const std::runtime_error&) {
  }
}

void RaiseThroughCleanup(const std::string& message, void (*cleanup)(void*), void* data) {
  struct Cleanup {
    void (*run)(void*);
    void* data;
    ~Cleanup() { run(data); }
  } const pending{cleanup, data};
  platform::RaiseLibraryException(message);
}

}  // namespace tarnex::sim
