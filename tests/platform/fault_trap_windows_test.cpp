#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/address_text.h"
#include "platform/fault_trap.h"
#include "platform/library_exception.h"
#include "platform/windows/seh_frame_windows.h"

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

// Without end, as a library that recurses by mistake; the compiler is not
// told so.
volatile bool gDeeper = true;
[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  return gDeeper ? Recurse(depth + 1) + frame[0] : 0;
}

// The handler runs on what is left of the stack. On a thread of its own,
// whose stack keeps no guard page afterwards.
TEST(WindowsFaultTrap, AStackOverflowFailsTheCall) {
  if (sizeof(void*) == 8) {
    GTEST_SKIP() << "Wine's 64-bit dispatch overruns the stack's last page before it reaches "
                    "any frame handler";
  }
  std::string message;
  bool returned = true;
  std::thread([&] {
    returned = RunTrapped([](void*) { (void)Recurse(0); }, nullptr, message);
  }).join();
  EXPECT_FALSE(returned);
  EXPECT_TRUE(std::regex_match(
      message, std::regex("Stack overflow \\(0xC00000FD\\) at address " + test::AddressPattern() +
                          " in module 'platform_tests\\.exe'")))
      << message;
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

// The library's own frames, as a library built by a compiler with __try
// has them: an exception raised and taken inside, and termination handlers
// on the way out of an exception it does not take.
constexpr DWORD kDelphiException = 0x0EEDFADE;
constexpr DWORD kMsvcException = 0xE06D7363;

void RaiseCode(void* code) {
  RaiseException(*static_cast<const DWORD*>(code), EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

bool IsCode(const EXCEPTION_RECORD& record, void* code) {
  return record.ExceptionCode == *static_cast<const DWORD*>(code);
}

// Raises in the library and takes it there, then gives 42.
struct HandledInside {
  void (*raise)(void*);
  void* argument;
  DWORD code;
  int result = 0;

  static void Run(void* self) {
    auto& h = *static_cast<HandledInside*>(self);
    if (!windows::TryExcept(h.raise, h.argument, IsCode, &h.code)) h.result = 42;
  }
};

TEST(WindowsFaultTrap, AnExceptionTheLibraryHandlesItselfIsNoFault) {
  DWORD delphi = kDelphiException;
  DWORD msvc = kMsvcException;
  struct Row {
    const char* name;
    HandledInside handled;
  } rows[] = {
      {"Delphi", {RaiseCode, &delphi, kDelphiException}},
      {"Microsoft C++", {RaiseCode, &msvc, kMsvcException}},
      {"access violation", {WriteThrough, nullptr, EXCEPTION_ACCESS_VIOLATION}},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string message = "untouched";
    EXPECT_TRUE(RunTrapped(HandledInside::Run, &row.handled, message));
    EXPECT_EQ(row.handled.result, 42);
    EXPECT_EQ(message, "untouched");
  }
}

// A library exception with a text, raised under two termination handlers
// and past a handler of the library that takes other exceptions only. The
// outer handler destroys the text, as a library frees what it raised.
struct Unwound {
  char text[32] = "gateway gave up";
  std::string cleanups;

  static void Raise(void* self) {
    const ULONG_PTR text = reinterpret_cast<ULONG_PTR>(static_cast<Unwound*>(self)->text);
    RaiseException(kLibraryExceptionCode, EXCEPTION_NONCONTINUABLE, 1, &text);
  }
  static void Declining(void* self) {
    DWORD delphi = kDelphiException;
    (void)windows::TryExcept(Raise, self, IsCode, &delphi);
  }
  static void Inner(void* self) {
    windows::TryFinally(
        Declining, self, [](void* u) { static_cast<Unwound*>(u)->cleanups += "inner "; }, self);
  }
  static void Run(void* self) {
    windows::TryFinally(
        Inner, self,
        [](void* p) {
          auto& u = *static_cast<Unwound*>(p);
          u.cleanups += "outer";
          std::strcpy(u.text, "freed");
        },
        self);
  }
};

// The trap describes the exception where it was raised, then the system
// unwinds the library's frames, innermost first, before the call fails.
TEST(WindowsFaultTrap, TheLibrarysTerminationHandlersRunBeforeTheCallFails) {
  Unwound unwound;
  std::string message;
  EXPECT_FALSE(RunTrapped(Unwound::Run, &unwound, message));
  EXPECT_EQ(message, "gateway gave up");
  EXPECT_EQ(unwound.cleanups, "inner outer");
}

// The library's handlers and the trap's side by side on many threads: each
// thread's exceptions stay on it and meet its own frames.
TEST(WindowsFaultTrapConcurrency, HandledAndUnwoundExceptionsOnManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 100;
  std::vector<int> right(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &right] {
      for (int i = 0; i < kRounds; ++i) {
        std::string message;
        if ((t + i) % 2 == 0) {
          DWORD code = t % 4 == 0 ? kDelphiException : kMsvcException;
          HandledInside handled{RaiseCode, &code, code};
          if (RunTrapped(HandledInside::Run, &handled, message) && handled.result == 42) ++right[t];
        } else {
          Unwound unwound;
          if (!RunTrapped(Unwound::Run, &unwound, message) && message == "gateway gave up" &&
              unwound.cleanups == "inner outer") {
            ++right[t];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(right, std::vector<int>(kThreads, kRounds));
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
