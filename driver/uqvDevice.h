// One driver instance: the configured driver of one instance number (the
// HTTP port). It is initialised from the first request of its number (the
// settings, its log, the protocol object and the initialisation answer),
// then takes every later request of the number through Call, one at a time,
// and the host's abort of a running request through Abort.
//
// Thread safety:
// - Create runs on one thread, before any other thread sees the instance.
// - Call may come from several threads; the call lock serialises them. A
//   call's ClientWaiting is called on the calling thread only.
// - Abort may come from any thread while a call runs. It never waits for the
//   call lock: it reads the busy flag and the running text under a small
//   state lock and records success through the answer object's own lock.
// - Destroy ends the instance's life once no call can use it any more (after
//   a call answered Done); it waits for a running Abort and is idempotent.
//   Calls and aborts that still hold the instance afterwards find it ended
//   and touch nothing of it. The object itself lives as long as the last
//   holder of its shared pointer.
// Lock order: the call lock, then the state lock or the log's lock; the life
// lock (Destroy, Abort), then the state lock, then the log's lock or the
// answer object's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "support/uExceptions.h"
#include "xml/uqvXMLenums.h"

namespace tarnex {

class TAuthTransactionResult;
class TCallBacks;
class TLog;
class TParameters;
class TProto;
class XmlDocument;
class XmlElement;

// The XML reader's failure: a text that is not well-formed, or one without
// a root element ("Error: no root element"). The reader's messages are its
// own, in UTF-8, and may quote the request. Its constructor is always
// inlined, so that the raising site, not the constructor, is recorded.
class EXmlParseError : public Exception {
 public:
  [[gnu::always_inline]] explicit EXmlParseError(std::string message)
      : Exception(std::move(message), TMessageEncoding::Utf8) {}
};

// A request that needs the protocol object reached an instance whose
// initialisation did not complete. Always inlined, as above.
class ENotInitialized : public Exception {
 public:
  [[gnu::always_inline]] ENotInitialized() : Exception("Driver instance is not initialized") {}
};

// A failure's message as the traps record it, in UTF-8: converted from the
// ANSI code page, in which the run-time and the system write theirs, unless
// the failure is one of the driver's own whose message is UTF-8 already.
[[nodiscard]] std::string FailureMessageUtf8(const std::exception& Failure);

// The hand-made initialisation answer that stands until the answer object
// can be written: AUTHTRANSACTIONRESULT with task init, the two codes, the
// error text, the protocol version and the program's version, and one
// OPTION with an empty Name; no declaration, no line break. The texts are
// escaped as attribute text.
[[nodiscard]] std::string MakeInitFallbackXML(std::int32_t HardErrorCode,
                                              std::int32_t SoftErrorCode,
                                              std::string_view ErrorText,
                                              std::int32_t ProtocolVersion);

// The log's configuration taken from the settings.
struct TLogSettings {
  std::int32_t Level;
  std::int32_t RotateSize;
  std::int32_t RotateCount;
};

// How a call ended.
enum class TCallOutcome : std::uint8_t {
  Answered,  // the answer is the request's answer
  Done,      // AUTHDONE answered: the instance has ended; remove it
  Ended,     // the instance had already ended; nothing was done
  Dropped,   // the caller had gone while the request waited; nothing was done
};

class TUQVdevice {
 public:
  // Initialises a new instance from the first request of its number. Its
  // log is the log of index InstanceNumber for the program file path
  // ProgramPath (TLog). Returns the instance in every case, initialised or
  // not, with the initialisation answer in OutXML(); every failure before
  // the answer is written is recorded in the answer, the log and an
  // exception report. Raises only when writing or logging the answer fails,
  // after destroying the half-built instance.
  [[nodiscard]] static std::shared_ptr<TUQVdevice> Create(std::int32_t InstanceNumber,
                                                          std::string_view InXML,
                                                          const std::string& ProgramPath);

  // Destroy, when it has not run.
  ~TUQVdevice();
  TUQVdevice(const TUQVdevice&) = delete;
  TUQVdevice& operator=(const TUQVdevice&) = delete;

