// The local wall-clock time to the millisecond and the user's time
// separator, for time stamps. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tarnex::platform {

// A moment of local time, calendar fields as people read them.
struct LocalTime {
  std::int32_t year = 0;         // four digits
  std::int32_t month = 0;        // 1 to 12
  std::int32_t day = 0;          // 1 to 31
  std::int32_t hour = 0;         // 0 to 23
  std::int32_t minute = 0;       // 0 to 59
  std::int32_t second = 0;       // 0 to 60 (a leap second)
  std::int32_t millisecond = 0;  // 0 to 999
};

// The current local time. Cheap: the calendar fields are worked out again
// only when the second changes.
LocalTime NowLocalTime();

// The separator between hour, minute and second in the user's regional
// settings (the time format of the user's locale here), read once; ":"
// when the settings name none.
const std::string& TimeSeparator();

}  // namespace tarnex::platform
