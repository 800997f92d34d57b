// The protocol object of one driver instance: it turns the host's requests
// into terminal operations through the gateway binding, and their outcomes
// into the instance's answer object. At creation it writes the service menu
// into the answer and sets up the binding; for a transaction it applies the
// transaction rules (one payment, at most one discount) and runs a sale, a
// void or a technical cancel for the tasks authorize and void; for shift
// closing and the service menu it runs the service operation. Each terminal
// operation uses a gateway instance of its own, released before the
// operation returns on every path. The receipt of each terminal operation
// becomes one Unfiscal block of the answer's print block.
//
// Every outcome is recorded in the answer as hardErrorCode, softErrorCode
// and errorText; nothing is raised except the errors named at each
// operation, which leave for the caller's trap. Those answer operations the
// call made that did not reach the answer are released then.
//
// Thread safety: one call at a time, on the thread that holds the driver
// instance's call lock, except Abortation, which may run on another thread
// at the same time: it only records success through the answer object's
// locked error state, so it neither waits for the running call nor tears
// its writes, and nothing the call decides reads what it wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "driver/uDeviceCnst.h"

namespace tarnex {

class TAuthOperation_res;
class TAuthTransaction;
class TAuthTransactionResult;
class TCallBacks;
class TLog;
class TLowLvl;
class TMenuOperation;
class TParameters;
struct TRequest;

class TProto {
 public:
  // The source of new payment identifiers: a new GUID in registry form.
  // Raises when none can be made.
  using TGuidSource = std::string (*)();

  // Writes the four service-menu items into the answer's menu, then sets up
  // the gateway binding from the settings. Records the binding's error text
  // with (0, 1), else success; the menu is in the answer and the binding is
  // kept in both cases (an unusable binding fails every later operation at
  // its first call). The log, settings, callback context and answer stay
  // the caller's and must outlive the protocol object. An exception of the
  // platform while the library is loaded leaves the constructor.
  TProto(TLog& Log, std::int32_t MaxProtocolVersion, const TParameters& Parameters,
         TCallBacks& CallBacks, TAuthTransactionResult& TransactionResult,
         TGuidSource GuidSource = nullptr);
  ~TProto();
  TProto(const TProto&) = delete;
  TProto& operator=(const TProto&) = delete;

  // AUTHTRANSACTION, whose task and orderId the caller has put into the
  // answer. The first rule violation in document order records (0, 2): a
  // second payment or a second discount operation, or no payment at all.
  // authorize and void run the payment at the terminal; confirm marks the
  // payment confirmed; every other task returns the operations as they
  // came. The payment's operation and the discount's, if any, go into the
  // answer only when the transaction succeeded. Raises EIntOverflow for
  // the smallest 64-bit amount, EConvertError or ERangeError for a guest
  // count that is no 32-bit integer, and the GUID source's error; all of
  // them before any gateway call.
  void ProcessTransaction(const TAuthTransaction& Transaction);

  // AUTHCLOSESHIFT: the totals reconciliation; success recorded when it
  // succeeds, else its error stays. The terminal identifier is not used.
  void CloseShift(const std::string& TerminalId);

  // MENUOPERATION: the parameter "0" to "3" (by the integer syntax) runs
  // that service-menu item's operation and records success when it
  // succeeds; anything else records (0, 1, "Unknown menu: " + parameter)
  // and runs nothing.
  void MenuOperation(const TMenuOperation& MenuOperation);

  // An abort of the running call: records success (0, 0, "") unless the
  // call has already recorded a failure, which stands; does nothing else.
  // Whatever the running call records afterwards replaces it.
  void Abortation();

 private:
  bool ProcessPayment(const TAuthTransaction& Transaction, TAuthOperation_res& Payment,
                      std::unique_ptr<TAuthOperation_res>& Discount);
  bool ExecutePayment(bool IsSale, std::int32_t GuestCount, std::int64_t& DiscountAmount,
                      TAuthOperation_res& Payment);
  std::int32_t GuestCount(const TAuthTransaction& Transaction) const;
  void MapResult(TAuthOperation_res& Payment, std::int64_t& DiscountAmount);
  // Records the exit code with its message as (0, code) when it is not in
  // the accepted set; true when it is.
  bool CheckExitCode(std::span<const std::uint16_t> Accepted);
  bool ServiceOperation(TTerminalOperation Operation);
  // One terminal operation on a gateway instance of its own, released on
  // every path: the request, the exit code against the accepted set, the
  // result line, then ReadResult() and the receipt. Records the first
  // failure and answers false; true on success.
  template <typename OnResult>
  bool RunTerminalOperation(const TRequest& Request, std::span<const std::uint16_t> Accepted,
                            OnResult&& ReadResult);
  bool AddReceipt(std::int32_t Handle);

  TLog* FLog;
  const TParameters* FParameters;
  TCallBacks* FCallBacks;
  TAuthTransactionResult* FTransactionResult;
  std::int32_t FMaxProtocolVersion;  // kept from the host; no operation reads it
  TGuidSource FGuidSource;
  std::unique_ptr<TLowLvl> FLowLvl;
};

}  // namespace tarnex
