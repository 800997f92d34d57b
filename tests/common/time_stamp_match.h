// Recognises the driver's time stamp "dd.mm.yy hh:nn:ss.zzz" (with the
// user's time separator in place of ":") in texts that tests read back from
// log and report files, whose time cannot be known in advance.
#pragma once

#include <cstddef>
#include <string>

namespace tarnex::test {

// The length of the time stamp that stands at `at` in the text; 0 when none
// does.
std::size_t TimeStampLengthAt(const std::string& text, std::size_t at);

}  // namespace tarnex::test
