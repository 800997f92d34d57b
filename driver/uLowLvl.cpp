#include "driver/uLowLvl.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/fault_trap.h"
#include "platform/file_system.h"
#include "support/uCallbacks.h"
#include "support/uCommon.h"
#include "support/uExceptions.h"
#include "support/uIntSyntax.h"
#include "support/uLog.h"
#include "support/uLogLevels.h"
#include "support/uStack32.h"
#include "xml/uParameters.h"

namespace tarnex {

// A processor fault inside the gateway library, raised as an exception like
// any other so that the binding's trap turns it into its error text.
class EGatewayFault : public Exception {
 public:
  [[gnu::always_inline]] explicit EGatewayFault(std::string message)
      : Exception(std::move(message)) {}
};

namespace {

constexpr const char* kLibraryName = "zorbixssl.dll";
constexpr const char* kConfigName = "zorbix.cfg";
constexpr const char* kExceptionPrefix = "EXCEPTION: ";
constexpr const char* kExceptionWithoutMessage = "EXCEPTION: an exception without a message";
constexpr const char* kRangeCheckError = "Range check error";
constexpr const char* kNotAvailable = "The gateway library zorbixssl.dll is not available";
constexpr std::uint32_t kVersionLimit = 2147483648u;

// The folder of the setting with a separator at its end. A trailing "\"
// counts as one everywhere, so that the Windows form of the setting (its
// default among them) keeps its meaning as a name.
std::string FolderOf(const std::string& setting) {
  constexpr char separator = platform::kPathDelimiter;
  if (!setting.empty() && (setting.back() == separator || setting.back() == '\\')) return setting;
  return setting + separator;
}

// Runs `body` (which returns an error text) and turns every exception it
// raises into an error text.
template <typename Body>
std::string Trapped(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    try {
      return kExceptionPrefix + AnsiToUtf8CP(CP_ACP, e.what());
    } catch (...) {
      return kExceptionWithoutMessage;
    }
  } catch (...) {
    return kExceptionWithoutMessage;
  }
}

// One library call as the trapped body sees it: the function, its
// arguments and its result, plain values all, since a fault abandons the
// body without unwinding it. A text result is measured inside the trap too,
// so that a text the library cannot give faults there, not in our copy.
template <typename F, typename... A>
struct GatewayCall {
  using Result = std::invoke_result_t<F, A...>;
  F function;
  std::tuple<A...> arguments;
  Result result{};
  std::size_t length = 0;

  static void Run(void* self) {
    auto& call = *static_cast<GatewayCall*>(self);
    call.result = std::apply(call.function, call.arguments);
    if constexpr (std::is_same_v<Result, const char*>) {
      if (call.result != nullptr) call.length = std::strlen(call.result);
    }
  }
};

// The exception report and the exception for a fault inside the library
// function `name`. Not inlined, so that the report shows the binding's
// call site above it.
[[noreturn, gnu::noinline]] void RaiseFault(const char* name, std::string message) {
  const EGatewayFault fault(std::move(message));
  DumpStack(fault, std::string(name) + " EXCEPTION:");
  throw fault;
}

// Runs the library function under the fault trap; a fault raises
// EGatewayFault.
template <typename F, typename... A>
GatewayCall<F, A...> TrappedCall(const char* name, F function, A... arguments) {
  GatewayCall<F, A...> call{function, {arguments...}};
  std::string fault;
  if (!platform::RunTrapped(&GatewayCall<F, A...>::Run, &call, fault)) RaiseFault(name, fault);
  return call;
}

template <typename F, typename... A>
std::invoke_result_t<F, A...> CallGateway(const char* name, F function, A... arguments) {
  return TrappedCall(name, function, arguments...).result;
}

// The same for a function that returns a text: nullopt for null.
template <typename F, typename... A>
std::optional<std::string> CallGatewayText(const char* name, F function, A... arguments) {
  const GatewayCall<F, A...> call = TrappedCall(name, function, arguments...);
  if (call.result == nullptr) return std::nullopt;
  return std::string(call.result, call.length);
}

template <typename F>
std::string Bind(platform::LibraryHandle library, const char* name, F& function) {
  void* address = nullptr;
  std::string error = GetProcAddressChecked(library, name, address);
  if (error.empty()) function = reinterpret_cast<F>(address);
  return error;
}

}  // namespace

