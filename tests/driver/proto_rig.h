// A protocol object for tests, wired as a driver instance wires it: settings
// from an xmlConfig block that names a fresh gateway simulator folder, a log
// in a temporary folder, the callback context and the answer object. The
// request helpers prepare the answer as the request dispatch does (clear,
// task, orderId, the preset error) and return the written answer text. Not
// thread-safe, except Proto().Abortation() and Answer().Error().
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_lines.h"
#include "common/sim_gateway.h"
#include "common/test_util.h"
#include "driver/uProto.h"
#include "support/uCallbacks.h"
#include "support/uLog.h"
#include "support/uXmlDom.h"
#include "xml/uParameters.h"
#include "xml/uqvXMLdata.h"
#include "xml/uqvXMLenums.h"
#include "xml/uqvXMLrequest.h"

namespace tarnex::test {

// The identifier that ProtoRig's protocol objects give a new discount.
inline constexpr char kRigGuid[] = "{0F1E2D3C-4B5A-4697-8877-665544332211}";
inline std::string RigGuid() { return kRigGuid; }

// The document text for an answer written with two blanks per level of
// depth: each line's leading pairs of blanks become TABs, lines are joined
// by CR LF, and the declaration comes first.
inline std::string AnswerText(std::string_view lines) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    if (line.empty()) continue;
    text += "\r\n";
    while (line.starts_with("  ")) {
      text += '\t';
      line.remove_prefix(2);
    }
    text += line;
  }
  return text;
}

struct RigOptions {
  std::string sim = "";          // simulator settings (sim/README.md)
  std::string sendGuests = "0";  // the SendNumOfGuests setting
  bool library = true;           // false: ZorbsslPath names a folder without the library
  TProto::TGuidSource guid = &RigGuid;
};

class ProtoRig {
 public:
  explicit ProtoRig(const RigOptions& options)
      : answer_(OptionBit(TDriverOption::Discount) | OptionBit(TDriverOption::SeqTransactionID)) {
    gateway_.Configure(options.sim);
    const std::string folder = options.library ? gateway_.Folder() : EmptyFolder();
    XmlDocument doc;
    EXPECT_EQ(doc.Parse("<Parameters><ZorbsslPath>" + folder +
                        "</ZorbsslPath><KKMnumber>1</KKMnumber><SendNumOfGuests>" +
                        options.sendGuests + "</SendNumOfGuests></Parameters>"),
              "");
    settings_ = std::make_unique<TParameters>(doc.Root(), TParamsFormat::pfXmlConfig, answer_);
    EXPECT_TRUE(answer_.IsOK());
    log_ = std::make_unique<TLog>(logDir_.file("drv"), 1, 5, 0, 1);
    callBacks_ = std::make_unique<TCallBacks>(log_.get());
    proto_ = std::make_unique<TProto>(*log_, 2, *settings_, *callBacks_, answer_, options.guid);
  }

  TProto& Proto() { return *proto_; }
  TAuthTransactionResult& Answer() { return answer_; }
  const SimGateway& Gateway() const { return gateway_; }
  std::string EmptyFolder() const { return (emptyDir_.path() / "").string(); }

  // The answer to initialisation, as written after the protocol's creation.
  std::string InitAnswer() const { return answer_.ToXML(); }

  // An AUTHTRANSACTION, handled as the dispatch does once the request has
  // been read and its task and statuses checked. An error that leaves the
  // protocol object leaves this too.
  std::string Transaction(const std::string& request) {
    XmlDocument doc;
    EXPECT_EQ(doc.Parse(request), "");
    const TAuthTransaction transaction(doc.Root());
    EXPECT_EQ(transaction.FParseError, "");
    Prepare(transaction.FTask);
    answer_.FOrderId = transaction.FOrderId;
    proto_->ProcessTransaction(transaction);
    return answer_.ToXML();
  }

  // A MENUOPERATION.
  std::string Menu(const std::string& request) {
    XmlDocument doc;
    EXPECT_EQ(doc.Parse(request), "");
    const TMenuOperation menu(doc.Root());
    Prepare(TAuthTask::MenuOperation);
    proto_->MenuOperation(menu);
    return answer_.ToXML();
  }

  // An AUTHCLOSESHIFT.
  std::string CloseShift(const std::string& terminalId) {
    Prepare(TAuthTask::CloseShift);
    proto_->CloseShift(terminalId);
    return answer_.ToXML();
  }

  // Ends the protocol object and the log, then gives the log's lines.
  std::vector<std::string> LogLines() {
    proto_.reset();
    callBacks_.reset();
    log_.reset();
    return ReadLogLines(logDir_.file("drv_1.log"));
  }

 private:
  void Prepare(TAuthTask task) {
    answer_.Clear();
    answer_.SetPreset(0, 1, "TerminalXMLCall exception");
    answer_.FTask = task;
    answer_.SetPreset(0, 1, "TerminalXMLCall internal error: result is not filled");
  }

  SimGateway gateway_;
  TempDir emptyDir_;
  TempDir logDir_;
  TAuthTransactionResult answer_;
  std::unique_ptr<TParameters> settings_;
  std::unique_ptr<TLog> log_;
  std::unique_ptr<TCallBacks> callBacks_;
  std::unique_ptr<TProto> proto_;
};

// One AUTHOPERATION of a request; `ext` holds EXTTRANSACTIONINFOPART
// values separated by "|".
inline std::string Op(std::string_view payId, std::string_view type, std::string_view value,
                      std::string_view status = "created", std::string_view ext = "") {
  std::string xml = "<AUTHOPERATION payId=\"" + std::string(payId) + "\" transactionStatus=\"" +
                    std::string(status) + "\" value=\"" + std::string(value) +
                    "\" transactionNumber=\"17\" extIntegerInfo=\"5\" inputType=\"manual\"";
  if (!type.empty()) xml += " payTransType=\"" + std::string(type) + "\"";
  if (ext.empty()) return xml + "/>";
  xml += "><EXTTRANSACTIONINFO>";
  std::string_view rest = ext;
  for (;;) {
    const std::size_t bar = rest.find('|');
    xml += "<EXTTRANSACTIONINFOPART value=\"" + std::string(rest.substr(0, bar)) + "\"/>";
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return xml + "</EXTTRANSACTIONINFO></AUTHOPERATION>";
}

// An AUTHTRANSACTION with the order B-17, the operations and, before them,
// the extra children given.
inline std::string Tx(std::string_view task, const std::vector<std::string>& ops,
                      std::string_view extra = "") {
  std::string xml = "<AUTHTRANSACTION task=\"" + std::string(task) + "\" orderId=\"B-17\">" +
                    std::string(extra) + "<AUTHOPERATIONS>";
  for (const std::string& op : ops) xml += op;
  return xml + "</AUTHOPERATIONS></AUTHTRANSACTION>";
}

}  // namespace tarnex::test
