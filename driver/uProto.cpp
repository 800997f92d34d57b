/*
 * Runs payments and service commands through one guarded gateway sequence and copies the outcome
 * into the shared answer object. ProcessTransaction picks the operations out of the request and
 * works on result copies, ProcessPayment chooses sale or reversal by sign, ExecutePayment builds
 * the request, and RunTerminalOperation carries it out. The binding holds the last exit code,
 * result line and receipt, so each is read right after the call that fetched it. A failing step
 * has already recorded its error and returns false; callers pass that on and write success only at
 * the end.
 */
#include "driver/uProto.h"

#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "driver/uLowLvl.h"
#include "support/uCommon.h"
#include "support/uExceptions.h"
#include "support/uGuid.h"
#include "support/uIntSyntax.h"
#include "support/uLog.h"
#include "support/uLogLevels.h"
#include "support/uXmlDom.h"
#include "xml/uParameters.h"
#include "xml/uUnFiscXml_.h"
#include "xml/uqvXMLdata.h"
#include "xml/uqvXMLrequest.h"

namespace tarnex {
namespace {

constexpr char kOnlyOnePayment[] =
    "For this terminal must be only one payment operation by transaction";
constexpr char kAtMostOneDiscount[] =
    "For this terminal must be not more than one discount operation by transaction";
constexpr char kNoPayment[] = "No payment operation in transaction";
constexpr char kUnknownMenu[] = "Unknown menu: ";
constexpr char kRangeCheckError[] = "Range check error";
// MapResult writes this marker and ExecutePayment searches for it. If it changed, references
// stored with the old marker would not be found and the reversal would go out as TechnCancelLast.
constexpr char kRrnMarker[] = "RRN=";
constexpr char kExtInfoSeparator[] = "/";

// Exit codes of the gateway's reply that count as success. 914 is accepted
// for payments only.
constexpr std::array<std::uint16_t, 5> kPaymentExitCodes = {0, 3, 20, 914, 959};
// Without 914, a service operation that ends with that code is recorded as the error (0, 914).
constexpr std::array<std::uint16_t, 4> kServiceExitCodes = {0, 3, 20, 959};

// Fields of the gateway's result line that a payment reads.
constexpr TResultField kFieldTransactionNumber = TResultField::Field4;
constexpr TResultField kFieldCardNum = TResultField::Field5;
constexpr TResultField kFieldDiscount = TResultField::Field8;
constexpr TResultField kFieldTotal = TResultField::Field9;
constexpr TResultField kFieldOwner = TResultField::Field13;
constexpr TResultField kFieldAuthCode = TResultField::Field17;
constexpr TResultField kFieldRrn = TResultField::Field18;

// The smallest 64-bit value has no positive counterpart: its negation would be
// 9223372036854775808, one above the maximum, and signed overflow is undefined. It therefore
// raises instead.
std::int64_t Negated(std::int64_t value) {
  if (value == std::numeric_limits<std::int64_t>::min()) throw EIntOverflow();
  return -value;
}

std::int64_t Absolute(std::int64_t value) { return value < 0 ? Negated(value) : value; }

// Releases a gateway instance when the terminal operation ends, whichever
// way it ends.
class TInstanceRelease {
 public:
  TInstanceRelease(TLowLvl& lowLvl, std::int32_t handle) : FLowLvl(lowLvl), FHandle(handle) {}
  ~TInstanceRelease() { FLowLvl.ReleaseInstance(FHandle); }
  // A copy would release the same handle a second time.
  TInstanceRelease(const TInstanceRelease&) = delete;
  TInstanceRelease& operator=(const TInstanceRelease&) = delete;

 private:
  TLowLvl& FLowLvl;
  std::int32_t FHandle;
};

// Calls onLine with each of the receipt's lines, in order: a line ends at
// CR LF, a lone CR or a lone LF; a break at the very end adds no empty line,
// empty lines inside stay. The lines are views into the receipt, so no line
// is copied before its print line is made.
template <typename OnLine>
void ForEachReceiptLine(std::string_view receipt, OnLine&& onLine) {
  std::size_t start = 0;
  // Example: "A\r\n\r\nB\n" gives "A", an empty line and "B"; after the last break start equals
  // the size, so the loop ends without a fourth line.
  while (start < receipt.size()) {
    const std::size_t end = receipt.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      onLine(receipt.substr(start));
      break;
    }
    onLine(receipt.substr(start, end - start));
    start = end + 1;
    // Takes CR LF as one break. The size test comes before the index, so a receipt ending in a
    // lone CR is not read past its end.
    if (receipt[end] == '\r' && start < receipt.size() && receipt[start] == '\n') ++start;
  }
}

}  // namespace

