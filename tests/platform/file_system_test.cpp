// Names in the system's ANSI code page reach the system as they are: each
// operation is seen through the standard library's own view of the folder.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include "common/ansi_folder.h"
#include "common/ansi_word.h"
#include "common/test_util.h"

namespace tarnex::platform {
namespace {

namespace fs = std::filesystem;
using test::AnsiFolder;
using test::NonAsciiWord;
using test::TempDir;

TEST(FileSystem, NonAsciiNamesAreTheSystemsOwn) {
  TempDir dir;
  // File gives the name handed to the functions under test, Path the same entry for the standard
  // library.
  const AnsiFolder folder(dir);
  const std::string word = NonAsciiWord().lower;
  const std::string nested = folder.File(word + kPathDelimiter + word);
  EXPECT_TRUE(ForceDirectories(nested));
  // The folders exist by now, which still counts as success.
  EXPECT_TRUE(ForceDirectories(nested));
  EXPECT_TRUE(fs::is_directory(test::AnsiEntryPath(folder.Path(word), word)));
  // A folder does not count as a file here.
  EXPECT_FALSE(FileExists(nested));

  const std::string file = folder.File(word + ".log");
  test::WriteFile(folder.Path(word + ".log"), "x");
  EXPECT_TRUE(FileExists(file));
  test::WriteFile(folder.Path(word + ".1.log"), "older");
  // The target already exists and is replaced: its text is "x" afterwards, no longer "older".
  EXPECT_TRUE(RenameFile(file, folder.File(word + ".1.log")));
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(test::ReadFile(folder.Path(word + ".1.log")), "x");
  // The first rename took the source away, so this one has nothing to move and reports false.
  EXPECT_FALSE(RenameFile(file, folder.File(word + ".2.log")));
  EXPECT_TRUE(RemoveFile(folder.File(word + ".1.log")));
  EXPECT_FALSE(fs::exists(folder.Path(word + ".1.log")));
  EXPECT_FALSE(RemoveFile(folder.File(word + ".1.log")));
}

TEST(FileSystem, NonAsciiNamesAreExpandedFullAndResolved) {
  TempDir dir;
  const AnsiFolder folder(dir);
  const std::string word = NonAsciiWord().lower;
  // The name reads folder/./word/../word.log: the single dot drops out and ".." cancels the word
  // before it, which leaves folder/word.log.
  const std::string messy = folder.File(std::string(".") + kPathDelimiter + word + kPathDelimiter +
                                        ".." + kPathDelimiter + word + ".log");
  EXPECT_EQ(ExpandFileName(messy), folder.File(word + ".log"));
  EXPECT_EQ(ExpandFileName(folder.File(word + ".log")), folder.File(word + ".log"));
  // A relative name is taken from the current folder.
  const std::string relative = ExpandFileName(word + ".log");
  EXPECT_TRUE(relative.ends_with(kPathDelimiter + word + ".log")) << relative;
  // The delimiter and ".log" make 5 characters, so a greater length proves that something stands
  // before the delimiter.
  EXPECT_GT(relative.size(), word.size() + 5);
}

}  // namespace
}  // namespace tarnex::platform