  // One later request. Waits for the call lock. Answered or Done: Answer is
  // the answer text (also in OutXML()); every failure of the request itself
  // is answered with soft error 1. Ended: the instance has ended (an
  // earlier AUTHDONE); nothing is done and Answer is unchanged. Raises when
  // clearing the answer object or writing the answer fails; the instance
  // stays usable then.
  //
  // ClientWaiting says whether the request's caller still waits for the
  // answer (empty: always). It is asked once, only when the request waited:
  // the call lock was not free at once, or Waited says that the request had
  // already waited for an earlier instance of its number. When it says no,
  // the request is not run (nothing reaches the gateway, OutXML() and the
  // abort's running text stay as they were): the log's detail block starts
  // again, the ERR line "TerminalXMLCall dropped, the client has gone;
  // InXML:" CR LF and the request text is logged, and the outcome is
  // Dropped with Answer unchanged. A request that took the lock at once
  // runs to its end whatever its caller does. ClientWaiting runs under the
  // call lock and must not call into the instance; a failure of it leaves
  // the call like a failure to clear the answer object.
  [[nodiscard]] TCallOutcome Call(std::string_view InXML, std::string& Answer,
                                  const std::function<bool()>& ClientWaiting = {},
                                  bool Waited = false);

  // The host's abort: when a call is running with exactly this text (by the
  // user's locale, case-sensitively), records success in that call's
  // answer, unless the call has already recorded a failure, which stands;
  // whatever the call records afterwards replaces it. Logs what it did.
  // Does nothing once the instance is destroyed. Raises ENotInitialized for
  // an instance without a protocol object, after its ERR line.
  void Abort(std::string_view InXML);

  // Ends the instance: frees the protocol object and the callback context,
  // logs "UQV stop driver", closes the log, releases the settings and the
  // answer object. Only once no call can run any more (after Done, or before
  // the instance was handed out). Never fails.
  void Destroy() noexcept;

  // The configuration of the log for the settings (none: null): level,
  // rotation size and count. A LogRotateSize below 8192 counts in MiB.
  // Raises EIntOverflow when that size in bytes leaves 32 bits.
  [[nodiscard]] static TLogSettings LogSettings(const TParameters* Parameters);

  std::int32_t InstanceNumber() const { return FInstanceNumber; }
  // The last answer text: the initialisation answer until the first call.
  // For the thread that created the instance, or that holds its call lock.
  const std::string& OutXML() const { return FOutXML; }
  // True when the instance got its protocol object. Same rule as OutXML.
  bool Initialized() const { return FProto != nullptr; }
  // How many calls wait for the call lock at this moment; lets tests know
  // that a request has queued behind a running one.
  int WaitingCalls() const { return FWaitingCalls.load(); }

 private:
  struct TCreateTag {};

 public:
  // For Create only: the tag cannot be named elsewhere.
  TUQVdevice(TCreateTag, std::int32_t InstanceNumber, std::string ProgramPath);

 private:
  void Initialize(std::string_view InXML);
  [[nodiscard]] bool ReadFirstRequest(std::string_view InXML, std::int32_t& MaxProtocolVersion);
  void ReadSettings(const XmlElement& Block, bool DriverParametersForm);
  void CloseReading(std::string_view InXML);
  void FinishInitialization();
  [[nodiscard]] std::unique_ptr<TLog> CreateLog(std::int32_t InstanceNumber) const;
  [[nodiscard]] TCallOutcome DispatchRequest(const XmlElement& Root);
  void DispatchTransaction(const XmlElement& Root);
  TProto& Proto() const;
  void SetRunning(std::string_view InXML);
  void ClearBusy();
  void Log(std::int32_t Level, std::string_view Text) const;

  std::int32_t FInstanceNumber;
  std::unique_ptr<TParameters> FParameters;
  std::unique_ptr<TCallBacks> FCallBacks;
  std::unique_ptr<TLog> FLog;
  std::unique_ptr<TProto> FProto;
  std::unique_ptr<TAuthTransactionResult> FTransactionResult;
  std::string FRunningXML;  // under FStateLock
  bool FBusy = false;       // under FStateLock
  std::string FOutXML;
  std::mutex FCallLock;
  // Beside the fields above: the log's program file path; the driver's own
  // protocol version; whether an AUTHDONE ended the instance (under the
  // call lock); whether Destroy ran (under the life lock).
  std::string FProgramPath;
  std::int32_t FProtocolVersion = 2;
  bool FEnded = false;
  bool FDestroyed = false;
  std::mutex FStateLock;
  std::mutex FLifeLock;
  std::atomic<int> FWaitingCalls = 0;
};

}  // namespace tarnex
