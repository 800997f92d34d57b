// A word with letters outside ASCII, written in the system's ANSI code page:
// the code page in which the platform layer compares texts and names files.
// POSIX reads that as UTF-8; a Windows code page holds only its own
// alphabet, so the word there is one the code page can write.
#pragma once

#include <filesystem>
#include <string>

namespace tarnex::test {

struct AnsiWord {
  std::string title;  // first letter upper case, the others lower
  std::string upper;
  std::string lower;
};

const AnsiWord& NonAsciiWord();

// The path of the entry `name` (ANSI code page bytes) in `folder`, for the
// standard library, whose narrow paths are not in that code page everywhere.
std::filesystem::path AnsiEntryPath(const std::filesystem::path& folder, const std::string& name);

// ANSI code-page text as UTF-8, as a host writes it into its documents.
std::string AnsiToUtf8(const std::string& text);

}  // namespace tarnex::test
