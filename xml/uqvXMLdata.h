// The answer document AUTHTRANSACTIONRESULT: the answer object that collects
// the outcome of one call (task, error codes and text, order, resulting
// operations, print block and, for initialisation, versions, options and the
// service menu) and writes it as the exact text the host receives.
//
// Thread safety: the answer object is used by one thread at a time (the
// thread that holds the driver instance's call lock), with one exception:
// SetAbortSuccess may run on another thread (an abort) at the same time as
// the owner's calls. The error fields are therefore kept under a small lock
// of their own, held only to copy them; SetError, SetErrorIfText, SetPreset,
// SetAbortSuccess, IsOK, Error, Clear and ToXML are safe against that one
// concurrent writer. Every other member is the owner thread's alone.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/uUnFiscXml_.h"
#include "xml/uXmlWriter.h"
#include "xml/uqvXMLenums.h"

namespace tarnex {

class TAuthOperation;

// One resulting operation of an answer: the element AUTHOPERATION.
class TAuthOperation_res {
 public:
  TAuthOperation_res(std::string payId, TTransactionStatus transactionStatus, std::int64_t value,
                     std::int32_t transactionNumber, std::int64_t extIntegerInfo,
                     std::string cardNum, std::string authCode, std::string owner,
                     bool needAskBeforePrint, bool needAfterPrint, std::string extInfo);

  // The answer's copy of a request operation: its identifier, status,
  // amount, numbers, card number, authorisation code, extInfo and payment
  // type; no owner and both print flags false.
  static std::unique_ptr<TAuthOperation_res> CreateFrom(const TAuthOperation& operation);

  // Appends the part to FExtInfo, after a "/" when FExtInfo is not empty.
  void AddExtInfo(std::string_view part);

  // The element AUTHOPERATION: the optional attributes only when set, and
  // EXTTRANSACTIONINFO with one part per non-empty "/"-separated piece
  // when FExtInfo is not empty.
  [[nodiscard]] TXmlElement ToXML() const;

  std::string FPayId;
  TTransactionStatus FTransactionStatus;
  std::int64_t FValue;  // hundredths of the currency unit
  std::int32_t FTransactionNumber;
  std::int64_t FExtIntegerInfo;
  TPayTransType FPayTransType;
  std::string FCardNum;
  std::string FAuthCode;
  std::string FOwner;
  bool FNeedAskBeforePrint;
  bool FNeedAfterPrint;
  std::string FExtInfo;  // parts joined by "/"
};

// The dialog a service-menu item may carry: the element DIALOGINFO.
struct TDialogInfo_item {
  TDialogType FDialogType;
  std::string FCaption;
};

// The base of the service menu's items.
class TMenuItem {
 public:
  explicit TMenuItem(std::string caption) : FCaption(std::move(caption)) {}
  virtual ~TMenuItem() = default;

  // The item's element.
  [[nodiscard]] virtual TXmlElement ToXML() const = 0;

  std::string FCaption;
};

// One item of the service menu: the element MENUITEM.
class TMenuItem_end : public TMenuItem {
 public:
  TMenuItem_end(std::string caption, std::string operationId, std::string parameter,
                std::string purposeToLock, std::string userRight,
                std::unique_ptr<TDialogInfo_item> dialogInfo);

  // MENUITEM with caption always, the other texts only when not empty and
  // the dialog, if any, as its only child.
  [[nodiscard]] TXmlElement ToXML() const override;

  std::string FOperationId;
  std::string FParameter;
  std::string FPurposeToLock;
  std::string FUserRight;
  std::unique_ptr<TDialogInfo_item> FDialogInfo;  // owned, or none
};

// The answer object of a driver instance.
class TAuthTransactionResult {
 public:
  // The three error fields, copied together.
  struct TErrorState {
    std::int32_t FHardErrorCode = 0;
    std::int32_t FSoftErrorCode = 0;
    std::string FErrorText;
  };

  // Task init, no error, protocol version 12, the program's version, the
  // options given, an empty print block, no operation and no menu.
  explicit TAuthTransactionResult(TDriverOptions options);
  TAuthTransactionResult(const TAuthTransactionResult&) = delete;
  TAuthTransactionResult& operator=(const TAuthTransactionResult&) = delete;

  // Back to an empty init answer: no error, protocol version -1, no
  // version, no options, no operation, a new empty print block, no menu.
  void Clear();

  // True when both codes are 0; the text is not looked at.
  bool IsOK() const;

  // Records the three values, an empty text too, replacing what was there.
  // Returns whether the text is not empty. Success is SetError(0, 0, "").
  bool SetError(std::int32_t hardErrorCode, std::int32_t softErrorCode, std::string_view errorText);

  // SetError when the text is not empty (result true); otherwise nothing
  // changes and the result is false.
  bool SetErrorIfText(std::int32_t hardErrorCode, std::int32_t softErrorCode,
                      std::string_view errorText);

  // Records the outcome that stands while a stage has not yet recorded its
  // own: like SetError, but an abort may replace it.
  void SetPreset(std::int32_t hardErrorCode, std::int32_t softErrorCode,
                 std::string_view errorText);

  // An abort's success, from another thread while a call runs: records
  // (0, 0, "") unless the call has recorded a failure with SetError, which
  // must reach the host whatever the abort says. Whatever the call records
  // afterwards replaces it. Returns whether it recorded.
  bool SetAbortSuccess();

  // A consistent copy of the three error fields.
  TErrorState Error() const;

  // Appends the operation, which the answer owns from then on; true. A null
  // operation changes nothing and gives false.
  bool AddOperation(std::unique_ptr<TAuthOperation_res> operation);

  // Appends the item's element to the menu, creating the menu on first use.
  // The item itself is not kept.
  void AddMenuItem(const TMenuItem& item);

  // The print block; replaced by Clear, so hold no reference across it.
  TPRINTUNFISCAL_Tag& PrintUnfiscal() { return *FPrintUnfiscal; }

  const std::vector<std::unique_ptr<TAuthOperation_res>>& Operations() const { return FOperations; }

  bool HasMenu() const { return FMenu.has_value(); }

  // The answer text, shaped by FTask. Changes nothing.
  [[nodiscard]] std::string ToXML() const;

  // Set directly by the driver core.
  TAuthTask FTask;
  std::string FOrderId;
  std::int32_t FProtocolVersion;
  std::string FDllVersion;
  TDriverOptions FOptions;

 private:
  void Record(std::int32_t hardErrorCode, std::int32_t softErrorCode, std::string_view errorText,
              bool failure);

  mutable std::mutex FErrorLock;  // guards FError and FFailureRecorded
  TErrorState FError;
  // Whether FError is a failure that SetError recorded, not a preset.
  bool FFailureRecorded = false;
  std::unique_ptr<TPRINTUNFISCAL_Tag> FPrintUnfiscal;
  std::optional<TXmlElement> FMenu;
  std::vector<std::unique_ptr<TAuthOperation_res>> FOperations;
};

}  // namespace tarnex