TLowLvl::TLowLvl(const TParameters& Settings, TCallBacks& CallBacks, TLog& Log, std::string& Error)
    : FLog(&Log), FCallBacks(&CallBacks) {
  Error.clear();
  const TParameter* path = Settings.Get(piZorbsslPath);
  const std::string folder = FolderOf(path != nullptr ? path->FStringValue : std::string());
  // The setting is UTF-8 text, as every received value; the system and the
  // gateway take names in the ANSI code page.
  const std::string libraryPath = folder + kLibraryName;
  const std::string libraryFile = Utf8ToAnsi(libraryPath);
  if (!platform::FileExists(libraryFile)) {
    Error = "Library file " + libraryPath + " is not found";
    return;
  }
  FConfigPath = Utf8ToAnsi(folder + kConfigName);
  const TParameter* kkm = Settings.Get(piKKMnumber);
  FKKMNumber = kkm != nullptr ? kkm->FIntValue : 0;
  if (FKKMNumber < 0 || FKKMNumber > 99) {
    Error = "Wrong KKM number setting value " + std::to_string(FKKMNumber);
    return;
  }
  Error = LoadLibraryChecked(libraryFile, FLibHandle);
  if (!Error.empty()) return;
  Error = BindFunctions();
  if (!Error.empty()) return;
  Error = Trapped([this] { return QueryVersion(); });
}

std::string TLowLvl::BindFunctions() {
  std::string error;
  const auto bind = [&](const char* name, auto& function) {
    if (error.empty()) error = Bind(FLibHandle, name, function);
  };
  bind("zxGetVersion", FzxGetVersion);
  bind("zxGetVersionDescription", FzxGetVersionDescription);
  bind("zxGetLastError", FzxGetLastError);
  bind("zxGetErrorDescription", FzxGetErrorDescription);
  bind("zxDlgGetRecNumber", FzxDlgGetRecNumber);
  bind("zxInitInstance", FzxInitInstance);
  bind("zxReleaseInstance", FzxReleaseInstance);
  bind("zxAuthRequest", FzxAuthRequest);
  bind("zxAuthRequestAsync", FzxAuthRequestAsync);
  bind("zxGetAuthReceipt", FzxGetAuthReceipt);
  bind("zxGetAuthResult", FzxGetAuthResult);
  bind("zxGetOpStatus", FzxGetOpStatus);
  return error;
}

bool TLowLvl::Usable() const {
  return FzxGetVersion && FzxGetVersionDescription && FzxGetLastError && FzxGetErrorDescription &&
         FzxDlgGetRecNumber && FzxInitInstance && FzxReleaseInstance && FzxAuthRequest &&
         FzxAuthRequestAsync && FzxGetAuthReceipt && FzxGetAuthResult && FzxGetOpStatus;
}

std::string TLowLvl::QueryVersion() {
  const std::uint32_t v = CallGateway("zxGetVersion", FzxGetVersion);
  if (v >= kVersionLimit) return std::string(kExceptionPrefix) + kRangeCheckError;
  const auto part = [](std::uint32_t n) { return std::to_string(n); };
  FLog->Write(llALW, std::string(kLibraryName) + " version numbers[Main " + part(v / 1000000) +
                         ", Release " + part(v % 1000000 / 10000) + ", Build[Error " +
                         part(v % 10000 / 100) + ", Change " + part(v % 100) + "]] (" + part(v) +
                         ")");
  const std::string description = AnsiToUtf8CP(
      CP_ACP, CallGatewayText("zxGetVersionDescription", FzxGetVersionDescription).value_or(""));
  FLog->Write(llALW, std::string(kLibraryName) + " version description " + description);
  return {};
}

std::string TLowLvl::GetErrorText(std::int32_t Handle) {
  const std::int32_t code = CallGateway("zxGetLastError", FzxGetLastError, Handle);
  const std::string description = AnsiToUtf8CP(
      CP_ACP, CallGatewayText("zxGetErrorDescription", FzxGetErrorDescription, code).value_or(""));
  return std::to_string(code) + " (" + description + ")";
}

std::string TLowLvl::InitInstance(std::int32_t& Handle) {
  Handle = 0;
  FLog->Write(llSER, "enter zxInitInstance(" + AnsiToUtf8CP(CP_ACP, FConfigPath) + ")");
  const std::string error = Usable() ? Trapped([&] {
    Handle = CallGateway("zxInitInstance", FzxInitInstance, FConfigPath.c_str());
    return Handle != 0 ? std::string() : GetErrorText(0);
  })
                                     : kNotAvailable;
  if (error.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%.8X", static_cast<unsigned>(Handle));
    FLog->Write(llSER, std::string("leave zxInitInstance() -> ") + hex);
  } else {
    FLog->Write(llERR, "leave zxInitInstance() -> FAIL " + error);
  }
  return error;
}

