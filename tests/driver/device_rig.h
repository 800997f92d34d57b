// Driver instances for tests: a temporary folder that holds the instances'
// logs ("drv_<number>.log", through a program file path "drv" there) and the
// exception reports ("drv.stk"), the first requests that name a fresh
// gateway simulator, and readers for what the logs and reports show. The
// fixture points the reports and the entry functions' logs at its folder and
// back. Not thread-safe, except the readers of files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log_lines.h"
#include "common/sim_gateway.h"
#include "common/test_util.h"
#include "common/time_stamp_match.h"
#include "driver/uqvDevice.h"
#include "driver/uqvExport.h"
#include "platform/program.h"
#include "support/uStack32.h"

namespace tarnex::test {

// The settings block of the xmlConfig form; `extra` goes inside it.
inline std::string XmlConfigBlock(std::string_view zorbsslPath, std::string_view extra = "") {
  return "<Parameters><LogLevel>1</LogLevel><ZorbsslPath>" + std::string(zorbsslPath) +
         "</ZorbsslPath>" + std::string(extra) + "</Parameters>";
}

// An AUTHINIT whose settings name the gateway folder.
inline std::string AuthInit(std::string_view zorbsslPath, std::string_view extra = "") {
  return "<AUTHINIT MaxProtocolVersion=\"60\"><xmlConfig>" + XmlConfigBlock(zorbsslPath, extra) +
         "</xmlConfig></AUTHINIT>";
}

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What an answer to AUTHDONE holds.
inline const std::string kDone = "task=\"done\" hardErrorCode=\"0\" softErrorCode=\"0\"";

// Waits until `done` holds, polling the files it reads; false after ten
// seconds.
template <typename Condition>
bool WaitUntil(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStkProgramPath(program_);
    SetInstanceLogProgramPath(program_);
  }
  void TearDown() override {
    SetStkProgramPath(platform::ProgramFilePath());
    SetInstanceLogProgramPath(platform::ProgramFilePath());
  }

  std::shared_ptr<TUQVdevice> Create(std::int32_t number, std::string_view request) const {
    return TUQVdevice::Create(number, request, program_);
  }

  std::string LogFile(std::int32_t number) const {
    return dir_.file("drv_" + std::to_string(number) + ".log");
  }
  // The log's lines as written (see ReadLogLines), without the copy of the
  // start-up block that may head the file and without the detail blocks
  // that follow ERR lines. Read them once the log is closed.
  std::vector<std::string> LogLines(std::int32_t number) const {
    std::string bytes = ReadFile(LogFile(number));
    CutBlock(bytes, "copy of init block");
    while (CutBlock(bytes, "detail log block")) {
    }
    const std::string cleaned = dir_.file("cleaned.log");
    WriteFile(cleaned, bytes);
    return ReadLogLines(cleaned);
  }

  // Each exception report's header without its time stamp: "[EXC:<class>:
  // <message>] <context>", or the bare context without an exception.
  std::vector<std::string> Reports() const {
    std::vector<std::string> headers;
    const std::string text = ReadFile(dir_.file("drv.stk"));
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t stamp = line.starts_with("[") ? TimeStampLengthAt(line, 1) : 0;
      if (stamp > 0 && line.compare(1 + stamp, 2, "] ") == 0) {
        headers.push_back(line.substr(stamp + 3));
      }
    }
    return headers;
  }

  // Cuts the first block of that name, from the line break before its
  // enter marker to the blank line after its leave marker; false when there
  // is none.
  static bool CutBlock(std::string& bytes, const std::string& name) {
    const std::size_t enter = bytes.find(" " + name + " enter {");
    const std::size_t leave = bytes.find(" " + name + " leave }", enter);
    if (enter == std::string::npos || leave == std::string::npos) return false;
    const std::size_t from = bytes.rfind("\r\n", enter);
    const std::size_t to = bytes.find("\r\n\r\n", leave);
    if (from == std::string::npos || to == std::string::npos) return false;
    bytes.erase(from, to + 4 - from);
    return true;
  }

  TempDir dir_;
  const std::string program_ = dir_.file("drv");
};

}  // namespace tarnex::test
