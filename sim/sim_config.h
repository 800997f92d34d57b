// The gateway simulator's configuration file, consulted by every call so
// that a test may change it between two calls. The format is described in
// sim/README.md.
//
// Thread safety: LoadConfig may be called from any thread (its cache is
// guarded by a lock); a Config is a plain value.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "sim/sim_fault.h"
#include "sim/sim_handled.h"

namespace tarnex::sim {

// A call made to fail: it returns 0 or null and records `code` as the last
// error of its handle; zxGetErrorDescription(code) then gives `description`.
struct Failure {
  std::int32_t code = 1;
  std::string description;
};

// A call made to raise: a std::runtime_error with `message`, or, when
// `value` is set, that int, which carries no message. throughCleanup: the
// message's exception passes a cleanup of the library on its way out.
struct Raise {
  std::string message;
  std::optional<std::int32_t> value;
  bool throughCleanup = false;
};

struct Config {
  // Empty when the file was read without fault (a missing file is no
  // fault: every setting keeps its default); else "line N: what".
  std::string error;

  std::uint32_t version = 3010200;
  std::string versionDescription = "Zorbix gateway simulator";
  std::int32_t firstHandle = 1;

  // Texts by key: "reply", "result", "receipt", and per operation code
  // "reply.<code>" and so on. Receipts are already in code page 866.
  std::map<std::string, std::string> texts;
  std::map<std::string, Failure> failures;    // by function name
  std::map<std::string, Raise> raises;        // by function name
  std::map<std::string, HandledKind> caught;  // by function name
  std::map<std::string, FaultKind> faults;    // by function name
  std::map<std::int32_t, std::string> errorTexts;

  std::uint32_t delayMs = 0;
  std::string gate;     // zxAuthRequest waits until this file exists
  std::string journal;  // request texts, one a line
  std::string calls;    // every call of the twelve functions, one a line
};

// The twelve exported functions' names, in the binding's order.
inline constexpr const char* kFunctionNames[] = {
    "zxGetVersion",       "zxGetVersionDescription", "zxGetLastError",    "zxGetErrorDescription",
    "zxDlgGetRecNumber",  "zxInitInstance",          "zxReleaseInstance", "zxAuthRequest",
    "zxAuthRequestAsync", "zxGetAuthReceipt",        "zxGetAuthResult",   "zxGetOpStatus"};

// The configuration in the file; relative paths in it are taken from the
// file's folder. Every rewrite of the file is seen by the next call; an
// unchanged file is parsed once, and its configuration shared, not copied.
std::shared_ptr<const Config> LoadConfig(const std::string& path);

// The text for the operation code: "<key>.<opCode>" when configured, else
// "<key>", else the built-in default of that key.
std::string TextFor(const Config& config, const std::string& key, const std::string& opCode);

}  // namespace tarnex::sim
