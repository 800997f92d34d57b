// The calling interface of the card-terminal gateway library zorbixssl.dll:
// the pointer types of its twelve exported C functions. The binding looks
// each one up by name; the simulator defines them with these types. Texts
// the library returns are zero-terminated and stay the library's; texts
// passed to it only need to live until the call returns.
//
// Thread safety: declarations only.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

namespace tarnex {

extern "C" {
using TzxGetVersion = std::uint32_t(TARNEX_STDCALL*)();
using TzxGetVersionDescription = const char*(TARNEX_STDCALL*)();
using TzxGetLastError = std::int32_t(TARNEX_STDCALL*)(std::int32_t handle);
using TzxGetErrorDescription = const char*(TARNEX_STDCALL*)(std::int32_t code);
using TzxDlgGetRecNumber = std::int32_t(TARNEX_STDCALL*)();  // bound, never called
using TzxInitInstance = std::int32_t(TARNEX_STDCALL*)(const char* configPath);
using TzxReleaseInstance = std::int32_t(TARNEX_STDCALL*)(std::int32_t handle);
using TzxAuthRequest = const char*(TARNEX_STDCALL*)(std::int32_t handle, std::int32_t mode,
                                                    const char* request);
using TzxAuthRequestAsync = std::int32_t(TARNEX_STDCALL*)();  // bound, never called
using TzxGetAuthReceipt = const char*(TARNEX_STDCALL*)(std::int32_t handle);
using TzxGetAuthResult = const char*(TARNEX_STDCALL*)(std::int32_t handle);
using TzxGetOpStatus = std::int32_t(TARNEX_STDCALL*)();  // bound, never called
}

// The second argument of every zxAuthRequest.
inline constexpr std::int32_t ZxAuthRequestMode = 15;

}  // namespace tarnex