TProto::TProto(TLog& Log, std::int32_t MaxProtocolVersion, const TParameters& Parameters,
               TCallBacks& CallBacks, TAuthTransactionResult& TransactionResult,
               TGuidSource GuidSource)
    : FLog(&Log),
      FParameters(&Parameters),
      FCallBacks(&CallBacks),
      FTransactionResult(&TransactionResult),
      FMaxProtocolVersion(MaxProtocolVersion),
      FGuidSource(GuidSource != nullptr ? GuidSource : &CreateGuidString) {
  for (std::size_t i = 0; i < ServiceMenuCount; ++i) {
    // The index goes into the item as text, the form that MenuOperation parses back into an index
    // of ServiceMenuOperations. Captions, GUIDs and operations must therefore stay in the same
    // order.
    const TMenuItem_end item(std::string(ServiceMenuCaptions[i]), std::string(ServiceMenuGUIDs[i]),
                             std::to_string(i), std::string(), std::string(), nullptr);
    FTransactionResult->AddMenuItem(item);
  }
  std::string error;
  FLowLvl = std::make_unique<TLowLvl>(*FParameters, *FCallBacks, *FLog, error);
  if (!FTransactionResult->SetErrorIfText(0, 1, error)) FTransactionResult->SetError(0, 0, "");
}

// Defined here because deleting the TLowLvl held by the unique_ptr needs its complete type, which
// the header only forward declares.
TProto::~TProto() = default;

// The template body can stay in this source file because its callers, ExecutePayment and
// ServiceOperation, are here too.
template <typename OnResult>
bool TProto::RunTerminalOperation(const TRequest& Request, std::span<const std::uint16_t> Accepted,
                                  OnResult&& ReadResult) {
  std::int32_t handle = 0;
  if (FTransactionResult->SetErrorIfText(1, 0, FLowLvl->InitInstance(handle))) return false;
  // Created only after InitInstance succeeded, so a failed start releases nothing. From here on
  // each return, and an exception from ReadResult, releases the handle.
  const TInstanceRelease release(*FLowLvl, handle);
  if (FTransactionResult->SetErrorIfText(1, 0, FLowLvl->AuthRequest(handle, Request))) return false;
  // Must follow a successful AuthRequest: after a failed one the binding still holds the exit code
  // of an earlier operation.
  if (!CheckExitCode(Accepted)) return false;
  if (FTransactionResult->SetErrorIfText(2, 0, FLowLvl->GetAuthResult(handle))) return false;
  ReadResult();
  AddReceipt(handle);  // a receipt that cannot be fetched does not fail the operation
  // Also reached when AddReceipt has recorded (2, 0); the public methods then write (0, 0, "")
  // over it.
  return true;
}

void TProto::ProcessTransaction(const TAuthTransaction& Transaction) {
  const TAuthOperation* payment = nullptr;
  const TAuthOperation* discount = nullptr;
  // The first violation met ends the scan: for pay, discount, discount, pay the discount error is
  // recorded, not the payment one. A missing payment is known only after the loop, so two
  // discounts without a payment also give the discount error.
  for (const auto& operation : Transaction.FOperations) {
    if (operation->FPayTransType == TPayTransType::Pay) {
      if (payment != nullptr) {
        FTransactionResult->SetError(0, 2, kOnlyOnePayment);
        return;
      }
      payment = operation.get();
    } else if (operation->FPayTransType == TPayTransType::Discount) {
      if (discount != nullptr) {
        FTransactionResult->SetError(0, 2, kAtMostOneDiscount);
        return;
      }
      discount = operation.get();
    }
  }
  if (payment == nullptr) {
    FTransactionResult->SetError(0, 2, kNoPayment);
    return;
  }

  // Owned here until they pass to the answer; an error that escapes
  // releases them, since its answer is an error answer.
  std::unique_ptr<TAuthOperation_res> paymentRes = TAuthOperation_res::CreateFrom(*payment);
  std::unique_ptr<TAuthOperation_res> discountRes =
      discount != nullptr ? TAuthOperation_res::CreateFrom(*discount) : nullptr;

  // Starts as true because tasks that do not go to the terminal cannot fail here.
  bool succeeded = true;
  switch (Transaction.FTask) {
    case TAuthTask::Authorize:
    case TAuthTask::Void:
      succeeded = ProcessPayment(Transaction, *paymentRes, discountRes);
      break;
    case TAuthTask::Confirm:
      // Only the payment changes; a discount result keeps the status that CreateFrom gave it.
      paymentRes->FTransactionStatus = TTransactionStatus::Confirmed;
      break;
    default:
      break;
  }
  if (succeeded) FTransactionResult->SetError(0, 0, "");

  // The call's own outcome decides, not the answer's codes: an abort on
  // another thread may write those at any moment.
  if (succeeded) {
    FTransactionResult->AddOperation(std::move(paymentRes));
    if (discountRes) FTransactionResult->AddOperation(std::move(discountRes));
  }
}

