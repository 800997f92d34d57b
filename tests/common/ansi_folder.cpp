#include "common/ansi_folder.h"

#include "common/ansi_word.h"
#include "platform/file_system.h"

namespace tarnex::test {

// The parent is a temporary folder of ASCII name, which the standard
// library writes alike in every code page.
AnsiFolder::AnsiFolder(const TempDir& parent, const std::string& suffix)
    : name_(parent.path().string() + platform::kPathDelimiter + NonAsciiWord().title + suffix),
      path_(AnsiEntryPath(parent.path(), NonAsciiWord().title + suffix)) {
  std::filesystem::create_directory(path_);
}

std::string AnsiFolder::File(const std::string& entry) const {
  return name_ + platform::kPathDelimiter + entry;
}

std::filesystem::path AnsiFolder::Path(const std::string& entry) const {
  return AnsiEntryPath(path_, entry);
}

}  // namespace tarnex::test
