// A gateway binding for tests: settings read from an xmlConfig block, a log
// in a temporary folder, the callback context and the TLowLvl made from
// them. Not thread-safe.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/log_lines.h"
#include "common/sim_gateway.h"
#include "common/test_util.h"
#include "driver/uLowLvl.h"
#include "support/uCallbacks.h"
#include "support/uLog.h"
#include "support/uXmlDom.h"
#include "xml/uParameters.h"
#include "xml/uqvXMLdata.h"

namespace tarnex::test {

// The seven settings with ZorbsslPath and KKMnumber as given (element texts
// of an xmlConfig block), the others at their defaults.
inline std::unique_ptr<TParameters> GatewaySettings(const std::string& zorbsslPath,
                                                    const std::string& kkmNumber = "1") {
  XmlDocument doc;
  EXPECT_EQ(doc.Parse("<Parameters><ZorbsslPath>" + zorbsslPath + "</ZorbsslPath><KKMnumber>" +
                      kkmNumber + "</KKMnumber></Parameters>"),
            "");
  TAuthTransactionResult answer(0);
  auto settings = std::make_unique<TParameters>(doc.Root(), TParamsFormat::pfXmlConfig, answer);
  EXPECT_TRUE(answer.IsOK());
  return settings;
}

class Binding {
 public:
  explicit Binding(const std::string& zorbsslPath, const std::string& kkmNumber = "1")
      : settings_(GatewaySettings(zorbsslPath, kkmNumber)),
        log_(std::make_unique<TLog>(logDir_.file("drv"), 1, 5, 0, 1)),
        callBacks_(log_.get()),
        lowLvl_(std::make_unique<TLowLvl>(*settings_, callBacks_, *log_, error_)) {}

  TLowLvl& operator*() { return *lowLvl_; }
  TLowLvl* operator->() { return lowLvl_.get(); }
  const std::string& CreateError() const { return error_; }

  // The log file, to be read while the log lives only by a test that waits
  // for what it looks for.
  std::string LogFile() const { return logDir_.file("drv_1.log"); }

  // Ends the binding and its log, then gives the log's lines.
  std::vector<std::string> LogLines() {
    lowLvl_.reset();
    log_.reset();
    return ReadLogLines(logDir_.file("drv_1.log"));
  }

 private:
  TempDir logDir_;
  std::unique_ptr<TParameters> settings_;
  std::unique_ptr<TLog> log_;
  TCallBacks callBacks_;
  std::string error_;
  std::unique_ptr<TLowLvl> lowLvl_;
};

// A simulator folder configured with `config`, a binding to it and one
// gateway instance made through the binding.
struct GatewaySession {
  explicit GatewaySession(const std::string& config, const std::string& kkmNumber = "1")
      : gateway(config), binding(gateway.Folder(), kkmNumber) {
    EXPECT_EQ(binding.CreateError(), "");
    EXPECT_EQ(binding->InitInstance(handle), "");
  }

  SimGateway gateway;
  Binding binding;
  std::int32_t handle = 0;
};

}  // namespace tarnex::test