bool TProto::ProcessPayment(const TAuthTransaction& Transaction, TAuthOperation_res& Payment,
                            std::unique_ptr<TAuthOperation_res>& Discount) {
  const bool isVoid = Transaction.FTask == TAuthTask::Void;
  // Void turns the direction round: voiding 1500 gives -1500, a reversal, while voiding -1500
  // gives 1500, a sale. Authorizing -1500 is a reversal too, and zero counts as one.
  // Payment.FValue itself is not changed here.
  const std::int64_t amount = isVoid ? Negated(Payment.FValue) : Payment.FValue;
  const bool isSale = amount > 0;
  // The count is read for sales only, so a malformed one cannot stop a reversal.
  const std::int32_t guestCount = isSale ? GuestCount(Transaction) : 0;
  // The identifier of a discount that the terminal may grant is made before
  // the terminal is asked: a failure to make it must not come after the
  // customer has been charged.
  const std::string discountPayId = Discount ? Discount->FPayId : FGuidSource();

  std::int64_t discountAmount = 0;
  if (!ExecutePayment(isSale, guestCount, discountAmount, Payment)) return false;

  // A discount granted by the terminal replaces the one from the request but keeps its identifier,
  // saved above in discountPayId. With zero or less, the request's discount, if any, stays as it
  // is.
  if (discountAmount > 0) {
    // Must come after ExecutePayment, since the copied card, authorization and reference fields
    // are those MapResult has just filled in.
    Discount = std::make_unique<TAuthOperation_res>(
        discountPayId, Payment.FTransactionStatus, discountAmount, Payment.FTransactionNumber,
        Payment.FExtIntegerInfo, Payment.FCardNum, Payment.FAuthCode, Payment.FOwner,
        Payment.FNeedAskBeforePrint, Payment.FNeedAfterPrint, Payment.FExtInfo);
    Discount->FPayTransType = TPayTransType::Discount;
  }

  const TTransactionStatus status =
      isVoid ? TTransactionStatus::Voided : TTransactionStatus::Confirmed;
  Payment.FTransactionStatus = status;
  if (Discount) Discount->FTransactionStatus = status;
  return true;
}

std::int32_t TProto::GuestCount(const TAuthTransaction& Transaction) const {
  const TParameter* send = FParameters->Get(piSendNumOfGuests);
  // Zero stands for "do not send": the binding sends a guest count only when it is above 0.
  if (send == nullptr || send->FIntValue == 0 || !Transaction.FOrder) return 0;
  const XmlElement guests = Transaction.FOrder.Element().Child("Guests");
  if (!guests) return 0;
  std::int64_t count = 0;
  if (std::string error = guests.AttrInt64("count", 0, count); !error.empty()) {
    throw EConvertError(error, TMessageEncoding::Utf8);  // it quotes the request's text
  }
  // Checked before the narrowing cast, which would turn 3000000000 into -1294967296.
  if (count < std::numeric_limits<std::int32_t>::min() ||
      count > std::numeric_limits<std::int32_t>::max()) {
    throw ERangeError(kRangeCheckError);
  }
  return static_cast<std::int32_t>(count);
}

bool TProto::ExecutePayment(bool IsSale, std::int32_t GuestCount, std::int64_t& DiscountAmount,
                            TAuthOperation_res& Payment) {
  DiscountAmount = 0;
  TRequest request;
  if (IsSale) {
    request.Operation = TTerminalOperation::Sale;
  } else {
    // Read before the terminal is asked, because MapResult later clears FExtInfo and stores the
    // new reference there.
    request.RRN = ExtractAfterMarker(Payment.FExtInfo, kExtInfoSeparator, kRrnMarker);
    request.Operation =
        request.RRN.empty() ? TTerminalOperation::TechnCancelLast : TTerminalOperation::Void;
  }
  // The direction lies in Operation, so the amount goes without a sign: -1500 is sent as 1500. The
  // smallest 64-bit value raises here, before a gateway instance exists.
  request.Amount = Absolute(Payment.FValue);
  request.TransactionNumber = Payment.FTransactionNumber;
  request.GuestCount = GuestCount;

  return RunTerminalOperation(request, kPaymentExitCodes,
                              [&] { MapResult(Payment, DiscountAmount); });
}

