// The host's request documents once the driver is initialised: a
// transaction (AUTHTRANSACTION with its AUTHOPERATION elements) and the
// choice of a service-menu item (MENUOPERATION). Each object reads its
// element through the attribute readers of xml/uXMLcommon.h, keeps the
// values for the driver core and records the first failure as a text, so
// that the dispatch can answer with it instead of running the request.
// Elements and attributes are found by the received-document name rule;
// of a named child only the first direct one counts.
//
// Thread safety: each object belongs to the thread of one request; it is
// not changed after its construction and may then be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/uXmlDom.h"
#include "xml/uqvXMLenums.h"

namespace tarnex {

// One AUTHOPERATION of a request.
class TAuthOperation {
 public:
  // Reads the required attributes payId, transactionStatus, value,
  // transactionNumber, extIntegerInfo and inputType in that order; the
  // first that fails leaves its text in FReadError and ends the reading
  // (nothing after it is read). Then the optional currencyId, payTransType,
  // cardNum and authCode (a bad or absent one leaves its field empty or
  // none) and the non-empty EXTTRANSACTIONINFOPART values, joined by "/".
  // An empty FReadError means the operation is valid. Raises EIntOverflow
  // for an amount whose hundredths do not fit in 64 bits.
  explicit TAuthOperation(const XmlElement& node);

  std::string FPayId;
  std::int64_t FValue = 0;  // hundredths of the currency unit
  std::int32_t FTransactionNumber = 0;
  TTransactionStatus FTransactionStatus = TTransactionStatus::NoTransaction;
  std::int64_t FExtIntegerInfo = 0;
  TInputType FInputType = TInputType::Manual;
  std::string FCurrencyId;
  TPayTransType FPayTransType = TPayTransType::None;
  std::string FCardNum;
  std::string FAuthCode;
  std::string FExtInfo;
  std::string FReadError;
};

// The accepted operations of a transaction, in document order; owned.
using TarAuthOperation = std::vector<std::unique_ptr<TAuthOperation>>;

// One AUTHTRANSACTION request.
class TAuthTransaction {
 public:
  // Reads terminalId, then the required task: when it fails, FParseError is
  // the reader's text and nothing else is read. Then afterPrint (false
  // unless "1"), orderId, terminalPrintDetailIdent, the text of PRINTTEXT,
  // a deep copy of Order, and every AUTHOPERATION of the first
  // AUTHOPERATIONS. The first operation that fails sets FParseError to
  // "AUTHOPERATIONS ~ AUTHOPERATION ~ " and its FReadError and is dropped;
  // the operations before it stay, those after it are not read. An empty
  // FParseError means the request is valid. Raises EIntOverflow for an
  // amount that does not fit; everything built so far is then freed.
  explicit TAuthTransaction(const XmlElement& node);

  TAuthTransaction(const TAuthTransaction&) = delete;
  TAuthTransaction& operator=(const TAuthTransaction&) = delete;

  // Appends the operation to FOperations, which takes it over.
  void AddOperation(std::unique_ptr<TAuthOperation> operation);

  std::string FTerminalId;
  TAuthTask FTask = TAuthTask::Init;
  bool FAfterPrint = false;
  std::string FOrderId;
  std::string FTerminalPrintDetailIdent;
  std::string FPrintText;
  TarAuthOperation FOperations;
  // The Order element, copied whole; its names keep the request's rule.
  XmlElementCopy FOrder;
  std::string FParseError;
};

// One DIALOGINFO of a MENUOPERATION.
class TDialogInfo_oper {
 public:
  // Takes the attributes from and to (each empty when absent).
  explicit TDialogInfo_oper(const XmlElement& node);

  std::string FFromValue;
  std::string FToValue;
};

// One MENUOPERATION request. It has no failure of its own.
class TMenuOperation {
 public:
  // Takes operationId and parameter (each empty when absent) and, when
  // there is a DIALOGINFO child, the dialog information of the first one.
  explicit TMenuOperation(const XmlElement& node);

  std::string FOperationId;
  std::string FParameter;
  std::unique_ptr<TDialogInfo_oper> FDialogInfo;  // null when there is none
};

}  // namespace tarnex
