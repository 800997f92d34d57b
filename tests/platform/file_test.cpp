#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/system_errors.h"
#include "common/test_util.h"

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
    EXPECT_EQ(file.Size(), -1);
    EXPECT_EQ(file.Write("x", 1), 0);
  }
}

}  // namespace
}  // namespace tarnex::platform
