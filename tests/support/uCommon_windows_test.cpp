// What Windows gives: the program's module file, the ANSI code page
// (1252 under Wine), the system's message texts and the loader's errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/os_error.h"
#include "support/uCommon.h"

namespace tarnex {
namespace {

// The path must use backslashes throughout, so one forward slash anywhere in it fails the test.
TEST(CommonGetModulePath, IsTheProgramFile) {
  const std::string path = GetModulePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  EXPECT_EQ(std::filesystem::path(path).filename(), "support_tests.exe") << path;
  EXPECT_EQ(path.find('/'), std::string::npos) << path;
}

// The system's text of the code, as GetLastErrorText words it.
std::string WindowsError(const std::string& hex, std::uint32_t code) {
  // The text is asked of the system at run time, so the expected strings hold whatever language
  // its messages are in. A code without a text is reported here, yet the caller still gets its
  // string.
  const std::string text = SysErrorMessageUtf8(code);
  EXPECT_FALSE(text.empty()) << code;
  return "Windows error: " + hex + " - " + text;
}

TEST(CommonAnsiToUtf8CP, TheAnsiCodePageIsWestern) {
  // Byte 0x80 tells code page 1252 from Latin-1: 1252 makes it the euro sign, U+20AC, which is E2
  // 82 AC in UTF-8, where Latin-1 has a control character.
  EXPECT_EQ(AnsiToUtf8CP(CP_ACP, "caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(AnsiToUtf8CP(CP_ACP, ""), "");
}

// The system's tables give the byte its C1 control character.
TEST(CommonAnsiToUtf8CP, AByteTheCodePageLeavesUndefinedKeepsItsValue) {
  // 0x98 becomes U+0098, written C2 98, rather than a question mark or a dropped byte.
  EXPECT_EQ(AnsiToUtf8CP(1251, "a\x98z"), "a\xC2\x98z");
}

// Code 0 means no error and gives no text at all. A code the system has no message for keeps the
// prefix and the dash with nothing after them, and the number is padded to eight digits: 100000 is
// 0x000186A0.
TEST(CommonGetLastErrorText, FixedCodes) {
  const struct {
    std::uint32_t code;
    std::string expected;
  } cases[] = {
      {0, ""},
      {2, WindowsError("0x00000002", 2)},
      {126, WindowsError("0x0000007E", 126)},
      {0xFFFFFFFFu, "Windows error: 0xFFFFFFFF - "},
      {100000, "Windows error: 0x000186A0 - "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The code is set right before the read, since a system call in between could overwrite the
    // thread's last error.
    platform::SetLastErrorCode(c.code);
    EXPECT_EQ(GetLastErrorText(), c.expected);
  }
}

TEST(CommonLoadLibraryChecked, MissingFile) {
  // The handle starts non-null, so the null check at the end proves that a failed load clears it.
  platform::LibraryHandle handle = reinterpret_cast<platform::LibraryHandle>(1234);
  EXPECT_EQ(LoadLibraryChecked("C:\\nonexistent-folder\\zorbixssl.dll", handle),
            "Unable to load library C:\\nonexistent-folder\\zorbixssl.dll. " +
                WindowsError("0x0000007E", 126));
  EXPECT_EQ(handle, nullptr);
}

TEST(CommonLoadLibraryChecked, EmptyNameIsNotTheProgram) {
  platform::LibraryHandle handle = nullptr;
  const std::string error = LoadLibraryChecked("", handle);
  // Only the start is compared: the empty name leaves nothing before the full stop, and the error
  // code is left open.
  EXPECT_TRUE(error.starts_with("Unable to load library . Windows error: 0x")) << error;
  EXPECT_EQ(handle, nullptr);
}

TEST(CommonGetProcAddressChecked, FoundAndMissing) {
  platform::LibraryHandle handle = nullptr;
  ASSERT_EQ(LoadLibraryChecked("kernel32.dll", handle), "");
  ASSERT_NE(handle, nullptr);

  void* address = nullptr;
  EXPECT_EQ(GetProcAddressChecked(handle, "GetTickCount", address), "");
  EXPECT_NE(address, nullptr);

  // Any non-null value serves here; it shows that a failed lookup resets the address.
  address = &address;
  EXPECT_EQ(GetProcAddressChecked(handle, "zxNoSuchExport", address),
            "Unable to find procedure zxNoSuchExport. " + WindowsError("0x0000007F", 127));
  EXPECT_EQ(address, nullptr);
}

TEST(CommonGetProcAddressChecked, NullHandleSearchesNothing) {
  void* address = &address;
  // A common C runtime name is asked for, so falling back to some loaded module could well find
  // it.
  const std::string error = GetProcAddressChecked(nullptr, "strlen", address);
  EXPECT_TRUE(error.starts_with("Unable to find procedure strlen. Windows error: 0x")) << error;
  EXPECT_EQ(address, nullptr);
}

}  // namespace
}  // namespace tarnex
