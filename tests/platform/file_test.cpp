/*
 * Runs AppendFile against real files in a temporary folder. Open and OpenExclusive return 0 or the
 * system's error code and report through created whether they went for a new file; Write and Size
 * then work on the opened file. Contents are read back by path after Close, so the checks cover
 * what ended up in the file and not just what the calls returned.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "common/system_errors.h"
#include "common/test_util.h"
#include "platform/file_system.h"

namespace tarnex::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(AppendFile, CreatesAMissingFile) {
  TempDir dir;
  AppendFile file;
  bool created = false;
  ASSERT_EQ(file.Open(dir.file("x.log"), created), 0u);
  EXPECT_TRUE(created);
  EXPECT_EQ(file.Size(), 0);
  EXPECT_EQ(file.Write("abc", 3), 3);
  EXPECT_EQ(file.Size(), 3);
  file.Close();
  EXPECT_EQ(ReadFile(dir.file("x.log")), "abc");
}

TEST(AppendFile, OpensAnExistingFileAtItsEnd) {
  TempDir dir;
  WriteFile(dir.file("x.log"), "old");
  AppendFile file;
  // Starts as the opposite of what is expected, so the check below proves that Open set it.
  bool created = true;
  ASSERT_EQ(file.Open(dir.file("x.log"), created), 0u);
  EXPECT_FALSE(created);
  EXPECT_EQ(file.Size(), 3);
  EXPECT_EQ(file.Write("new", 3), 3);
  file.Close();
  EXPECT_EQ(ReadFile(dir.file("x.log")), "oldnew");
}

TEST(AppendFile, FailuresGiveTheSystemsCodeAndWhatWasTried) {
  TempDir dir;
  WriteFile(dir.file("plain"), "");
  std::filesystem::create_directory(dir.path() / "folder");
  struct Case {
    std::string path;
    std::uint32_t code;
    bool created;
  };
  // On failure created tells what was tried, not what succeeded: nothing exists at the first two
  // paths, so Open tried to make a file there, while a folder already stands at the third.
  const Case cases[] = {
      {dir.file("missing/x.log"), test::kErrorFolderMissing, true},
      {dir.file("plain/x.log"), test::kErrorNotAFolder, true},
      {dir.file("folder"), test::kErrorIsAFolder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    AppendFile file;
    bool created = !c.created;
    EXPECT_EQ(file.Open(c.path, created), c.code);
    EXPECT_EQ(created, c.created);
    // Without an open file Size is -1, which keeps it apart from the 0 of an empty file, and Write
    // takes no bytes.
    EXPECT_EQ(file.Size(), -1);
    EXPECT_EQ(file.Write("x", 1), 0);
  }
}

// The exclusion of one holder against another; a holder that moves its full
// file aside lets the next one make a new file at once.
TEST(AppendFile, AnExclusiveHolderKeepsOthersOutUntilItCloses) {
  using namespace std::chrono_literals;
  TempDir dir;
  const std::string path = dir.file("x.stk");
  AppendFile holder;
  AppendFile other;
  bool created = false;
  ASSERT_EQ(holder.OpenExclusive(path, created, 0ms), 0u);
  EXPECT_TRUE(created);
  EXPECT_EQ(holder.Write("first", 5), 5);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(other.OpenExclusive(path, created, 50ms), 0u);
  // The refused caller must use up its whole wait of 50 ms before it gives up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_EQ(other.Size(), -1);

  // The hold goes along with the renamed file and not with its path, so the other holder gets in
  // without waiting and creates a new file.
  ASSERT_TRUE(RenameFile(path, dir.file("x.tx1")));
  ASSERT_EQ(other.OpenExclusive(path, created, 0ms), 0u);
  EXPECT_TRUE(created);
  EXPECT_EQ(other.Write("new", 3), 3);
  // Still goes to the file this holder opened, now x.tx1, which therefore ends as "first+".
  EXPECT_EQ(holder.Write("+", 1), 1);
  holder.Close();
  other.Close();
  ASSERT_EQ(holder.OpenExclusive(path, created, 0ms), 0u);
  EXPECT_FALSE(created);
  EXPECT_EQ(holder.Write("+", 1), 1);
  holder.Close();
  EXPECT_EQ(ReadFile(dir.file("x.tx1")), "first+");
  EXPECT_EQ(ReadFile(path), "new+");
}

}  // namespace
}  // namespace tarnex::platform
