#include "common/time_stamp_match.h"

#include <cctype>

#include "platform/clock.h"

namespace tarnex::test {

std::size_t TimeStampLengthAt(const std::string& text, std::size_t at) {
  const std::string& separator = platform::TimeSeparator();
  // "d" stands for a digit, ":" for the separator; the rest is literal.
  const std::string form = "dd.dd.dd dd:dd:dd.ddd";
  std::size_t p = at;
  for (char f : form) {
    if (f == ':') {
      if (text.compare(p, separator.size(), separator) != 0) return 0;
      p += separator.size();
    } else if (p >= text.size() ||
               (f == 'd' ? !std::isdigit(static_cast<unsigned char>(text[p])) : text[p] != f)) {
      return 0;
    } else {
      ++p;
    }
  }
  return p - at;
}

}  // namespace tarnex::test
