/*
 * Carries one terminal instance from its first request to its end. Create reads the settings,
 * opens the log with them, builds the protocol object and stores an initialisation answer; Call
 * then parses each later request, picks a handler by root name and writes the answer as XML. Both
 * paths share one answer object and preset an error text before a step, so that a step which stops
 * early still leaves a fitting answer. The call lock serialises requests, while Abort reaches the
 * running one through the state lock alone.
 */
#include "driver/uqvDevice.h"

#include <algorithm>
#include <array>
#include <limits>

#include "driver/uProto.h"
#include "platform/locale.h"
#include "support/uCallbacks.h"
#include "support/uCommon.h"
#include "support/uLoclz.h"
#include "support/uLog.h"
#include "support/uStack32.h"
#include "support/uXmlDom.h"
#include "support/uXmlText.h"
#include "xml/uParameters.h"
#include "xml/uXmlWriter.h"
#include "xml/uqvXMLdata.h"
#include "xml/uqvXMLrequest.h"

namespace tarnex {

namespace {

constexpr TDriverOptions kDriverOptions =
    OptionBit(TDriverOption::Discount) | OptionBit(TDriverOption::SeqTransactionID);

constexpr std::int32_t kDefaultMaxProtocolVersion = 2;
// 10 MiB written in bytes. It lies above kRotateSizeInBytesFrom, so LogSettings does not scale it.
constexpr std::int32_t kDefaultRotateSize = 10485760;
constexpr std::int32_t kDefaultRotateCount = 10;
// Sizes below this count in units of 1 MiB.
constexpr std::int32_t kRotateSizeInBytesFrom = 8192;

constexpr char kCrLf[] = "\r\n";
// Stands in FOutXML while a call runs; it is what gets logged, and what OutXML() keeps, when ToXML
// raises.
constexpr char kToXmlPreset[] = "TransactionResult.ToXML exception";
constexpr char kDroppedLine[] = "TerminalXMLCall dropped, the client has gone; InXML:";

// The first request's roots and the later requests' roots, matched with the
// letters a-z folded.
constexpr std::array<std::string_view, 2> kFirstRoots = {"AUTHINIT", "xmlConfig"};
// Positions in kFirstRoots, compared with the index FindName gives back; a change of order there
// must be made here too.
enum : std::size_t { frAuthInit, frXmlConfig };
constexpr std::array<std::string_view, 5> kCallRoots = {"AUTHINIT", "AUTHDONE", "AUTHCLOSESHIFT",
                                                        "AUTHTRANSACTION", "MENUOPERATION"};
// Positions in kCallRoots, used as the case labels in DispatchRequest. A root added to the array
// without a case there would leave the preset "result is not filled" as its answer.
enum : std::size_t { crAuthInit, crAuthDone, crAuthCloseShift, crAuthTransaction, crMenuOperation };

// Parses the text into the document; the reader's failure raises.
XmlElement ParseRequest(XmlDocument& Document, std::string_view Text) {
  // Parse reports a failure as text, and an empty text means success; it is turned into an
  // exception here so that the callers' traps record it.
  const std::string error = Document.Parse(Text);
  if (!error.empty()) throw EXmlParseError(error);
  return Document.Root();
}

// The root's MaxProtocolVersion, 2 when absent; raises for a text that is
// not an integer (its message quotes the text, as UTF-8) or a value outside
// 32 bits.
std::int32_t ReadMaxProtocolVersion(const XmlElement& Root) {
  std::int64_t value = kDefaultMaxProtocolVersion;
  const std::string error = Root.AttrInt64("MaxProtocolVersion", kDefaultMaxProtocolVersion, value);
  if (!error.empty()) throw EConvertError(error, TMessageEncoding::Utf8);
  // The attribute is read as 64 bits, so 2147483648 arrives intact and is refused here instead of
  // being cut down by the cast below.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw ERangeError("Range check error");
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t IntSetting(const TParameter* Entry, std::int32_t Default) {
  return Entry ? Entry->IntValueDef(Default) : Default;
}

// Multiplies with an overflow check: 2097151 gives 2147482624, while 2097152 would give 2147483648
// and raises.
std::int32_t TimesKiB(std::int32_t Value) {
  std::int32_t product = 0;
  if (__builtin_mul_overflow(Value, 1024, &product)) throw EIntOverflow();
  return product;
}

// The check of an AUTHTRANSACTION's task against its operations' statuses.
bool CombinationAllowed(const TAuthTransaction& Transaction) {
  // One unsuitable operation refuses the whole transaction. Tasks other than Authorize and Void
  // pass whatever the statuses are, and so does a transaction with no operations.
  for (const auto& operation : Transaction.FOperations) {
    const TTransactionStatus status = operation->FTransactionStatus;
    if (Transaction.FTask == TAuthTask::Authorize &&
        (status == TTransactionStatus::Authorized || status == TTransactionStatus::Confirmed)) {
      return false;
    }
    // A Void passes for an operation in status Authorized, for example, but one Canceled operation
    // beside it is enough to refuse the request.
    if (Transaction.FTask == TAuthTask::Void &&
        (status == TTransactionStatus::NoTransaction || status == TTransactionStatus::Canceled ||
         status == TTransactionStatus::Voided)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string FailureMessageUtf8(const std::exception& Failure) {
  // A failure that is not one of the driver's own gives null here and is converted. A UTF-8
  // message must skip the conversion, which would garble its non-ASCII letters.
  const auto* own = dynamic_cast<const Exception*>(&Failure);
  if (own != nullptr && own->Encoding() == TMessageEncoding::Utf8) return own->Message();
  return AnsiToUtf8CP(CP_ACP, Failure.what());
}

std::string MakeInitFallbackXML(std::int32_t HardErrorCode, std::int32_t SoftErrorCode,
                                std::string_view ErrorText, std::int32_t ProtocolVersion) {
  return "<AUTHTRANSACTIONRESULT task=\"init\" hardErrorCode=\"" + std::to_string(HardErrorCode) +
         "\" softErrorCode=\"" + std::to_string(SoftErrorCode) + "\" errorText=\"" +
         EscapeXmlAttr(ErrorText) + "\" protocolVersion=\"" + std::to_string(ProtocolVersion) +
         "\" dllVersion=\"" + EscapeXmlAttr(GetVersionString()) +
         "\"><OPTIONS><OPTION Name=\"\"/></OPTIONS></AUTHTRANSACTIONRESULT>";
}

TUQVdevice::TUQVdevice(TCreateTag, std::int32_t InstanceNumber, std::string ProgramPath)
    : FInstanceNumber(InstanceNumber), FProgramPath(std::move(ProgramPath)) {}

TUQVdevice::~TUQVdevice() { Destroy(); }

std::shared_ptr<TUQVdevice> TUQVdevice::Create(std::int32_t InstanceNumber, std::string_view InXML,
                                               const std::string& ProgramPath) {
  auto device = std::make_shared<TUQVdevice>(TCreateTag{}, InstanceNumber, ProgramPath);
  try {
    // Initialize traps failures of reading the request and of building the protocol object, so
    // such an instance still goes on to FinishInitialization and is returned.
    device->Initialize(InXML);
    device->FinishInitialization();
  } catch (...) {
    device->Destroy();
    throw;
  }
  return device;
}

void TUQVdevice::Initialize(std::string_view InXML) {
  // The driver's own protocol version is never below 2: a version part of 1 gives 2, a part of 5
  // gives 5.
  FProtocolVersion = std::max<std::int32_t>(GetVersionPart(2), 2);
  // Set before anything else can fail; FinishInitialization replaces it once there is an answer
  // object to write.
  FOutXML = MakeInitFallbackXML(0, 1, "Initialization exception", FProtocolVersion);
  try {
    std::int32_t maxProtocolVersion = kDefaultMaxProtocolVersion;
    bool accepted = false;
    try {
      accepted = ReadFirstRequest(InXML, maxProtocolVersion);
    } catch (...) {
      // The log is opened only after reading, because its level and sizes come from the settings.
      // It has to happen on the failure path too, or the failure would have no log to go to.
      CloseReading(InXML);  // a failure here replaces the reader's
      throw;
    }
    CloseReading(InXML);
    // No protocol object is built then; the answer keeps the error or preset left by
    // ReadFirstRequest.
    if (!accepted) return;
    // An accepted request has been through ReadSettings, so FParameters is not null here.
    LoadDictionary(FParameters->Get(piMsgLanguage)->FStringValue);
    FTransactionResult->SetPreset(0, 1, "Initialization protocol exception");
    FProto = std::make_unique<TProto>(*FLog, maxProtocolVersion, *FParameters, *FCallBacks,
                                      *FTransactionResult);
  } catch (const std::exception& e) {
    DumpStack(e, "Initialization exception:");
    Log(llERR, "Initialization exception: " + FailureMessageUtf8(e));
  } catch (...) {
    DumpStack("Initialization exception");
    Log(llERR, "Initialization exception");
  }
}

bool TUQVdevice::ReadFirstRequest(std::string_view InXML, std::int32_t& MaxProtocolVersion) {
  FTransactionResult = std::make_unique<TAuthTransactionResult>(kDriverOptions);
  TAuthTransactionResult& answer = *FTransactionResult;
  answer.SetPreset(0, 1, "On initialisation invalid AUTHINIT or xmlConfig xml format");
  XmlDocument document;
  const XmlElement root = ParseRequest(document, InXML);
  if (!root) return false;

  std::size_t which = 0;
  if (!FindName(kFirstRoots, root.Name(), which)) {
    answer.SetError(0, 1, "On initialisation must be AUTHINIT xml block");
    return false;
  }
  // Replaces the general preset now that the root is known. The plain "return false" exits below
  // rely on it for their error text.
  answer.SetPreset(0, 1,
                   which == frAuthInit
                       ? "On initialisation in AUTHINIT tag must be DriverParameters or "
                         "xmlConfig -> Parameters xml block"
                       : "On initialisation in xmlConfig tag must be Parameters xml block");
  MaxProtocolVersion = ReadMaxProtocolVersion(root);
  // The lower of the two versions is answered: with a driver version of 5 and a request that names
  // no maximum, the result is 2.
  answer.FProtocolVersion = std::min(FProtocolVersion, MaxProtocolVersion);

  XmlElement config = root;
  if (which == frAuthInit) {
    // DriverParameters takes precedence; an xmlConfig block beside it is not read.
    if (const XmlElement block = root.Child("DriverParameters")) {
      ReadSettings(block, true);
      return answer.IsOK();
    }
    config = root.Child("xmlConfig");
    if (!config) return false;
  }
  const XmlElement block = config.Child("Parameters");
  if (!block) return false;
  ReadSettings(block, false);
  return answer.IsOK();
}

void TUQVdevice::ReadSettings(const XmlElement& Block, bool DriverParametersForm) {
  // The settings reader is handed the answer object, and the caller's IsOK check afterwards
  // decides whether the settings are accepted.
  FParameters = std::make_unique<TParameters>(
      Block, DriverParametersForm ? TParamsFormat::pfDriverParameters : TParamsFormat::pfXmlConfig,
      *FTransactionResult);
}

void TUQVdevice::CloseReading(std::string_view InXML) {
  // FParameters may still be null when reading failed early; the log then opens with the default
  // settings.
  FLog = CreateLog(FInstanceNumber);
  // Receives a raw pointer to the log, so the log must be replaced or released only after this
  // object.
  FCallBacks = std::make_unique<TCallBacks>(FLog.get());
  Log(llALW, "========================Start " +
                 GetFileDescription("Velsor TARNEX terminal driver (HTTP)") + " Version " +
                 GetVersionString() + " ===============================");
  Log(llTLK, " ");
  Log(llALW, "InXML:" + std::string(kCrLf) + XmlTextForLog(InXML));
}

void TUQVdevice::FinishInitialization() {
  if (FTransactionResult) FOutXML = FTransactionResult->ToXML();
  // The log can be missing when its settings raised or it could not be opened; the answer text
  // above is ready all the same.
  if (!FLog) return;
  Log(llEXP, "OutXML:" + std::string(kCrLf) + FOutXML + kCrLf);
  FLog->EndInitBlock();
}

TLogSettings TUQVdevice::LogSettings(const TParameters* Parameters) {
  if (!Parameters) return {0, kDefaultRotateSize, kDefaultRotateCount};
  TLogSettings settings{};
  settings.Level = IntSetting(Parameters->Get(piLogLevel), 0);
  settings.RotateSize = IntSetting(Parameters->Find("LogRotateSize"), kDefaultRotateSize);
  // A setting of 20 becomes 20480 and then 20971520 bytes. The largest count that fits is 2047,
  // giving 2146435072; 2048 raises, and 8192 is already taken as bytes.
  if (settings.RotateSize < kRotateSizeInBytesFrom) {
    settings.RotateSize = TimesKiB(TimesKiB(settings.RotateSize));
  }
  settings.RotateCount = IntSetting(Parameters->Find("LogRotateCount"), kDefaultRotateCount);
  return settings;
}

std::unique_ptr<TLog> TUQVdevice::CreateLog(std::int32_t InstanceNumber) const {
  const TLogSettings settings = LogSettings(FParameters.get());
  return std::make_unique<TLog>(FProgramPath, InstanceNumber, settings.Level, settings.RotateSize,
                                settings.RotateCount);
}

TCallOutcome TUQVdevice::Call(std::string_view InXML, std::string& Answer,
                              const std::function<bool()>& ClientWaiting, bool Waited) {
  // Trying first tells whether the request had to wait, which a plain lock would not reveal.
  std::unique_lock call(FCallLock, std::try_to_lock);
  if (!call.owns_lock()) {
    ++FWaitingCalls;
    call.lock();
    --FWaitingCalls;
    Waited = true;
  }
  // Read under the call lock, since an AUTHDONE may have ended the instance while this request was
  // queued.
  if (FEnded) return TCallOutcome::Ended;
  // Only a request that waited is asked: its caller may have given up
  // meanwhile, and a sale run for nobody charges the card unseen.
  if (Waited && ClientWaiting && !ClientWaiting()) {
    if (FLog) FLog->ResetDetailBlock();
    Log(llERR, kDroppedLine + std::string(kCrLf) + XmlTextForLog(InXML));
    return TCallOutcome::Dropped;
  }
  SetRunning(InXML);
  // Clears the busy flag on every way out, exceptions included. Declared after the call lock, it
  // is destroyed before that lock is released, so it cannot clear the flag of the next call.
  struct TBusyGuard {
    TUQVdevice& device;
    ~TBusyGuard() { device.ClearBusy(); }
  } busy{*this};

  FOutXML = kToXmlPreset;
  // Missing when initialisation failed before or while making it; later requests still need
  // somewhere to record their errors.
  if (!FTransactionResult)
    FTransactionResult = std::make_unique<TAuthTransactionResult>(kDriverOptions);
  TAuthTransactionResult& answer = *FTransactionResult;
  answer.Clear();
  answer.SetPreset(0, 1, "TerminalXMLCall exception");
  TCallOutcome outcome = TCallOutcome::Answered;
  try {
    if (FLog) FLog->ResetDetailBlock();
    Log(llEXP, "TerminalXMLCall InXML:" + std::string(kCrLf) + XmlTextForLog(InXML));
    answer.SetPreset(0, 1, "TerminalXMLCall invalid input xml format");
    XmlDocument document;
    if (const XmlElement root = ParseRequest(document, InXML)) {
      answer.SetPreset(0, 1, "TerminalXMLCall internal error: result is not filled");
      outcome = DispatchRequest(root);
    }
  } catch (const std::exception& e) {
    DumpStack(e, "TerminalXMLCall EXCEPTION:");
    answer.SetError(0, 1, "TerminalXMLCall EXCEPTION: " + FailureMessageUtf8(e));
  } catch (...) {
    DumpStack("TerminalXMLCall EXCEPTION");
    answer.SetError(0, 1, "TerminalXMLCall EXCEPTION");
  }
  try {
    FOutXML = answer.ToXML();
  } catch (...) {
    Log(llEXP, "TerminalXMLCall OutXML:" + std::string(kCrLf) + FOutXML + kCrLf);
    throw;
  }
  Log(llEXP, "TerminalXMLCall OutXML:" + std::string(kCrLf) + FOutXML + kCrLf);
  Answer = FOutXML;
  // Set only after the answer has been written, so an AUTHDONE whose answer fails leaves the
  // instance usable.
  if (outcome == TCallOutcome::Done) FEnded = true;
  return outcome;
}

TCallOutcome TUQVdevice::DispatchRequest(const XmlElement& Root) {
  TAuthTransactionResult& answer = *FTransactionResult;
  const std::string name = Root.Name();
  std::size_t which = 0;
  if (!FindName(kCallRoots, name, which)) {
    answer.SetError(0, 1, "TerminalXMLCall unknow input xml data type: " + name);
    return TCallOutcome::Answered;
  }
  switch (which) {
    case crAuthInit:
      answer.FTask = TAuthTask::Init;
      // The running instance keeps its settings and protocol object; a repeated AUTHINIT only gets
      // this error.
      answer.SetError(
          0, 1,
          "Tried to ReInitialisation driver instance number " + std::to_string(FInstanceNumber));
      break;
    case crAuthDone:
      answer.FTask = TAuthTask::Done;
      answer.SetError(0, 0, "");
      return TCallOutcome::Done;
    case crAuthCloseShift:
      answer.FTask = TAuthTask::CloseShift;
      Proto().CloseShift(Root.Attr("terminalId"));
      break;
    case crAuthTransaction:
      DispatchTransaction(Root);
      break;
    case crMenuOperation: {
      answer.FTask = TAuthTask::MenuOperation;
      const TMenuOperation menu(Root);
      Proto().MenuOperation(menu);
      break;
    }
  }
  return TCallOutcome::Answered;
}

void TUQVdevice::DispatchTransaction(const XmlElement& Root) {
  TAuthTransactionResult& answer = *FTransactionResult;
  const TAuthTransaction transaction(Root);
  if (!transaction.FParseError.empty()) {
    answer.SetError(0, 1, "TerminalXMLCall input xml parse error: " + transaction.FParseError);
    return;
  }
  // Copied before the check, so that a refusal still names the task and the order.
  answer.FTask = transaction.FTask;
  answer.FOrderId = transaction.FOrderId;
  if (!CombinationAllowed(transaction)) {
    answer.SetError(0, 2, "TerminalXMLCall wrong combination Task and TransactionStatus");
    return;
  }
  Proto().ProcessTransaction(transaction);
}

TProto& TUQVdevice::Proto() const {
  // Raised inside Call's trap, this becomes an error answer; in Abort it is logged and passed on
  // to the caller.
  if (!FProto) throw ENotInitialized();
  return *FProto;
}

void TUQVdevice::SetRunning(std::string_view InXML) {
  // Text and flag change under one lock, so Abort cannot pair a busy flag with the previous
  // request's text.
  std::lock_guard state(FStateLock);
  FRunningXML = InXML;
  FBusy = true;
}

void TUQVdevice::ClearBusy() {
  std::lock_guard state(FStateLock);
  FBusy = false;
}

void TUQVdevice::Abort(std::string_view InXML) {
  // Held to the end, so that Destroy cannot free the protocol object or the log while they are in
  // use here.
  std::lock_guard life(FLifeLock);
  if (FDestroyed) return;
  Log(llEXP, "TerminalXMLAbort { begin" + std::string(kCrLf) + XmlTextForLog(InXML));
  enum { NotRunning, NotSame, Recorded } result = Recorded;
  {
    // Held from the comparison to the recording, so that success reaches
    // only the answer of the call that runs with this text.
    std::lock_guard state(FStateLock);
    if (!FBusy) {
      result = NotRunning;
    } else if (platform::CompareTextCollate(InXML, FRunningXML) != 0) {
      result = NotSame;
    } else {
      try {
        Proto().Abortation();
      } catch (...) {
        Log(llERR, "TerminalXMLAbort } FProto.Abortation excepted");
        throw;
      }
    }
  }
  // Logged after the state lock is released, so a slow log write does not hold up SetRunning or
  // ClearBusy in a call.
  switch (result) {
    case NotRunning:
      Log(llERR, "TerminalXMLAbort } error: not is runs");
      break;
    case NotSame:
      Log(llERR, "TerminalXMLAbort }  error: not is same xml");
      break;
    case Recorded:
      Log(llEXP, "TerminalXMLAbort } done");
      break;
  }
}

void TUQVdevice::Destroy() noexcept {
  std::lock_guard life(FLifeLock);
  if (FDestroyed) return;
  FDestroyed = true;
  // The protocol object goes first because it was built from the callbacks, log, settings and
  // answer object released below. The stop line must come before the log is reset, or it would be
  // lost.
  FProto.reset();
  FCallBacks.reset();
  Log(llEXP, "UQV stop driver");
  FLog.reset();
  FParameters.reset();
  FTransactionResult.reset();
}

void TUQVdevice::Log(std::int32_t Level, std::string_view Text) const {
  // Without a log the text is silently discarded, so callers need no check of their own; direct
  // uses of FLog do.
  if (FLog) FLog->Write(Level, Text);
}

}  // namespace tarnex
