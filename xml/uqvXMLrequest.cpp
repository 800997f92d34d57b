/*
 * Builds the request objects from received XML elements, with the reading done in their
 * constructors. Parse failures are kept as text, so FReadError or FParseError must be tested after
 * construction before the fields are relied on. A transaction builds a TAuthOperation for each
 * AUTHOPERATION until one fails, and passes that failure on as its own.
 */
#include "xml/uqvXMLrequest.h"

#include <string_view>
#include <utility>

#include "xml/uXMLcommon.h"

namespace tarnex {
namespace {

constexpr std::string_view kOperationRejected = "AUTHOPERATIONS ~ AUTHOPERATION ~ ";

constexpr std::string_view kPrintText = "PRINTTEXT";
constexpr std::string_view kOrder = "Order";
constexpr std::string_view kOperations = "AUTHOPERATIONS";
constexpr std::string_view kOperation = "AUTHOPERATION";
constexpr std::string_view kExtInfo = "EXTTRANSACTIONINFO";
constexpr std::string_view kExtInfoPart = "EXTTRANSACTIONINFOPART";
constexpr std::string_view kDialogInfo = "DIALOGINFO";

}  // namespace

TAuthOperation::TAuthOperation(const XmlElement& node) {
  // The || chain stops at the first failing reader, so no later reader can replace its text in
  // FReadError; fields read before it keep their values.
  if (!ReadStrAttr(node, "payId", FPayId, FReadError) ||
      !ReadTransactionStatusAttr(node, FTransactionStatus, FReadError) ||
      !ReadAmountAttr(node, FValue, FReadError) ||
      !ReadIntAttr(node, "transactionNumber", FTransactionNumber, FReadError) ||
      !ReadInt64Attr(node, "extIntegerInfo", FExtIntegerInfo, FReadError) ||
      !ReadInputTypeAttr(node, FInputType, FReadError)) {
    return;
  }
  // Optional: a failure only leaves the field empty or none.
  std::string ignored;
  // These failure texts must stay out of FReadError, because TAuthTransaction rejects an operation
  // whose FReadError is not empty.
  ReadStrAttr(node, "currencyId", FCurrencyId, ignored);
  ReadPayTransTypeAttr(node, FPayTransType, ignored);
  ReadStrAttr(node, "cardNum", FCardNum, ignored);
  ReadStrAttr(node, "authCode", FAuthCode, ignored);

  for (const XmlElement& part : node.Child(kExtInfo).Children(kExtInfoPart)) {
    const std::string value = part.Attr("value");
    // Skipping empty values avoids doubled separators: "a", "" and "b" give "a/b".
    if (value.empty()) continue;
    if (!FExtInfo.empty()) FExtInfo += '/';
    FExtInfo += value;
  }
}

// terminalId is taken before the task is checked, so it is filled in even when the task is
// rejected.
TAuthTransaction::TAuthTransaction(const XmlElement& node) : FTerminalId(node.Attr("terminalId")) {
  if (!ReadTaskAttr(node, FTask, FParseError)) return;
  std::string ignored;
  ReadBoolAttr(node, "afterPrint", FAfterPrint, ignored);
  FOrderId = node.Attr("orderId");
  FTerminalPrintDetailIdent = node.Attr("terminalPrintDetailIdent");
  FPrintText = node.ChildText(kPrintText);
  FOrder = node.Child(kOrder).DeepCopy();

  for (const XmlElement& element : node.Child(kOperations).Children(kOperation)) {
    auto operation = std::make_unique<TAuthOperation>(element);
    // If the second of three elements fails, FOperations still holds the first, so a filled list
    // does not prove an accepted request.
    if (!operation->FReadError.empty()) {
      FParseError.assign(kOperationRejected).append(operation->FReadError);
      return;
    }
    AddOperation(std::move(operation));
  }
}

void TAuthTransaction::AddOperation(std::unique_ptr<TAuthOperation> operation) {
  FOperations.push_back(std::move(operation));
}

TDialogInfo_oper::TDialogInfo_oper(const XmlElement& node)
    : FFromValue(node.Attr("from")), FToValue(node.Attr("to")) {}

TMenuOperation::TMenuOperation(const XmlElement& node)
    : FOperationId(node.Attr("operationId")), FParameter(node.Attr("parameter")) {
  const XmlElement dialog = node.Child(kDialogInfo);
  if (dialog) FDialogInfo = std::make_unique<TDialogInfo_oper>(dialog);
}

}  // namespace tarnex
