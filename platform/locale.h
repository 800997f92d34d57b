// Comparison of texts by the rules of the user's locale (LC_ALL, LC_COLLATE,
// LC_CTYPE, LANG here; the user's default locale on Windows). Texts are byte
// strings in the system's ANSI code page (see platform/codepage.h).
// Safe from any thread.
#pragma once

#include <string_view>

namespace tarnex::platform {

// Negative, zero or positive as `left` sorts before, with or after `right`
// in the user's locale, without regard to case. Zero characters inside the
// texts are compared like any other.
int CompareTextIgnoreCase(std::string_view left, std::string_view right);

// The same with case taken into account.
int CompareTextCollate(std::string_view left, std::string_view right);

}  // namespace tarnex::platform
