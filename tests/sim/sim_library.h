// The gateway simulator loaded through the real loader from a fresh
// gateway folder, with its functions at hand: the fixture of the simulator's
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/sim_gateway.h"
#include "driver/uZorbixAbi.h"
#include "platform/dynlib.h"

namespace tarnex::test {

// The simulator's functions, loaded from a fresh gateway folder.
struct Sim {
  explicit Sim(const std::string& config, bool withOpStatus = true)
      : gateway(config, withOpStatus) {
    library = platform::OpenLibrary(gateway.LibraryPath());
    EXPECT_NE(library, nullptr);
  }
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(platform::FindExport(library, name));
  }
  std::int32_t Init() const { return Get<TzxInitInstance>("zxInitInstance")(cfg().c_str()); }
  std::string Request(std::int32_t handle, const std::string& text, std::int32_t mode = 15) const {
    const char* reply = Get<TzxAuthRequest>("zxAuthRequest")(handle, mode, text.c_str());
    return reply != nullptr ? reply : "<null>";
  }
  std::string Result(std::int32_t handle) const {
    const char* p = Get<TzxGetAuthResult>("zxGetAuthResult")(handle);
    return p != nullptr ? p : "<null>";
  }
  std::string Receipt(std::int32_t handle) const {
    const char* p = Get<TzxGetAuthReceipt>("zxGetAuthReceipt")(handle);
    return p != nullptr ? p : "<null>";
  }
  std::int32_t Release(std::int32_t handle) const {
    return Get<TzxReleaseInstance>("zxReleaseInstance")(handle);
  }
  // "code description" of the handle's last error.
  std::string LastError(std::int32_t handle) const {
    const std::int32_t code = Get<TzxGetLastError>("zxGetLastError")(handle);
    const char* text = Get<TzxGetErrorDescription>("zxGetErrorDescription")(code);
    return std::to_string(code) + " " + (text != nullptr ? text : "<null>");
  }
  std::string cfg() const { return gateway.ConfigPath(); }

  SimGateway gateway;
  platform::LibraryHandle library = nullptr;
};

}  // namespace tarnex::test
