#include <langinfo.h>
#include <time.h>

#include <cctype>
#include <string_view>

#include "platform/clock.h"
#include "platform/posix/user_locale_posix.h"

namespace tarnex::platform {

LocalTime NowLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // localtime_r takes a process-wide lock; many threads stamp lines every
  // microsecond, so each keeps the fields of its last second.
  thread_local time_t cachedSecond = -1;
  thread_local LocalTime cached;
  if (now.tv_sec != cachedSecond) {
    tm fields{};
    localtime_r(&now.tv_sec, &fields);
    cached.year = fields.tm_year + 1900;
    cached.month = fields.tm_mon + 1;
    cached.day = fields.tm_mday;
    cached.hour = fields.tm_hour;
    cached.minute = fields.tm_min;
    cached.second = fields.tm_sec;
    cachedSecond = now.tv_sec;
  }
  LocalTime result = cached;
  result.millisecond = static_cast<std::int32_t>(now.tv_nsec / 1000000);
  return result;
}

namespace {

// The first character after the hour in the locale's time format, when it
// is punctuation ("%H:%M:%S" gives ":", "%H.%M.%S" gives ".").
std::string SeparatorOfFormat(std::string_view format) {
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    std::size_t spec = i + 1;
    // Flags and the alternative-digits modifier may stand before the letter.
    while (spec < format.size() &&
           (format[spec] == 'O' || format[spec] == 'E' || format[spec] == '-' ||
            format[spec] == '_' || format[spec] == '0' || format[spec] == '^')) {
      ++spec;
    }
    if (spec >= format.size()) break;
    const char letter = format[spec];
    if (letter == 'T' || letter == 'R') return ":";
    if (letter == 'H' || letter == 'I' || letter == 'k' || letter == 'l') {
      if (spec + 1 < format.size()) {
        const unsigned char next = static_cast<unsigned char>(format[spec + 1]);
        if (next != '%' && next > ' ' && next < 0x7F && !std::isalnum(next)) {
          return std::string(1, static_cast<char>(next));
        }
      }
      break;
    }
    i = spec;
  }
  return ":";
}

}  // namespace

const std::string& TimeSeparator() {
  static const std::string separator = SeparatorOfFormat(nl_langinfo_l(T_FMT, posix::UserLocale()));
  return separator;
}

}  // namespace tarnex::platform
