/*
 * Sends real signals to the test's own process and waits for the watch to run its callback.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <future>

#include "platform/termination_signal.h"

namespace tarnex::platform {
namespace {

TEST(TerminationSignalWatch, SigtermAndSigintCallTheProgramInsteadOfEndingIt) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    std::promise<void> called;
    // Must be in place before kill, as the default action of either signal ends the process.
    TerminationSignalWatch watch([&called] { called.set_value(); });
    ASSERT_EQ(kill(getpid(), sig), 0);
    called.get_future().get();
  }
}

}  // namespace
}  // namespace tarnex::platform
