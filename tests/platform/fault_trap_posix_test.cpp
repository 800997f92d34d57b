// The fault trap with real processor faults: in this program's own code and
// in the gateway simulator loaded through the real loader, nested, repeated,
// on a stack that overflowed, on many threads at once; and faults that must
// not be trapped, which end the process as they would without the trap.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/sim_gateway.h"
#include "common/trapped_call.h"
#include "driver/uZorbixAbi.h"
#include "platform/dynlib.h"
#include "platform/fault_trap.h"
#include "platform/program.h"

namespace tarnex {
namespace {

volatile std::uintptr_t gAddress = 0;
volatile int gSink = 0;
volatile bool gDeeper = true;

// Faults of this program's own code. The sanitizers stay out: they would
// report these accesses themselves instead of letting the processor fault.
[[gnu::noinline, gnu::no_sanitize("address", "undefined", "thread")]] void WriteAt(void*) {
  *reinterpret_cast<volatile int*>(gAddress) = 1;
}

[[gnu::noinline, gnu::no_sanitize("address", "undefined", "thread")]] void ReadAt(void*) {
  gSink = *reinterpret_cast<volatile int*>(gAddress);
}

void Nothing(void*) {}

// A frame of a few KiB per level, until the stack runs out.
[[gnu::noinline]] int Recurse(int depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  if (gDeeper) return Recurse(depth + 1) + pad[0];
  return pad[0];
}

void Overflow(void*) { gSink = Recurse(0); }

// Runs body(context) under the trap; the fault's message, or kNoFault.
std::string FaultOf(void (*body)(void*), void* context = nullptr) {
  return test::FaultOfCall(body, context);
}

std::string ProgramName() {
  return std::filesystem::path(platform::ProgramFilePath()).filename().string();
}

constexpr const char* kCodeAddress = "at address 0x[0-9A-F]{8,}";

class FaultTrap : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::SanitizerKeepsFaultSignals()) GTEST_SKIP() << test::kSanitizerKeepsFaultSignals;
  }
};
class FaultTrapConcurrency : public FaultTrap {};

TEST_F(FaultTrap, CleanBodyRunsAndLeavesTheMessageAlone) {
  int runs = 0;
  std::string message = "kept";
  EXPECT_TRUE(platform::RunTrapped([](void* c) { ++*static_cast<int*>(c); }, &runs, message));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(message, "kept");
}

TEST_F(FaultTrap, MemoryFaultsNameTheAccessAndTheModule) {
  struct Row {
    void (*body)(void*);
    std::uintptr_t address;
    std::string access;
  } rows[] = {
      {WriteAt, 0, "Write of address 0x00000000"},
      {ReadAt, 0, "Read of address 0x00000000"},
      {ReadAt, 0x10, "Read of address 0x00000010"},
      {WriteAt, 0xFFF8, "Write of address 0x0000FFF8"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.access);
    gAddress = row.address;
    const std::string message = FaultOf(row.body);
    EXPECT_TRUE(std::regex_match(
        message, std::regex("Segmentation fault \\(SIGSEGV\\) " + std::string(kCodeAddress) +
                            " in module '" + ProgramName() + "'\\. " + row.access)))
        << message;
  }
}

