/*
 * Lays the time stamp straight into the storage of the string, each helper returning the place
 * where the next part goes. NowTimeStamp reads the clock and the user's separator, FormatTimeStamp
 * reserves the length, and AppendTimeStamp writes the parts.
 */
#include "support/uTimeStamp.h"

namespace tarnex {

namespace {

// Fills from the last digit back, so 7 in two digits gives "07" and digits that do not fit are
// dropped at the front.
char* PutDigits(char* p, std::int32_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p + digits;
}

char* PutText(char* p, std::string_view text) {
  text.copy(p, text.size());
  return p + text.size();
}

}  // namespace

void AppendTimeStamp(std::string& out, const platform::LocalTime& time,
                     std::string_view timeSeparator) {
  // Written in place: every line of the log carries one.
  const std::size_t at = out.size();
  // Eight for the date, one blank, six digits of time, "." and three digits make 19; with ":" the
  // stamp takes 21 bytes.
  out.resize(at + 19 + 2 * timeSeparator.size());
  char* p = out.data() + at;
  p = PutDigits(p, time.day, 2);
  *p++ = '.';
  p = PutDigits(p, time.month, 2);
  *p++ = '.';
  p = PutDigits(p, time.year % 100, 2);
  *p++ = ' ';
  p = PutDigits(p, time.hour, 2);
  p = PutText(p, timeSeparator);
  p = PutDigits(p, time.minute, 2);
  p = PutText(p, timeSeparator);
  p = PutDigits(p, time.second, 2);
  *p++ = '.';
  PutDigits(p, time.millisecond, 3);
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
