// The driver's time stamp "dd.mm.yy hh:nn:ss.zzz", shared by the log lines
// and the exception reports: day, month and two-digit year joined by ".",
// a blank, hour (00 to 23), minute and second joined by the user's time
// separator, "." and three digits of milliseconds. Safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tarnex {

// Appends the stamp of the given local time with the given time separator.
void AppendTimeStamp(std::string& out, const platform::LocalTime& time,
                     std::string_view timeSeparator);

// The stamp of the given local time with the given time separator.
std::string FormatTimeStamp(const platform::LocalTime& time, std::string_view timeSeparator);

// The stamp of the current local time with the user's time separator.
std::string NowTimeStamp();

}  // namespace tarnex