void TProto::MapResult(TAuthOperation_res& Payment, std::int64_t& DiscountAmount) {
  std::int32_t number = 0;
  // A field that is not an integer leaves the transaction number from the request in place.
  if (TryStrToInt32(FLowLvl->GetResultField(kFieldTransactionNumber), number)) {
    Payment.FTransactionNumber = number;
  }
  const std::string rrn = FLowLvl->GetResultField(kFieldRrn);
  std::int64_t extInteger = 0;
  // A reference such as "12A4" gives 0 here, but its full text is still kept below as "RRN=12A4".
  Payment.FExtIntegerInfo = TryStrToInt64(rrn, extInteger) ? extInteger : 0;
  Payment.FCardNum = FLowLvl->GetResultField(kFieldCardNum);
  Payment.FAuthCode = FLowLvl->GetResultField(kFieldAuthCode);
  Payment.FOwner = FLowLvl->GetResultField(kFieldOwner);
  Payment.FExtInfo.clear();
  if (!rrn.empty()) Payment.AddExtInfo(kRrnMarker + rrn);

  const std::string total = FLowLvl->GetResultField(kFieldTotal);
  std::int64_t value = 0;
  // The terminal's total replaces the requested amount. If it cannot be parsed, the requested
  // amount stays and the payment still counts as successful.
  if (TryStrToInt64(total, value)) {
    Payment.FValue = value;
  } else {
    FLog->Write(llWRN, "Wrong total amount format " + total + " in AuthResult");
  }

  // The discount field is one letter followed by the hundredths.
  const std::string discount = FLowLvl->GetResultField(kFieldDiscount);
  std::int64_t discountAmount = 0;
  // "D250" gives 250. The empty test must come first, since substr(1) on an empty view throws; an
  // unparsable field leaves the zero set by ExecutePayment.
  if (!discount.empty() && TryStrToInt64(std::string_view(discount).substr(1), discountAmount)) {
    DiscountAmount = discountAmount;
  }
}

bool TProto::CheckExitCode(std::span<const std::uint16_t> Accepted) {
  const std::uint16_t code = FLowLvl->ExitCode();
  for (const std::uint16_t accepted : Accepted) {
    if (code == accepted) return true;
  }
  FTransactionResult->SetError(0, code, FLowLvl->ExitMessage());
  return false;
}

bool TProto::ServiceOperation(TTerminalOperation Operation) {
  TRequest request;  // no amount, transaction number, reference or guests
  request.Operation = Operation;
  // The result line is still fetched, and a failed fetch fails the operation, but nothing is read
  // from it.
  return RunTerminalOperation(request, kServiceExitCodes, [] {});
}

void TProto::CloseShift(const std::string& /*TerminalId*/) {
  if (ServiceOperation(TTerminalOperation::TotalsReconcil)) FTransactionResult->SetError(0, 0, "");
}

void TProto::MenuOperation(const TMenuOperation& MenuOperation) {
  std::int32_t item = 0;
  // Text that is no integer becomes -1 and so takes the same error path as an index out of range.
  if (!TryStrToInt32(MenuOperation.FParameter, item)) item = -1;
  if (item < 0 || static_cast<std::size_t>(item) >= ServiceMenuCount) {
    FTransactionResult->SetError(0, 1, kUnknownMenu + MenuOperation.FParameter);
    return;
  }
  if (ServiceOperation(ServiceMenuOperations[static_cast<std::size_t>(item)])) {
    FTransactionResult->SetError(0, 0, "");
  }
}

void TProto::Abortation() { FTransactionResult->SetAbortSuccess(); }

bool TProto::AddReceipt(std::int32_t Handle) {
  if (FTransactionResult->SetErrorIfText(2, 0, FLowLvl->GetAuthReceipt(Handle))) return false;
  auto block = std::make_unique<TUnfiscal_Tag>();
  block->SetCutAfter("1");
  block->SetSlip("0");
  // The views point into the binding's receipt text, which stays unchanged during the loop because
  // no gateway call is made in it.
  ForEachReceiptLine(FLowLvl->Receipt(), [&block](std::string_view line) {
    block->AddLine(std::make_unique<TunfTextLine_Tag>(line));
  });
  FTransactionResult->PrintUnfiscal().AddUnfiscal(std::move(block));
  return true;
}

}  // namespace tarnex
