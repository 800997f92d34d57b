// The gateway simulator: the twelve functions of zorbixssl.dll, behaving as
// the configuration file says (sim/README.md). Every call sees that file
// as it is now. The state (instances, last errors) is guarded by one lock,
// never held during file access or a wait; each returned text lives in a buffer
// of the calling thread until that thread's next call of the same function
// (a platform::ThreadText: the library is loaded many times over, and on
// Windows thread_local objects with destructors break such a library).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "driver/uZorbixAbi.h"
#include "platform/library_exception.h"
#include "platform/module_info.h"
#include "platform/thread_text.h"
#include "sim/sim_config.h"
#include "sim/sim_fault.h"
#include "sim/sim_handled.h"
#include "sim/sim_text.h"

namespace tarnex::sim {
namespace {

// The simulator's own error codes, beside those the configuration sets.
constexpr std::int32_t kUnknownHandle = 9001;
constexpr std::int32_t kUnsupportedMode = 9002;
constexpr std::int32_t kBadConfig = 9003;

struct Instance {
  std::string configPath;
  std::string lastRequest;
};

struct State {
  std::mutex lock;
  std::string lastConfigPath;  // given to the last zxInitInstance
  std::int32_t issued = 0;
  std::map<std::int32_t, Instance> instances;
  std::map<std::int32_t, std::int32_t> lastErrors;  // by handle, 0 for zxInitInstance
  std::map<std::int32_t, std::string> errorTexts;   // by code, of the failures recorded
  std::mutex fileLock;                              // one appended line at a time
};

// Never destroyed: a call may still run while the process ends.
State& TheState() {
  static State* state = new State;
  return *state;
}

std::string ConfigBesideLibrary() {
  static const char anchor = 0;
  platform::ModuleRegion module;
  if (!platform::FindModuleRegion(reinterpret_cast<std::uintptr_t>(&anchor), module)) return {};
  return (std::filesystem::path(module.path).parent_path() / "zorbix.cfg").string();
}

// The file a call without a handle reads: the one given to the last
// zxInitInstance, else the zorbix.cfg beside the library.
std::string CurrentConfigPath() {
  State& s = TheState();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.lastConfigPath.empty()) return s.lastConfigPath;
  }
  return ConfigBesideLibrary();
}

std::string ConfigPathOf(std::int32_t handle) {
  State& s = TheState();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.instances.find(handle);
    if (it != s.instances.end()) return it->second.configPath;
  }
  return CurrentConfigPath();
}

void AppendLine(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  std::lock_guard<std::mutex> guard(TheState().fileLock);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << line << '\n';
}

void Trace(const Config& c, const char* function, const std::string& arguments) {
  AppendLine(c.calls, arguments.empty() ? function : std::string(function) + " " + arguments);
}

// The cleanup that a finally key's exception passes: the line "finally
// <function>" in the call trace.
struct CleanupTrace {
  const Config& config;
  const char* function;
  static void Write(void* self) {
    const auto& trace = *static_cast<const CleanupTrace*>(self);
    Trace(trace.config, "finally", trace.function);
  }
};

// Raises, or raises and catches, when the configuration says so.
void RaiseIfConfigured(const Config& c, const char* function) {
  if (auto caught = c.caught.find(function); caught != c.caught.end()) {
    RaiseAndCatch(caught->second);
  }
  auto it = c.raises.find(function);
  if (it == c.raises.end()) return;
  const Raise& raise = it->second;
  if (raise.value) platform::RaiseLibraryExceptionWithoutMessage(*raise.value);
  if (raise.throughCleanup) {
    CleanupTrace cleanup{c, function};
    RaiseThroughCleanup(raise.message, &CleanupTrace::Write, &cleanup);
  }
  platform::RaiseLibraryException(raise.message);
}

// Writes the call's trace line and raises when the configuration says so.
void Enter(const Config& c, const char* function, const std::string& arguments = {}) {
  Trace(c, function, arguments);
  RaiseIfConfigured(c, function);
}

void RecordError(std::int32_t handle, std::int32_t code, const std::string& text) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.lastErrors[handle] = code;
  if (!text.empty()) s.errorTexts[code] = text;
}

// True when the call must fail: by the configuration, for a handle the
// simulator did not issue, or for a configuration it cannot read.
bool Fails(const Config& c, const char* function, std::int32_t handle) {
  {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.instances.count(handle) == 0) {
      s.lastErrors[handle] = kUnknownHandle;
      return true;
    }
  }
  if (!c.error.empty()) {
    RecordError(handle, kBadConfig, "Bad configuration: " + c.error);
    return true;
  }
  auto it = c.failures.find(function);
  if (it == c.failures.end()) return false;
  RecordError(handle, it->second.code, it->second.description);
  return true;
}

