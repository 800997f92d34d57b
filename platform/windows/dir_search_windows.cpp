/*
 * Lists the entries of a folder that match a pattern, subfolders included, sorted by byte value.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/dir_search.h"

namespace tarnex::platform {

// FindFirstFileA matches the pattern itself, without regard to case.
std::vector<std::string> FindEntries(const std::string& folder, const std::string& namePattern) {
  std::string search = folder;
  // An empty folder gets no backslash, which would move the search to the drive's root.
  if (!search.empty() && search.back() != '\\' && search.back() != '/') search += '\\';
  search += namePattern;
  std::vector<std::string> names;
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA(search.c_str(), &found);
  // No match and a failed search look the same to the caller.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarnex::platform
