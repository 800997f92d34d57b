/*
 * Lists the entries of one folder whose names match a wildcard pattern without regard to case.
 * Name and pattern are both widened and lower-cased before they are compared.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/dir_search.h"
#include "platform/posix/user_locale_posix.h"

namespace tarnex::platform {
namespace {

// Wildcard match of whole texts; a "*" is given back one character at a
// time when the rest does not match.
bool Matches(const std::wstring& name, const std::wstring& pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t starAt = std::wstring::npos;
  std::size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::wstring::npos) {
      // The last star takes one more character and matching resumes behind it: with "*ab" on
      // "aab", b fails at the second a, so n returns to 1 and the rest matches.
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

}  // namespace

std::vector<std::string> FindEntries(const std::string& folder, const std::string& namePattern) {
  const std::wstring pattern = posix::LowerCase(posix::WideOfAnsi(namePattern));
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  // A folder that cannot be opened gives an empty list; an error midway keeps the names found so
  // far.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (Matches(posix::LowerCase(posix::WideOfAnsi(name)), pattern))
      names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarnex::platform
