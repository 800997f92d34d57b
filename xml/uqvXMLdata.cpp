/*
 * Holds the answer to a request and serializes it for the host. Operations, menu items and the
 * print block are collected first, and TAuthTransactionResult::ToXML then writes the parts that
 * belong to the current task. The error codes, their text and the failure mark form one state
 * under FErrorLock, changed through Record and SetAbortSuccess. The other fields are used here
 * without that lock, so filling, clearing and writing the answer must not overlap between threads.
 */
#include "xml/uqvXMLdata.h"

#include <utility>

#include "support/uCommon.h"
#include "xml/uXMLcommon.h"
#include "xml/uqvXMLrequest.h"

namespace tarnex {

namespace {

constexpr std::int32_t kCreatedProtocolVersion = 12;
// An Init answer written after Clear carries protocolVersion -1 and an empty dllVersion unless
// these fields are set again.
constexpr std::int32_t kClearedProtocolVersion = -1;

}  // namespace

TAuthOperation_res::TAuthOperation_res(std::string payId, TTransactionStatus transactionStatus,
                                       std::int64_t value, std::int32_t transactionNumber,
                                       std::int64_t extIntegerInfo, std::string cardNum,
                                       std::string authCode, std::string owner,
                                       bool needAskBeforePrint, bool needAfterPrint,
                                       std::string extInfo)
    : FPayId(std::move(payId)),
      FTransactionStatus(transactionStatus),
      FValue(value),
      FTransactionNumber(transactionNumber),
      FExtIntegerInfo(extIntegerInfo),
      FPayTransType(TPayTransType::None),
      FCardNum(std::move(cardNum)),
      FAuthCode(std::move(authCode)),
      FOwner(std::move(owner)),
      FNeedAskBeforePrint(needAskBeforePrint),
      FNeedAfterPrint(needAfterPrint),
      FExtInfo(std::move(extInfo)) {}

// The owner is left empty and both print flags are false, since they are not taken from the
// request's operation. The payment type is copied afterwards because the constructor has no
// argument for it and sets None.
std::unique_ptr<TAuthOperation_res> TAuthOperation_res::CreateFrom(
    const TAuthOperation& operation) {
  auto result = std::make_unique<TAuthOperation_res>(
      operation.FPayId, operation.FTransactionStatus, operation.FValue,
      operation.FTransactionNumber, operation.FExtIntegerInfo, operation.FCardNum,
      operation.FAuthCode, std::string(), false, false, operation.FExtInfo);
  result->FPayTransType = operation.FPayTransType;
  return result;
}

// The slash is the separator at which ToXML splits the text again, so a part that itself contains
// a slash comes out as several elements.
void TAuthOperation_res::AddExtInfo(std::string_view part) {
  if (!FExtInfo.empty()) FExtInfo += '/';
  FExtInfo += part;
}

TXmlElement TAuthOperation_res::ToXML() const {
  TXmlElement element("AUTHOPERATION");
  element.SetAttr("payId", FPayId);
  element.SetAttr("transactionStatus", NameOf(FTransactionStatus));
  // A zero value is left out, whereas transactionNumber and extIntegerInfo are written even when
  // they are 0.
  if (FValue != 0) element.SetAttr("value", FormatAmount(FValue));
  element.SetAttr("transactionNumber", std::to_string(FTransactionNumber));
  element.SetAttr("extIntegerInfo", std::to_string(FExtIntegerInfo));
  if (FPayTransType != TPayTransType::None) {
    element.SetAttr("payTransType", NameOf(FPayTransType));
  }
  if (!FCardNum.empty()) element.SetAttr("cardNum", FCardNum);
  if (!FAuthCode.empty()) element.SetAttr("authCode", FAuthCode);
  if (!FOwner.empty()) element.SetAttr("owner", FOwner);
  element.SetAttr("needAskBeforePrint", NameOf(FNeedAskBeforePrint));
  element.SetAttr("needAfterPrint", NameOf(FNeedAfterPrint));
  if (!FExtInfo.empty()) {
    TXmlElement& info = element.AppendChild(TXmlElement("EXTTRANSACTIONINFO"));
    std::string_view rest = FExtInfo;
    // Empty pieces are skipped: "A//B" gives two parts, A and B, and a lone "/" leaves
    // EXTTRANSACTIONINFO without children. When no slash remains, the piece is the whole rest and
    // the loop ends after it.
    for (;;) {
      const std::size_t slash = rest.find('/');
      const std::string_view piece = rest.substr(0, slash);
      if (!piece.empty()) {
        info.AppendChild(TXmlElement("EXTTRANSACTIONINFOPART")).SetAttr("value", piece);
      }
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  return element;
}

TMenuItem_end::TMenuItem_end(std::string caption, std::string operationId, std::string parameter,
                             std::string purposeToLock, std::string userRight,
                             std::unique_ptr<TDialogInfo_item> dialogInfo)
    : TMenuItem(std::move(caption)),
      FOperationId(std::move(operationId)),
      FParameter(std::move(parameter)),
      FPurposeToLock(std::move(purposeToLock)),
      FUserRight(std::move(userRight)),
      FDialogInfo(std::move(dialogInfo)) {}

// The caption is written even when empty; the other texts appear only when they hold something,
// and DIALOGINFO only when dialog data was supplied.
TXmlElement TMenuItem_end::ToXML() const {
  TXmlElement element("MENUITEM");
  element.SetAttr("caption", FCaption);
  if (!FOperationId.empty()) element.SetAttr("operationId", FOperationId);
  if (!FParameter.empty()) element.SetAttr("parameter", FParameter);
  if (!FPurposeToLock.empty()) element.SetAttr("purposeToLock", FPurposeToLock);
  if (!FUserRight.empty()) element.SetAttr("userRight", FUserRight);
  if (FDialogInfo) {
    TXmlElement& dialog = element.AppendChild(TXmlElement("DIALOGINFO"));
    dialog.SetAttr("dialogType", NameOf(FDialogInfo->FDialogType));
    if (!FDialogInfo->FCaption.empty()) dialog.SetAttr("caption", FDialogInfo->FCaption);
  }
  return element;
}

TAuthTransactionResult::TAuthTransactionResult(TDriverOptions options)
    : FTask(TAuthTask::Init),
      FProtocolVersion(kCreatedProtocolVersion),
      FDllVersion(GetVersionString()),
      FOptions(options),
      FPrintUnfiscal(std::make_unique<TPRINTUNFISCAL_Tag>()) {}

void TAuthTransactionResult::Clear() {
  FTask = TAuthTask::Init;
  FOrderId.clear();
  // Besides emptying the error, this resets the failure mark, so SetAbortSuccess can take effect
  // again on the reused answer.
  SetError(0, 0, {});
  FProtocolVersion = kClearedProtocolVersion;
  FDllVersion.clear();
  FOptions = 0;
  FOperations.clear();
  // Replaced by a fresh block rather than reset to null, because ToXML dereferences the pointer
  // without a test.
  FPrintUnfiscal = std::make_unique<TPRINTUNFISCAL_Tag>();
  FMenu.reset();
}

bool TAuthTransactionResult::IsOK() const {
  std::lock_guard lock(FErrorLock);
  return FError.FHardErrorCode == 0 && FError.FSoftErrorCode == 0;
}

void TAuthTransactionResult::Record(std::int32_t hardErrorCode, std::int32_t softErrorCode,
                                    std::string_view errorText, bool failure) {
  // The copy is made before the lock, so the lock is held only for the swap.
  std::string text(errorText);
  // Declared after `text`, the lock is released before `text` is destroyed, so the old error text
  // swapped into it is also freed outside the lock. Codes, text and mark change together, and
  // Error never returns a mixture of two results.
  std::lock_guard lock(FErrorLock);
  FError.FHardErrorCode = hardErrorCode;
  FError.FSoftErrorCode = softErrorCode;
  FError.FErrorText.swap(text);
  FFailureRecorded = failure;
}

// The return value tells whether there is a text, not whether there is an error: (0, 1, "")
// records a failure and still returns false.
bool TAuthTransactionResult::SetError(std::int32_t hardErrorCode, std::int32_t softErrorCode,
                                      std::string_view errorText) {
  Record(hardErrorCode, softErrorCode, errorText, hardErrorCode != 0 || softErrorCode != 0);
  return !errorText.empty();
}

// Stores a provisional error. IsOK already reports it when a code is nonzero, but without the
// failure mark SetAbortSuccess may still replace it.
void TAuthTransactionResult::SetPreset(std::int32_t hardErrorCode, std::int32_t softErrorCode,
                                       std::string_view errorText) {
  Record(hardErrorCode, softErrorCode, errorText, false);
}

// Turns a provisional error into success but never overrides a recorded failure. After
// SetPreset(0, 1, "x") it clears the error and returns true; with a SetError(0, 1, "x") in between
// it returns false and changes nothing.
bool TAuthTransactionResult::SetAbortSuccess() {
  std::string replaced;  // released after the lock
  std::lock_guard lock(FErrorLock);
  if (FFailureRecorded) return false;
  FError.FHardErrorCode = 0;
  FError.FSoftErrorCode = 0;
  FError.FErrorText.swap(replaced);
  return true;
}

bool TAuthTransactionResult::SetErrorIfText(std::int32_t hardErrorCode, std::int32_t softErrorCode,
                                            std::string_view errorText) {
  // An empty text leaves the earlier error state as it was, whereas SetError would overwrite it.
  if (errorText.empty()) return false;
  return SetError(hardErrorCode, softErrorCode, errorText);
}

TAuthTransactionResult::TErrorState TAuthTransactionResult::Error() const {
  std::lock_guard lock(FErrorLock);
  return FError;
}

bool TAuthTransactionResult::AddOperation(std::unique_ptr<TAuthOperation_res> operation) {
  if (!operation) return false;
  FOperations.push_back(std::move(operation));
  return true;
}

void TAuthTransactionResult::AddMenuItem(const TMenuItem& item) {
  // The item is rendered now, so later changes to it do not reach the answer. Doing this before
  // FMenu is created also means that an exception here leaves no empty MENU behind.
  TXmlElement element = item.ToXML();
  if (!FMenu) FMenu.emplace("MENU");
  FMenu->AppendChild(std::move(element));
}

std::string TAuthTransactionResult::ToXML() const {
  // One copy taken under the lock supplies both codes and the text, so they match even if another
  // thread records an error during the writing.
  const TErrorState error = Error();
  // Written as it is walked: the print block and the root are not copied
  // into a tree first.
  TXmlTextWriter writer;
  writer.Open("AUTHTRANSACTIONRESULT");
  writer.Attr("task", NameOf(FTask));
  writer.Attr("hardErrorCode", std::to_string(error.FHardErrorCode));
  writer.Attr("softErrorCode", std::to_string(error.FSoftErrorCode));
  writer.Attr("errorText", error.FErrorText);
  switch (FTask) {
    case TAuthTask::Init:
      writer.Attr("protocolVersion", std::to_string(FProtocolVersion));
      writer.Attr("dllVersion", FDllVersion);
      writer.Open("OPTIONS");
      // The bit of each option is tested in table order. With no bit set, OPTIONS is still
      // written, as an empty element.
      for (std::size_t n = 0; n < DriverOptionNames.size(); ++n) {
        const auto option = static_cast<TDriverOption>(n);
        if ((FOptions & OptionBit(option)) != 0) {
          writer.Open("OPTION");
          writer.Attr("Name", NameOf(option));
          writer.Close();
        }
      }
      writer.Close();
      if (FMenu) writer.Element(*FMenu);
      break;
    case TAuthTask::MenuOperation:
    case TAuthTask::CloseShift:
      FPrintUnfiscal->WriteTo(writer);
      break;
    default:
      // Attributes must precede the first child, since opening PRINTUNFISCAL ends the root's start
      // tag.
      writer.Attr("orderId", FOrderId);
      FPrintUnfiscal->WriteTo(writer);
      // AUTHOPERATIONS is omitted when there are no operations, unlike PRINTUNFISCAL, which
      // appears here even when it has no blocks.
      if (!FOperations.empty()) {
        writer.Open("AUTHOPERATIONS");
        // The writer keeps only views of open element names. The temporary element lives until the
        // call returns, by which time its elements are closed again.
        for (const auto& operation : FOperations) writer.Element(operation->ToXML());
        writer.Close();
      }
      break;
  }
  writer.Close();
  return writer.Take();
}

}  // namespace tarnex
