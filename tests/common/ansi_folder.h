// A folder whose name holds letters outside ASCII (NonAsciiWord), as a
// program folder or a gateway folder of a shop whose system writes another
// alphabet. Not thread-safe; removed with its parent.
#pragma once

#include <filesystem>
#include <string>

#include "common/test_util.h"

namespace tarnex::test {

class AnsiFolder {
 public:
  // Creates the folder "<parent>/<word><suffix>".
  explicit AnsiFolder(const TempDir& parent, const std::string& suffix = "");

  // Its path as the code under test takes it: ANSI code-page text.
  const std::string& Name() const { return name_; }
  // The ANSI path of an entry in it.
  std::string File(const std::string& entry) const;
  // The path of an entry in it, for the standard library.
  std::filesystem::path Path(const std::string& entry) const;

 private:
  std::string name_;
  std::filesystem::path path_;
};

}  // namespace tarnex::test
