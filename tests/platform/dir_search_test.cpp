/*
 * Fills a temporary folder and compares the names that FindEntries returns for a pattern with an
 * exact, ordered list. A folder that is missing, or is really a file, must give an empty list.
 */
#include "platform/dir_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ansi_word.h"
#include "common/test_util.h"

namespace tarnex::platform {
namespace {

using Names = std::vector<std::string>;

TEST(PlatformDirSearch, Wildcards) {
  test::TempDir dir;
  for (const char* name : {"tarnexdrv.de.xlf", "TARNEXDRV.EN.XLF", ".hidden.xlf", "tarnexdrv.xlf",
                           "other.txt", "a.xlf.xlf", "aXbYc", "abc", "ab"}) {
    test::WriteFile(dir.path() / name, "x");
  }
  const test::AnsiWord& word = test::NonAsciiWord();
  test::WriteFile(test::AnsiEntryPath(dir.path(), word.upper + ".msg"), "x");
  std::filesystem::create_directory(dir.path() / "sub.xlf");
  struct Case {
    std::string pattern;
    Names names;
  };
  // A pattern must fit the whole name, without regard to case, also outside ASCII: "ab" does not
  // find "abc". The lists are in byte order, so capitals come before small letters. Folders and
  // names with a leading dot count too.
  const Case cases[] = {
      {"*.xlf",
       {".hidden.xlf", "TARNEXDRV.EN.XLF", "a.xlf.xlf", "sub.xlf", "tarnexdrv.de.xlf",
        "tarnexdrv.xlf"}},
      {"tarnexdrv.*.xlf", {"TARNEXDRV.EN.XLF", "tarnexdrv.de.xlf"}},
      {"Tarnexdrv.?e.XLF", {"tarnexdrv.de.xlf"}},
      {"tarnexdrv..xlf", {}},
      {"a*b*c", {"aXbYc", "abc"}},
      {"*a", {}},
      {"ab", {"ab"}},
      {word.lower + ".*", {word.upper + ".msg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FindEntries(dir.path().string(), c.pattern), c.names);
  }
  // Nine plain files, the non-ASCII one and the folder make 11, so "." and ".." are not among
  // them.
  EXPECT_EQ(FindEntries(dir.path().string(), "*").size(), 11u);
}

TEST(PlatformDirSearch, MissingFolderGivesNothing) {
  test::TempDir dir;
  EXPECT_EQ(FindEntries((dir.path() / "missing").string(), "*"), Names{});
  test::WriteFile(dir.path() / "file", "x");
  EXPECT_EQ(FindEntries(dir.file("file"), "*"), Names{});
}

}  // namespace
}  // namespace tarnex::platform
