/*
 * Plays both sides of the host mutex: a host that creates, holds, releases or dies with it, and a
 * waiter that opens it by name and waits for the mutex or an event, whichever comes first. The
 * host is a HostMutexOwner in this process or a HostTool, and both sides meet only through the
 * name built from the temporary folder. The result of the wait tells how it ended: mutex free,
 * host gone while holding it, or event set.
 */
#include "platform/host_mutex.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "common/host_tool.h"
#include "common/test_util.h"

namespace tarnex::platform {
namespace {

using test::HostTool;
using test::TempDir;

// Waits on a thread of its own, so that the test can act as the host meanwhile. Without
// std::launch::async the call could be deferred until get(), after the test has acted. The mutex
// and the event are not copied, so both must outlive the future. The wait may not have begun yet
// when this returns.
std::future<std::uint32_t> WaitInThread(HostMutex* mutex, WaitEvent& event) {
  return std::async(std::launch::async,
                    [mutex, &event] { return WaitForHostMutexOrEvent(mutex, event); });
}

TEST(HostMutex, AMutexNobodyHoldsIsTakenAtOnce) {
  TempDir dir;
  std::string error;
  // Creating the mutex does not take it, so the wait succeeds although the owner is alive.
  auto owner = CreateHostMutex(test::HostMutexName(dir, "m"), error);
  ASSERT_NE(owner, nullptr) << error;
  auto mutex = OpenHostMutex(test::HostMutexName(dir, "m"));
  ASSERT_NE(mutex, nullptr);
  WaitEvent event;
  EXPECT_EQ(WaitForHostMutexOrEvent(mutex.get(), event), kWaitObject0);
}

TEST(HostMutex, ReleaseByTheHostEndsTheWait) {
  TempDir dir;
  std::string error;
  auto owner = CreateHostMutex(test::HostMutexName(dir, "m"), error);
  ASSERT_NE(owner, nullptr) << error;
  // Acquire and Release return an error text, empty on success.
  ASSERT_EQ(owner->Acquire(), "");
  auto mutex = OpenHostMutex(test::HostMutexName(dir, "m"));
  ASSERT_NE(mutex, nullptr);
  WaitEvent event;
  auto result = WaitInThread(mutex.get(), event);
  // May come before or after the wait begins; the result must be the same.
  ASSERT_EQ(owner->Release(), "");
  EXPECT_EQ(result.get(), kWaitObject0);
}

TEST(HostMutex, AWaitForAMutexTheHostHoldsEndsByTheHostOrByTheEvent) {
  const struct {
    const char* what;
    std::function<void(HostTool&, WaitEvent&)> act;
    std::uint32_t result;
  } cases[] = {
      {"released", [](HostTool& host, WaitEvent&) { host.Release(); }, kWaitObject0},
      {"host ended", [](HostTool& host, WaitEvent&) { host.Die(); }, kWaitAbandoned0},
      {"event set", [](HostTool&, WaitEvent& event) { event.Set(); }, kWaitObject1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The host has to hold the mutex before the wait starts, or the wait would end at once with
    // kWaitObject0 in all three cases.
    HostTool host(test::HostMutexName(dir, "m"), true);
    auto mutex = OpenHostMutex(test::HostMutexName(dir, "m"));
    ASSERT_NE(mutex, nullptr);
    WaitEvent event;
    auto result = WaitInThread(mutex.get(), event);
    c.act(host, event);
    EXPECT_EQ(result.get(), c.result);
  }
}

TEST(HostMutex, CreatingAMutexNobodyHoldsClearsTheMarkOfAHostThatEndedHoldingIt) {
  const struct {
    const char* what;
    bool heldByAnotherHost;  // while the mutex is created again
    std::uint32_t result;    // of the wait once that host has ended holding it
  } cases[] = {
      {"created again after the host ended", false, kWaitObject0},
      {"created again while another host holds it", true, kWaitAbandoned0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Declared outside the block so that it outlives the host: on Windows a named mutex vanishes
    // with its last handle.
    std::unique_ptr<HostMutexOwner> owner;
    std::string error;
    {
      HostTool host(test::HostMutexName(dir, "m"), true);
      // Here the mark arises only afterwards, when the host dies, so this creation cannot clear it
      // and the wait reports kWaitAbandoned0.
      if (c.heldByAnotherHost) owner = CreateHostMutex(test::HostMutexName(dir, "m"), error);
      host.Die();
    }
    // By now the host has died and nobody holds the mutex, so creating it wipes the mark and the
    // wait finds an ordinary free mutex.
    if (!c.heldByAnotherHost) owner = CreateHostMutex(test::HostMutexName(dir, "m"), error);
    ASSERT_NE(owner, nullptr) << error;
    auto mutex = OpenHostMutex(test::HostMutexName(dir, "m"));
    ASSERT_NE(mutex, nullptr);
    WaitEvent event;
    EXPECT_EQ(WaitForHostMutexOrEvent(mutex.get(), event), c.result);
  }
}

TEST(HostMutex, AWaitGivenUpLeavesNoLockBehind) {
  TempDir dir;
  {
    HostTool host(test::HostMutexName(dir, "m"), true);
    auto mutex = OpenHostMutex(test::HostMutexName(dir, "m"));
    ASSERT_NE(mutex, nullptr);
    WaitEvent event;
    event.Set();
    // Set before the wait begins: ends it at once.
    EXPECT_EQ(WaitForHostMutexOrEvent(mutex.get(), event), kWaitObject1);
    host.Release();
  }
  // The lock request given up above may still be granted now; it must be
  // let go of at once, so the host gets its mutex back.
  std::string error;
  auto owner = CreateHostMutex(test::HostMutexName(dir, "m"), error);
  ASSERT_NE(owner, nullptr) << error;
  EXPECT_EQ(owner->Acquire(), "");
  EXPECT_EQ(owner->Release(), "");
}

TEST(HostMutex, OwnerReleaseWithoutHoldingFails) {
  TempDir dir;
  std::string error;
  auto owner = CreateHostMutex(test::HostMutexName(dir, "m"), error);
  ASSERT_NE(owner, nullptr) << error;
  EXPECT_EQ(owner->Release(), "The mutex is not held");
}

}  // namespace
}  // namespace tarnex::platform
