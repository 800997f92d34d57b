// What POSIX gives: the program's path from /proc/self/exe, the locale's
// character set, strerror's and the dynamic loader's texts.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "platform/os_error.h"
#include "support/uCommon.h"

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace tarnex {
namespace {

// The locale the environment names for a category; empty for "C".
std::string EnvLocale(const char* category) {
  // The order is that of setlocale: LC_ALL overrides the category's own variable, and LANG is the
  // last resort. A variable set to an empty text counts as unset, so an empty LC_ALL lets LC_CTYPE
  // decide.
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// An empty name means that no variable is set, which leaves the C locale. Names such as C.UTF-8
// count too.
bool IsCLocale(const std::string& name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

// The system's message texts are compared in English, the C locale's.
bool MessagesInEnglish() {
  const std::string name = EnvLocale("LC_MESSAGES");
  return IsCLocale(name) || name.starts_with("en");
}

// Goes by the name alone: ru_RU.UTF-8 passes, while ru_RU.KOI8-R and a bare en_US do not, and the
// test that asks is then skipped.
bool CodesetIsUtf8OrAscii() {
  const std::string name = EnvLocale("LC_CTYPE");
  return IsCLocale(name) || name.ends_with(".UTF-8") || name.ends_with(".utf8");
}

// Run as a child with this variable set, the program writes what
// GetModulePath gives into the file it names and ends at once.
constexpr const char kModulePathOut[] = "TARNEX_TEST_MODULE_PATH_OUT";
// Initialising this constant runs the check before main, so the child never gets as far as running
// tests. _Exit also skips destructors and exit handlers. In an ordinary run the variable is unset
// and the value is simply true.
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
  // Compares the files themselves, not the spelling of their paths.
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(CommonGetModulePath, LongPathIsCutAt255) {
  test::TempDir dir;
  // Each folder name stays within the usual limit of 255 bytes for one name, while the three
  // together already come to 260.
  const std::filesystem::path folder =
      dir.path() / std::string(100, 'd') / std::string(100, 'e') / std::string(60, 'f');
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "copy_of_tests";
  std::error_code ec;
  // The child needs a real file at the long path, since /proc/self/exe would name the target of a
  // symbolic link. Where no hard link can be made, the program is copied.
  std::filesystem::create_hard_link("/proc/self/exe", program, ec);
  if (ec) std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), program);
  ASSERT_GT(program.string().size(), 255u);

  const std::string out = dir.file("path.txt");
  const std::string assignment = std::string(kModulePathOut) + "=" + out;
  // The list holds bare pointers into environ and into the assignment string, so both must stay
  // unchanged until the spawn. The null pointer ends the list.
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
  // The exit status has a meaning only after a normal exit, so WIFEXITED is asked first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A path that is too long is cut to its first 255 bytes, not refused.
  EXPECT_EQ(test::ReadFile(out), program.string().substr(0, 255));
}

TEST(CommonAnsiToUtf8CP, AnsiCodePageOfAUtf8LocaleKeepsText) {
  if (!CodesetIsUtf8OrAscii()) GTEST_SKIP() << "the locale's codeset is neither UTF-8 nor ASCII";
  EXPECT_EQ(AnsiToUtf8CP(CP_ACP, "Sum \xD0\x9F 5"), "Sum \xD0\x9F 5");
  // FF cannot occur in UTF-8, so it becomes U+FFFD, the bytes EF BF BD; the valid pair D0 9F above
  // passes unchanged.
  EXPECT_EQ(AnsiToUtf8CP(CP_ACP, "bad \xFF"), "bad \xEF\xBF\xBD");
  EXPECT_EQ(AnsiToUtf8CP(CP_ACP, ""), "");
}

// iconv's tables leave the byte undefined.
TEST(CommonAnsiToUtf8CP, AByteTheCodePageLeavesUndefinedBecomesAReplacement) {
  EXPECT_EQ(AnsiToUtf8CP(1251, "a\x98z"), "a\xEF\xBF\xBDz");
}

struct ErrorCase {
  std::uint32_t code;
  const char* expected;
};

TEST(CommonGetLastErrorText, FixedCodes) {
  if (!MessagesInEnglish()) GTEST_SKIP() << "system messages are not in English";
  // Code 0 gives no text at all. A code the system has no message for keeps its number in eight
  // hex digits and the dash, so 100000 ends in "0x000186A0 - ".
  const ErrorCase cases[] = {
      {0, ""},
      {ENOENT, "Windows error: 0x00000002 - No such file or directory"},
      {126, "Windows error: 0x0000007E - Required key not available"},
      {0x80000005u, "Windows error: 0x80000005 - "},
      {0xFFFFFFFFu, "Windows error: 0xFFFFFFFF - "},
      {100000, "Windows error: 0x000186A0 - "},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.code);
    platform::SetLastErrorCode(c.code);
    EXPECT_EQ(GetLastErrorText(), c.expected);
  }
}

TEST(CommonLoadLibraryChecked, MissingFile) {
  // Starts as a value other than null, so the last check shows that a failed load clears it.
  platform::LibraryHandle handle = reinterpret_cast<platform::LibraryHandle>(1234);
  const std::string name = "/nonexistent-folder/zorbixssl.dll";
  EXPECT_EQ(LoadLibraryChecked(name, handle),
            "Unable to load library /nonexistent-folder/zorbixssl.dll. "
            "/nonexistent-folder/zorbixssl.dll: cannot open shared object file: "
            "No such file or directory");
  EXPECT_EQ(handle, nullptr);
}

TEST(CommonLoadLibraryChecked, EmptyNameIsNotTheProgram) {
  platform::LibraryHandle handle = nullptr;
  // glibc's loader takes an empty name for the running program, so the name has to be refused
  // before it gets there.
  EXPECT_EQ(LoadLibraryChecked("", handle), "Unable to load library . empty library file name");
  EXPECT_EQ(handle, nullptr);
}

TEST(CommonGetProcAddressChecked, FoundAndMissing) {
  platform::LibraryHandle handle = nullptr;
  ASSERT_EQ(LoadLibraryChecked("libc.so.6", handle), "");
  ASSERT_NE(handle, nullptr);

  void* address = nullptr;
  EXPECT_EQ(GetProcAddressChecked(handle, "strlen", address), "");
  EXPECT_NE(address, nullptr);

  // Any address but null will do here: the failed search must overwrite it.
  address = &address;
  const std::string error = GetProcAddressChecked(handle, "zxNoSuchExport", address);
  EXPECT_EQ(address, nullptr);
  // The loader puts the library's path between these two parts, and that differs between systems,
  // so only the ends are compared.
  EXPECT_TRUE(error.starts_with("Unable to find procedure zxNoSuchExport. ")) << error;
  EXPECT_TRUE(error.ends_with(": undefined symbol: zxNoSuchExport")) << error;
}

TEST(CommonGetProcAddressChecked, NullHandleSearchesNothing) {
  void* address = &address;
  // For glibc's dlsym a null handle means the default search, which would find strlen, so this
  // error must come from a check made beforehand.
  EXPECT_EQ(GetProcAddressChecked(nullptr, "strlen", address),
            "Unable to find procedure strlen. invalid library handle");
  EXPECT_EQ(address, nullptr);
}

}  // namespace
}  // namespace tarnex
