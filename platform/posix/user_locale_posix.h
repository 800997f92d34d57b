// The user's locale as the environment names it (LC_ALL, LC_*, LANG), for
// the POSIX implementations that must follow the user's rules without
// touching the process-wide locale. Internal to platform/posix.
#pragma once

#include <locale.h>

namespace tarnex::platform::posix {

// Made once, never freed; the "C" locale when the environment names one
// that is not installed. Safe from any thread.
locale_t UserLocale();

}  // namespace tarnex::platform::posix
