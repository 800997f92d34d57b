// The gateway binding: the driver's only road to the card terminal. It loads
// the gateway library zorbixssl.dll from the folder of the ZorbsslPath
// setting, binds its twelve functions and wraps the five calls of one
// terminal operation (create a gateway instance, send the request, fetch the
// result line, fetch the receipt, release the instance). Each wrapper logs
// its call and returns an error text, empty for success; nothing the library
// raises reaches the caller: neither an exception nor a processor fault (a
// bad memory access, a division by zero, an illegal instruction), which
// fails the call with "EXCEPTION: " and the fault's description and writes
// an exception report. The library is never unloaded.
//
// Thread safety: none of its own. One binding belongs to one driver
// instance and is used by one call at a time, under the instance's call
// lock; each library call blocks that thread until the library returns.
#pragma once

#include <cstdint>
#include <string>

#include "driver/uDeviceCnst.h"
#include "driver/uZorbixAbi.h"
#include "platform/dynlib.h"

namespace tarnex {

class TCallBacks;
class TLog;
class TParameters;

// One gateway request.
struct TRequest {
  TTerminalOperation Operation = TTerminalOperation::Sale;
  std::int64_t Amount = 0;  // hundredths of the currency unit
  std::int32_t TransactionNumber = 0;
  std::string RRN;              // reference number of the transaction to void; empty otherwise
  std::int32_t GuestCount = 0;  // sent only when above 0
};

class TLowLvl {
 public:
  // Sets up the library from the settings ZorbsslPath and KKMnumber, which
  // must have been read without error. `Error` is empty on success, else
  // the reason: with the library file missing, a KKMnumber outside 0 to 99,
  // a library that cannot be loaded or lacks a function, the binding is
  // unusable and every wrapper fails without calling the library; with a
  // failed version query it stays usable. The log and the callback context
  // stay the caller's and must outlive the binding. An exception raised by
  // the platform while the library is looked for or loaded leaves the
  // constructor.
  TLowLvl(const TParameters& Settings, TCallBacks& CallBacks, TLog& Log, std::string& Error);
  TLowLvl(const TLowLvl&) = delete;
  TLowLvl& operator=(const TLowLvl&) = delete;

  // A new gateway instance in `Handle`. Returns an empty text on success.
  [[nodiscard]] std::string InitInstance(std::int32_t& Handle);

  // Sends the request. On success ExitCode and ExitMessage hold the reply's
  // exit code and message; on failure they keep their earlier values.
  [[nodiscard]] std::string AuthRequest(std::int32_t Handle, const TRequest& Request);

  // Fetches the result line into AuthResult (empty after a failure).
  [[nodiscard]] std::string GetAuthResult(std::int32_t Handle);

  // The field of the last result line; empty when the line has no such
  // field.
  std::string GetResultField(TResultField Field) const;

  // Fetches the receipt into Receipt (empty after a failure).
  [[nodiscard]] std::string GetAuthReceipt(std::int32_t Handle);

  // Releases the gateway instance; a failure is only logged.
  void ReleaseInstance(std::int32_t Handle);

  std::uint16_t ExitCode() const { return FExitCode; }
  const std::string& ExitMessage() const { return FExitMessage; }  // UTF-8
  const std::string& Receipt() const { return FReceipt; }          // UTF-8
  const std::string& AuthResult() const { return FAuthResult; }    // UTF-8

 private:
  [[nodiscard]] std::string BindFunctions();
  [[nodiscard]] std::string QueryVersion();
  [[nodiscard]] std::string GetErrorText(std::int32_t Handle);
  bool Usable() const;
  std::string RequestText(const TRequest& Request) const;
  std::string TakeReply(const std::string& Reply);
  // A fetch of GetAuthResult or GetAuthReceipt into `Target`.
  [[nodiscard]] std::string Fetch(std::int32_t Handle, const char* Name, TzxGetAuthResult Function,
                                  std::uint32_t CodePage, std::string& Target);

  TLog* FLog;
  TCallBacks* FCallBacks;  // kept for the instance; used by no operation
  TzxGetVersion FzxGetVersion = nullptr;
  TzxGetVersionDescription FzxGetVersionDescription = nullptr;
  TzxGetLastError FzxGetLastError = nullptr;
  TzxGetErrorDescription FzxGetErrorDescription = nullptr;
  TzxDlgGetRecNumber FzxDlgGetRecNumber = nullptr;
  TzxInitInstance FzxInitInstance = nullptr;
  TzxReleaseInstance FzxReleaseInstance = nullptr;
  TzxAuthRequest FzxAuthRequest = nullptr;
  TzxAuthRequestAsync FzxAuthRequestAsync = nullptr;
  TzxGetAuthReceipt FzxGetAuthReceipt = nullptr;
  TzxGetAuthResult FzxGetAuthResult = nullptr;
  TzxGetOpStatus FzxGetOpStatus = nullptr;
  platform::LibraryHandle FLibHandle = nullptr;
  std::string FConfigPath;
  std::int32_t FKKMNumber = 0;
  std::uint16_t FExitCode = 0;
  std::string FExitMessage;
  std::string FReceipt;
  std::string FAuthResult;
};

}  // namespace tarnex
