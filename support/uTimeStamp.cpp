#include "support/uTimeStamp.h"

namespace tarnex {

namespace {

void AppendDigits(std::string& out, std::int32_t value, int digits) {
  char buffer[3];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(buffer, static_cast<std::size_t>(digits));
}

}  // namespace

void AppendTimeStamp(std::string& out, const platform::LocalTime& time,
                     std::string_view timeSeparator) {
  AppendDigits(out, time.day, 2);
  out += '.';
  AppendDigits(out, time.month, 2);
  out += '.';
  AppendDigits(out, time.year % 100, 2);
  out += ' ';
  AppendDigits(out, time.hour, 2);
  out += timeSeparator;
  AppendDigits(out, time.minute, 2);
  out += timeSeparator;
  AppendDigits(out, time.second, 2);
  out += '.';
  AppendDigits(out, time.millisecond, 3);
}

std::string FormatTimeStamp(const platform::LocalTime& time, std::string_view timeSeparator) {
  std::string out;
  out.reserve(19 + 2 * timeSeparator.size());
  AppendTimeStamp(out, time, timeSeparator);
  return out;
}

std::string NowTimeStamp() {
  return FormatTimeStamp(platform::NowLocalTime(), platform::TimeSeparator());
}

}  // namespace tarnex
