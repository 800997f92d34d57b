// The user's locale as the environment names it (LC_ALL, LC_*, LANG), for
// the POSIX implementations that must follow the user's rules without
// touching the process-wide locale. Internal to platform/posix.
#pragma once

#include <locale.h>

#include <string>
#include <string_view>

namespace tarnex::platform::posix {

// Made once, never freed; the "C" locale when the environment names one
// that is not installed. An ASCII codeset (the C locale's) is widened to
// UTF-8 where "C.UTF-8" is installed, so that case rules cover all letters.
// Safe from any thread.
locale_t UserLocale();

// The text, read in the system's ANSI code page, as wide characters.
std::wstring WideOfAnsi(std::string_view text);

// Each character in lower case by the user's locale.
std::wstring LowerCase(std::wstring text);

}  // namespace tarnex::platform::posix
