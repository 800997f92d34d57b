// The program's path on Windows: the module file of the test program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/uCommon.h"

namespace tarnex {
namespace {

TEST(CommonGetModulePath, IsTheProgramFile) {
  const std::string path = GetModulePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  EXPECT_EQ(std::filesystem::path(path).filename(), "support_tests.exe") << path;
  EXPECT_EQ(path.find('/'), std::string::npos) << path;
}

}  // namespace
}  // namespace tarnex
