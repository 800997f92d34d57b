// The program's path on POSIX: the file /proc/self/exe names.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "support/uCommon.h"

extern char** environ;

namespace tarnex {
namespace {

// Run as a child with this variable set, the program writes what
// GetModulePath gives into the file it names and ends at once.
constexpr const char kModulePathOut[] = "TARNEX_TEST_MODULE_PATH_OUT";
const bool kChildDone = [] {
  if (const char* out = std::getenv(kModulePathOut)) {
    test::WriteFile(out, GetModulePath());
    std::_Exit(0);
  }
  return true;
}();

TEST(CommonGetModulePath, IsTheProgramFile) {
  const std::string path = GetModulePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(CommonGetModulePath, LongPathIsCutAt255) {
  test::TempDir dir;
  const std::filesystem::path folder =
      dir.path() / std::string(100, 'd') / std::string(100, 'e') / std::string(60, 'f');
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "copy_of_tests";
  std::error_code ec;
  std::filesystem::create_hard_link("/proc/self/exe", program, ec);
  if (ec) std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), program);
  ASSERT_GT(program.string().size(), 255u);

  const std::string out = dir.file("path.txt");
  const std::string assignment = std::string(kModulePathOut) + "=" + out;
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(assignment.c_str()));
  env.push_back(nullptr);
  std::string arg0 = program.string();
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, arg0.c_str(), nullptr, nullptr, argv, env.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test::ReadFile(out), program.string().substr(0, 255));
}

}  // namespace
}  // namespace tarnex
