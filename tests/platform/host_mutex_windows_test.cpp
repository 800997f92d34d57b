// The host mutex on Windows: a named mutex of the system, named as given.
#include <gtest/gtest.h>

#include "platform/host_mutex.h"

namespace tarnex::platform {
namespace {

TEST(HostMutex, TheNameIsTheMutexName) {
  EXPECT_EQ(HostMutexPath("PosDriverMutex"), "PosDriverMutex");
  EXPECT_EQ(HostMutexPath("Local\\PosDriverMutex"), "Local\\PosDriverMutex");
}

TEST(HostMutex, WhatIsNoMutexCannotBeOpenedAndTheWaitFailsAtOnce) {
  // A name nobody created, and one that cannot be a mutex's (a backslash
  // outside a namespace prefix).
  for (const std::string name : {"TarnexTest.missing", "TarnexTest\\no\\such"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenHostMutex(name), nullptr);
  }
  WaitEvent event;
  EXPECT_EQ(WaitForHostMutexOrEvent(nullptr, event), kWaitFailed);
}

TEST(HostMutex, ANameWithABackslashCannotBeCreated) {
  std::string error;
  EXPECT_EQ(CreateHostMutex("TarnexTest\\no\\such", error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tarnex::platform