std::string LastRequestOf(std::int32_t handle) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.instances.find(handle);
  return it != s.instances.end() ? it->second.lastRequest : std::string();
}

// zxGetAuthResult and zxGetAuthReceipt: the configured text for the
// handle's last request.
const char* FetchText(const Config& c, std::int32_t handle, const char* function, const char* key,
                      platform::ThreadText& buffer) {
  Enter(c, function, std::to_string(handle));
  if (Fails(c, function, handle)) return nullptr;
  const std::string request = LastRequestOf(handle);
  return buffer.Set(FillPlaceholders(TextFor(c, key, WordOf(request, 1)), request));
}

void WaitBeforeReply(const Config& c) {
  if (!c.gate.empty()) {
    while (!std::filesystem::exists(c.gate)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (c.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
}

// The configuration a call runs with, read once for the call. A configured
// fault strikes here, first in the call and before its trace line, once the
// call owns nothing: the frames a fault abandons are never unwound, and what
// they owned would be lost, so the path and the configuration are let go of
// first.
std::shared_ptr<const Config> ConfigForCall(std::string path, const char* function) {
  std::shared_ptr<const Config> config = LoadConfig(path);
  const auto it = config->faults.find(function);
  if (it != config->faults.end() && it->second != FaultKind::None) {
    const FaultKind kind = it->second;
    config.reset();
    std::string().swap(path);
    CauseFault(kind);
  }
  return config;
}

// The library's load, traced in the configuration beside it.
struct LoadTrace {
  LoadTrace() { AppendLine(LoadConfig(ConfigBesideLibrary())->calls, "load"); }
} const kLoadTrace;

}  // namespace
}  // namespace tarnex::sim

using namespace tarnex::sim;

extern "C" {

std::uint32_t TARNEX_STDCALL zxGetVersion() {
  const std::shared_ptr<const Config> config = ConfigForCall(CurrentConfigPath(), "zxGetVersion");
  const Config& c = *config;
  Enter(c, "zxGetVersion");
  return c.failures.count("zxGetVersion") != 0 ? 0 : c.version;
}

const char* TARNEX_STDCALL zxGetVersionDescription() {
  static tarnex::platform::ThreadText& buffer = *new tarnex::platform::ThreadText;
  const std::shared_ptr<const Config> config =
      ConfigForCall(CurrentConfigPath(), "zxGetVersionDescription");
  const Config& c = *config;
  Enter(c, "zxGetVersionDescription");
  if (c.failures.count("zxGetVersionDescription") != 0) return nullptr;
  return buffer.Set(c.versionDescription);
}

std::int32_t TARNEX_STDCALL zxGetLastError(std::int32_t handle) {
  const std::shared_ptr<const Config> config =
      ConfigForCall(ConfigPathOf(handle), "zxGetLastError");
  const Config& c = *config;
  Enter(c, "zxGetLastError", std::to_string(handle));
  if (c.failures.count("zxGetLastError") != 0) return 0;
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.lastErrors.find(handle);
  return it != s.lastErrors.end() ? it->second : 0;
}

const char* TARNEX_STDCALL zxGetErrorDescription(std::int32_t code) {
  static tarnex::platform::ThreadText& buffer = *new tarnex::platform::ThreadText;
  const std::shared_ptr<const Config> config =
      ConfigForCall(CurrentConfigPath(), "zxGetErrorDescription");
  const Config& c = *config;
  Enter(c, "zxGetErrorDescription", std::to_string(code));
  if (c.failures.count("zxGetErrorDescription") != 0) return nullptr;
  std::string text;
  if (auto it = c.errorTexts.find(code); it != c.errorTexts.end()) {
    text = it->second;
  } else if (code == kUnknownHandle) {
    text = "Unknown instance handle";
  } else if (code == kUnsupportedMode) {
    text = "Unsupported request mode";
  } else {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    auto known = s.errorTexts.find(code);
    text = known != s.errorTexts.end() ? known->second : "Unknown error";
  }
  return buffer.Set(std::move(text));
}

std::int32_t TARNEX_STDCALL zxDlgGetRecNumber() {
  Enter(*ConfigForCall(CurrentConfigPath(), "zxDlgGetRecNumber"), "zxDlgGetRecNumber");
  return 0;
}

std::int32_t TARNEX_STDCALL zxInitInstance(const char* configPath) {
  const std::shared_ptr<const Config> config =
      ConfigForCall(configPath != nullptr ? configPath : "", "zxInitInstance");
  const std::string path = configPath != nullptr ? configPath : "";
  State& s = TheState();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.lastConfigPath = path;
  }
  const Config& c = *config;
  Enter(c, "zxInitInstance", path);
  if (!c.error.empty()) {
    RecordError(0, kBadConfig, "Bad configuration: " + c.error);
    return 0;
  }
  if (auto it = c.failures.find("zxInitInstance"); it != c.failures.end()) {
    RecordError(0, it->second.code, it->second.description);
    return 0;
  }
  std::lock_guard<std::mutex> guard(s.lock);
  std::int32_t handle = 0;
  do {
    handle = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.firstHandle) +
                                       static_cast<std::uint32_t>(s.issued++));
  } while (handle == 0 || s.instances.count(handle) != 0);
  s.instances[handle] = Instance{path, ""};
  return handle;
}

