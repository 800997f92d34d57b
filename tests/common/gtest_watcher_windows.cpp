// GoogleTest keeps its per-thread values on Windows (the stack of
// SCOPED_TRACE, the result reporter) with a watcher thread, started the first
// time a thread uses one. A Wine process that ends while such a thread is
// still starting dies of SIGSEGV in Wine's signal handler (wine 8.0), after
// its tests passed. So the main thread's watcher is started before the tests
// and waited for until it runs.
#include <gtest/gtest.h>
#include <windows.h>

namespace tarnex::test {
namespace {

HANDLE threadStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr);

void NTAPI OnThreadStart(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) SetEvent(threadStarted);
}

// The loader calls it in each new thread once the thread runs.
__attribute__((section(".CRT$XLT"), used)) PIMAGE_TLS_CALLBACK onThreadStart = OnThreadStart;

class GTestWatcherStarted : public testing::Environment {
 public:
  void SetUp() override {
    ResetEvent(threadStarted);
    { SCOPED_TRACE("starts the watcher of this thread"); }
    WaitForSingleObject(threadStarted, 10000);
  }
};

[[maybe_unused]] testing::Environment* const gtestWatcherStarted =
    testing::AddGlobalTestEnvironment(new GTestWatcherStarted);

}  // namespace
}  // namespace tarnex::test