std::string TLowLvl::RequestText(const TRequest& Request) const {
  const auto op = static_cast<std::size_t>(Request.Operation);
  if (op >= TerminalOperationCount) throw ERangeError(kRangeCheckError);
  std::string text = std::to_string(FKKMNumber) + " " + std::to_string(OpCodes[op]) + " " +
                     std::to_string(Request.Amount) + " " +
                     std::to_string(Request.TransactionNumber);
  if (Request.GuestCount > 0) text += " {#guest=" + std::to_string(Request.GuestCount) + "}";
  if (!Request.RRN.empty()) text += " " + Request.RRN;
  return text;
}

// The exit code and message out of a reply; an error text when its first
// token is no exit code.
std::string TLowLvl::TakeReply(const std::string& Reply) {
  const std::string token = GetDelimitedField(Reply, " ", 1);
  std::int32_t code = 0;
  if (!TryStrToInt32(token, code) || code < 0 || code > 65535) {
    return "Invalid exit code value " + token;
  }
  std::string message = AnsiToUtf8CP(CP_ACP, GetDelimitedField(Reply, "\"", 2));
  FExitCode = static_cast<std::uint16_t>(code);
  FExitMessage = std::move(message);
  return {};
}

std::string TLowLvl::AuthRequest(std::int32_t Handle, const TRequest& Request) {
  std::string reply;
  const std::string error = Trapped([&] {
    const std::string text = RequestText(Request);
    FLog->Write(llSER,
                "enter zxAuthRequest(" +
                    std::string(OpDescriptions[static_cast<std::size_t>(Request.Operation)]) +
                    ") -> " + text);
    if (!Usable()) return std::string(kNotAvailable);
    std::optional<std::string> p =
        CallGatewayText("zxAuthRequest", FzxAuthRequest, Handle, ZxAuthRequestMode, text.c_str());
    if (!p) return GetErrorText(Handle);
    reply = std::move(*p);
    return TakeReply(reply);
  });
  if (error.empty()) {
    FLog->Write(llSER, "leave zxAuthRequest() -> " + AnsiToUtf8CP(CP_ACP, reply));
  } else {
    FLog->Write(llERR, "leave zxAuthRequest() -> FAIL " + error);
  }
  return error;
}

std::string TLowLvl::Fetch(std::int32_t Handle, const char* Name, TzxGetAuthResult Function,
                           std::uint32_t CodePage, std::string& Target) {
  Target.clear();
  const std::string error = Usable() ? Trapped([&] {
    const std::optional<std::string> p = CallGatewayText(Name, Function, Handle);
    if (!p) return GetErrorText(Handle);
    Target = AnsiToUtf8CP(CodePage, *p);
    return std::string();
  })
                                     : kNotAvailable;
  if (error.empty()) {
    FLog->Write(llSER, std::string(Name) + "() -> " + Target);
  } else {
    FLog->Write(llERR, std::string(Name) + "() -> FAIL " + error);
  }
  return error;
}

std::string TLowLvl::GetAuthResult(std::int32_t Handle) {
  return Fetch(Handle, "zxGetAuthResult", FzxGetAuthResult, CP_ACP, FAuthResult);
}

std::string TLowLvl::GetAuthReceipt(std::int32_t Handle) {
  return Fetch(Handle, "zxGetAuthReceipt", FzxGetAuthReceipt, CP_OEM_RUSSIAN, FReceipt);
}

std::string TLowLvl::GetResultField(TResultField Field) const {
  const auto k = static_cast<std::size_t>(Field);
  if (k >= ResultFieldCount) return {};
  return GetDelimitedField(FAuthResult, ",", ResultFieldNumbers[k]);
}

void TLowLvl::ReleaseInstance(std::int32_t Handle) {
  const std::string error = Usable() ? Trapped([&] {
    return CallGateway("zxReleaseInstance", FzxReleaseInstance, Handle) != 0 ? std::string()
                                                                             : GetErrorText(Handle);
  })
                                     : kNotAvailable;
  if (error.empty()) {
    FLog->Write(llSER, "zxReleaseInstance()");
  } else {
    FLog->Write(llERR, "zxReleaseInstance() -> FAIL " + error);
  }
}

}  // namespace tarnex