std::int32_t TARNEX_STDCALL zxReleaseInstance(std::int32_t handle) {
  const std::shared_ptr<const Config> config =
      ConfigForCall(ConfigPathOf(handle), "zxReleaseInstance");
  const Config& c = *config;
  Enter(c, "zxReleaseInstance", std::to_string(handle));
  if (Fails(c, "zxReleaseInstance", handle)) return 0;
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.instances.erase(handle);
  return 1;
}

const char* TARNEX_STDCALL zxAuthRequest(std::int32_t handle, std::int32_t mode,
                                         const char* request) {
  static tarnex::platform::ThreadText& buffer = *new tarnex::platform::ThreadText;
  const std::shared_ptr<const Config> config = ConfigForCall(ConfigPathOf(handle), "zxAuthRequest");
  const std::string text = request != nullptr ? request : "";
  const Config& c = *config;
  Trace(c, "zxAuthRequest", std::to_string(handle) + " " + std::to_string(mode) + " " + text);
  AppendLine(c.journal, text);
  WaitBeforeReply(c);
  RaiseIfConfigured(c, "zxAuthRequest");
  if (Fails(c, "zxAuthRequest", handle)) return nullptr;
  if (mode != tarnex::ZxAuthRequestMode) {
    RecordError(handle, kUnsupportedMode, "Unsupported request mode");
    return nullptr;
  }
  {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.instances[handle].lastRequest = text;
  }
  return buffer.Set(FillPlaceholders(TextFor(c, "reply", WordOf(text, 1)), text));
}

std::int32_t TARNEX_STDCALL zxAuthRequestAsync() {
  Enter(*ConfigForCall(CurrentConfigPath(), "zxAuthRequestAsync"), "zxAuthRequestAsync");
  return 0;
}

const char* TARNEX_STDCALL zxGetAuthReceipt(std::int32_t handle) {
  static tarnex::platform::ThreadText& buffer = *new tarnex::platform::ThreadText;
  return FetchText(*ConfigForCall(ConfigPathOf(handle), "zxGetAuthReceipt"), handle,
                   "zxGetAuthReceipt", "receipt", buffer);
}

const char* TARNEX_STDCALL zxGetAuthResult(std::int32_t handle) {
  static tarnex::platform::ThreadText& buffer = *new tarnex::platform::ThreadText;
  return FetchText(*ConfigForCall(ConfigPathOf(handle), "zxGetAuthResult"), handle,
                   "zxGetAuthResult", "result", buffer);
}

#ifndef ZORBIXSIM_NO_OPSTATUS
std::int32_t TARNEX_STDCALL zxGetOpStatus() {
  Enter(*ConfigForCall(CurrentConfigPath(), "zxGetOpStatus"), "zxGetOpStatus");
  return 0;
}
#endif

}  // extern "C"

// The definitions keep the types the binding looks them up with.
static_assert(std::is_same_v<decltype(&zxGetVersion), tarnex::TzxGetVersion>);
static_assert(std::is_same_v<decltype(&zxGetVersionDescription), tarnex::TzxGetVersionDescription>);
static_assert(std::is_same_v<decltype(&zxGetLastError), tarnex::TzxGetLastError>);
static_assert(std::is_same_v<decltype(&zxGetErrorDescription), tarnex::TzxGetErrorDescription>);
static_assert(std::is_same_v<decltype(&zxDlgGetRecNumber), tarnex::TzxDlgGetRecNumber>);
static_assert(std::is_same_v<decltype(&zxInitInstance), tarnex::TzxInitInstance>);
static_assert(std::is_same_v<decltype(&zxReleaseInstance), tarnex::TzxReleaseInstance>);
static_assert(std::is_same_v<decltype(&zxAuthRequest), tarnex::TzxAuthRequest>);
static_assert(std::is_same_v<decltype(&zxAuthRequestAsync), tarnex::TzxAuthRequestAsync>);
static_assert(std::is_same_v<decltype(&zxGetAuthReceipt), tarnex::TzxGetAuthReceipt>);
static_assert(std::is_same_v<decltype(&zxGetAuthResult), tarnex::TzxGetAuthResult>);
#ifndef ZORBIXSIM_NO_OPSTATUS
static_assert(std::is_same_v<decltype(&zxGetOpStatus), tarnex::TzxGetOpStatus>);
#endif
