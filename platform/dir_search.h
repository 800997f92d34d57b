// Directory search with wildcards. Safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace tarnex::platform {

// The names of the entries in `folder` (the current folder when empty) that
// match `namePattern`: "*" stands for any run of characters, none included,
// "?" for any one character, and letters match without regard to case by
// the user's locale. Entries of every kind count, folders and hidden ones
// included, "." and ".." excepted. The names come sorted by their bytes, so
// that the order is stable. Empty when the folder cannot be read.
std::vector<std::string> FindEntries(const std::string& folder, const std::string& namePattern);

}  // namespace tarnex::platform
