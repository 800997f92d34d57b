#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/address_text.h"
#include "platform/fault_trap.h"
#include "platform/library_exception.h"

namespace tarnex::platform {
namespace {

// Destructors of the abandoned frames must not run.
std::atomic<int> gWitnessesDestroyed{0};
struct Witness {
  ~Witness() { ++gWitnessesDestroyed; }
};

void WriteThrough(void* address) {
  Witness witness;
  *static_cast<volatile int*>(address) = 1;
}

void ReadThrough(void* address) { (void)*static_cast<volatile int*>(address); }

void RaiseWithText(void* text) { RaiseLibraryException(static_cast<const char*>(text)); }

void RaiseWithoutText(void*) { RaiseLibraryExceptionWithoutMessage(7); }

void Quiet(void* ran) { *static_cast<bool*>(ran) = true; }

struct Case {
  const char* name;
  void (*body)(void*);
  void* context;
  std::string pattern;
};

// The access violation's text in this program, up to the access's kind.
std::string AccessViolationHere() {
  return "Access violation at address " + test::AddressPattern() +
         " in module 'platform_tests\\.exe'\\. ";
}

TEST(WindowsFaultTrap, TurnsEachStructuredExceptionIntoItsMessage) {
  static char text[] = "gateway said no";
  const Case cases[] = {
      {"write", WriteThrough, nullptr,
       AccessViolationHere() + "Write of address " + test::AddressText(0)},
      {"read", ReadThrough, reinterpret_cast<void*>(0x10),
       AccessViolationHere() + "Read of address " + test::AddressText(0x10)},
      {"raised with text", RaiseWithText, text, "gateway said no"},
      {"raised without text", RaiseWithoutText, nullptr, "External exception 0xE05A5802"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    EXPECT_FALSE(RunTrapped(c.body, c.context, message));
    EXPECT_TRUE(std::regex_match(message, std::regex(c.pattern))) << message;
  }
  EXPECT_EQ(gWitnessesDestroyed.load(), 0);
}

TEST(WindowsFaultTrap, ABodyWithoutFaultLeavesTheMessageAlone) {
  bool ran = false;
  std::string message = "untouched";
  EXPECT_TRUE(RunTrapped(Quiet, &ran, message));
  EXPECT_TRUE(ran);
  EXPECT_EQ(message, "untouched");
}

// A C++ exception thrown and caught inside the body is the body's own
// business, not a fault.
TEST(WindowsFaultTrap, ACppExceptionCaughtInsideTheBodyIsNoFault) {
  std::string message;
  bool caught = false;
  EXPECT_TRUE(RunTrapped(
      [](void* flag) {
        try {
          throw std::runtime_error("inner");
        } catch (const std::runtime_error&) {
          *static_cast<bool*>(flag) = true;
        }
      },
      &caught, message));
  EXPECT_TRUE(caught);
}

// A C++ exception that leaves the body passes through unchanged, and the
// thread's trap is gone with the call: a later fault is trapped by its own.
TEST(WindowsFaultTrap, ACppExceptionLeavingTheBodyPassesThrough) {
  std::string message;
  EXPECT_THROW((void)RunTrapped([](void*) { throw std::runtime_error("outer"); }, nullptr, message),
               std::runtime_error);
  EXPECT_TRUE(message.empty());
  EXPECT_FALSE(RunTrapped(WriteThrough, nullptr, message));
  EXPECT_TRUE(message.ends_with("Write of address " + test::AddressText(0))) << message;
}

// The innermost trap takes the fault; the outer body then goes on.
TEST(WindowsFaultTrap, NestedCallsTrapInTheInnermost) {
  struct Nest {
    std::string inner;
    bool innerResult = true;
    bool after = false;
  } nest;
  std::string outer;
  EXPECT_TRUE(RunTrapped(
      [](void* p) {
        auto& n = *static_cast<Nest*>(p);
        n.innerResult = RunTrapped(WriteThrough, nullptr, n.inner);
        n.after = true;
      },
      &nest, outer));
  EXPECT_FALSE(nest.innerResult);
  EXPECT_TRUE(nest.after);
  EXPECT_TRUE(nest.inner.ends_with("Write of address " + test::AddressText(0))) << nest.inner;
  EXPECT_TRUE(outer.empty());
}

TEST(WindowsFaultTrapConcurrency, ManyThreadsTrapTheirOwnFaultsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<int> trapped(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &trapped] {
      for (int i = 0; i < kRounds; ++i) {
        std::string message;
        const std::string text = "thread " + std::to_string(t);
        if (!RunTrapped(RaiseWithText, const_cast<char*>(text.c_str()), message) &&
            message == text) {
          ++trapped[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(trapped, std::vector<int>(kThreads, kRounds));
}

}  // namespace
}  // namespace tarnex::platform