TEST_F(FaultTrap, FaultsInsideALoadedLibrary) {
  struct Row {
    std::string kind, message;
  } rows[] = {
      {"null_write", "Segmentation fault \\(SIGSEGV\\) " + std::string(kCodeAddress) +
                         " in module 'zorbixssl\\.dll'\\. Write of address 0x00000000"},
      {"divide_by_zero", "Integer division by zero \\(SIGFPE\\) " + std::string(kCodeAddress) +
                             " in module 'zorbixssl\\.dll'"},
      {"illegal_instruction", "Illegal instruction \\(SIGILL\\) " + std::string(kCodeAddress) +
                                  " in module 'zorbixssl\\.dll'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    test::SimGateway gateway("fault.zxGetVersion = " + row.kind + "\n");
    const platform::LibraryHandle library = platform::OpenLibrary(gateway.LibraryPath());
    ASSERT_NE(library, nullptr);
    const auto version =
        reinterpret_cast<TzxGetVersion>(platform::FindExport(library, "zxGetVersion"));
    const std::string message = test::FaultOfCall(version);
    EXPECT_TRUE(std::regex_match(message, std::regex(row.message))) << message;
    // The library goes on answering once it is told to.
    gateway.Configure("version = 7\n");
    EXPECT_EQ(test::FaultOfCall(version), test::kNoFault);
  }
}

// A fault must find its signal unblocked again after the last one.
TEST_F(FaultTrap, EveryFaultOfAThreadIsTrapped) {
  gAddress = 0;
  for (int k = 0; k < 100; ++k) {
    ASSERT_NE(FaultOf(k % 2 ? WriteAt : ReadAt), test::kNoFault) << k;
    ASSERT_EQ(FaultOf(Nothing), test::kNoFault) << k;
  }
}

TEST_F(FaultTrap, NestedCallsTrapInTheInnermost) {
  struct Outer {
    std::string inner;
    bool faultAfterInner;
  };
  const auto outerBody = [](void* c) {
    auto& outer = *static_cast<Outer*>(c);
    outer.inner = FaultOf(WriteAt);
    if (outer.faultAfterInner) WriteAt(nullptr);
  };
  gAddress = 0;
  Outer clean{"", false};
  EXPECT_EQ(FaultOf(outerBody, &clean), test::kNoFault);
  EXPECT_TRUE(clean.inner.starts_with("Segmentation fault (SIGSEGV)")) << clean.inner;

  Outer faulting{"", true};
  EXPECT_TRUE(FaultOf(outerBody, &faulting).starts_with("Segmentation fault (SIGSEGV)"));
  EXPECT_TRUE(faulting.inner.starts_with("Segmentation fault (SIGSEGV)"));
}

TEST_F(FaultTrap, ExceptionsPassThrough) {
  std::string message = "kept";
  EXPECT_THROW(std::ignore = platform::RunTrapped([](void*) { throw std::runtime_error("thrown"); },
                                                  nullptr, message),
               std::runtime_error);
  EXPECT_EQ(message, "kept");
  // The thrown call is no longer the trap point.
  gAddress = 0;
  EXPECT_TRUE(FaultOf(WriteAt).starts_with("Segmentation fault (SIGSEGV)"));
}

// The handler runs on the thread's alternate stack, as the stack itself is
// used up.
TEST_F(FaultTrap, StackOverflowIsTrapped) {
  std::string message;
  std::thread([&] { message = FaultOf(Overflow); }).join();
  EXPECT_TRUE(message.starts_with("Segmentation fault (SIGSEGV)")) << message;
}

// Fresh threads, each with its first trapped call, fault side by side; each
// gets its own fault only.
TEST_F(FaultTrapConcurrency, ThreadsTrapTheirOwnFaults) {
  gAddress = 0;
  constexpr int kThreads = 8, kRounds = 3, kCalls = 40;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&wrong, t] {
        for (int k = 0; k < kCalls; ++k) {
          const bool fault = (k + t) % 2 == 0;
          std::string message = test::kNoFault;
          const bool clean = platform::RunTrapped(fault ? WriteAt : Nothing, nullptr, message);
          if (clean == fault || (fault != message.starts_with("Segmentation fault"))) ++wrong[t];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  }
}

// Outside a trapped call a fault ends the process as it would without the
// trap (a sanitizer's report under a sanitizer); so does a signal sent to a
// thread inside one, since it is no fault.
TEST(FaultTrapDeathTest, FaultsThatAreNotTrappedEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gAddress = 0;
  EXPECT_DEATH(
      {
        ASSERT_NE(FaultOf(WriteAt), test::kNoFault);
        WriteAt(nullptr);
      },
      "");
  EXPECT_DEATH(
      {
        std::string message;
        try {
          std::ignore = platform::RunTrapped([](void*) { throw 1; }, nullptr, message);
        } catch (int) {
        }
        WriteAt(nullptr);
      },
      "");
  EXPECT_DEATH(FaultOf([](void*) { std::raise(SIGSEGV); }), "");
}

}  // namespace
}  // namespace tarnex
