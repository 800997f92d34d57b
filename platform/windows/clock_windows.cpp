/*
 * Reads the local time afresh at each call, but the user's time separator only once per process.
 */
#include <windows.h>

#include "platform/clock.h"

namespace tarnex::platform {

LocalTime NowLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalTime{now.wYear,   now.wMonth,  now.wDay,         now.wHour,
                   now.wMinute, now.wSecond, now.wMilliseconds};
}

const std::string& TimeSeparator() {
  static const std::string separator = [] {
    char buffer[8] = {};
    // For ":" n is 2; an empty separator gives 1 and a failure 0, and both fall back to ":".
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, buffer, sizeof buffer);
    // n counts the closing zero.
    return n > 1 ? std::string(buffer, n - 1) : std::string(":");
  }();
  return separator;
}

}  // namespace tarnex::platform
