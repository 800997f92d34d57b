// The host mutex on POSIX: a lock file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/test_util.h"
#include "platform/host_mutex.h"

namespace tarnex::platform {
namespace {

using test::TempDir;

// An absolute path is used unchanged; a bare name gets /dev/shm in front and .lock behind.
TEST(HostMutex, NameIsAPathOrAFileInDevShm) {
  EXPECT_EQ(HostMutexPath("/run/pos/drv.lock"), "/run/pos/drv.lock");
  EXPECT_EQ(HostMutexPath("PosDriverMutex"), "/dev/shm/PosDriverMutex.lock");
}

TEST(HostMutex, WhatIsNoMutexCannotBeOpenedAndTheWaitFailsAtOnce) {
  TempDir dir;
  // A FIFO exists at its path but is no lock file. A plain blocking open of one can hang until its
  // other end is opened, so this also shows that OpenHostMutex returns.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  for (const std::string& path : {dir.file("missing"), dir.file("fifo"), dir.path().string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(OpenHostMutex(path), nullptr);
  }
  WaitEvent event;
  EXPECT_EQ(WaitForHostMutexOrEvent(nullptr, event), kWaitFailed);
}

TEST(HostMutex, ALockFileInAMissingFolderCannotBeCreated) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(CreateHostMutex(dir.file("no/such/folder"), error), nullptr);
  // The system's text for ENOENT, with no path added.
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace tarnex::platform
