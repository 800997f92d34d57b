// Creation of the gateway binding against the simulator through the real
// loader: the checks in their order and texts, the folder join, binding,
// the version lines and the unusable binding.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ansi_word.h"
#include "common/gateway_fault_texts.h"
#include "common/sim_gateway.h"
#include "common/test_util.h"
#include "driver/binding_fixture.h"
#include "platform/dynlib.h"
#include "support/uCommon.h"

namespace tarnex {
namespace {

using test::Binding;
using test::SimGateway;
using Lines = std::vector<std::string>;

constexpr const char* kNotAvailable = "The gateway library zorbixssl.dll is not available";

// The loader's own text for the last failure of this thread or, where the
// loader keeps none (Windows), the thread's last error.
std::string LoaderText() { return platform::TakeLoaderErrorText().value_or(GetLastErrorText()); }

TEST(LowLvlCreate, MissingLibraryFileNamesTheJoinedPath) {
  const test::TempDir empty;
  const std::string dir = empty.path().string();
  std::filesystem::create_directories(empty.path() / "sub" / "zorbixssl.dll");
  // The system's separator: "/" on POSIX (where "\\" ends a folder too),
  // "\\" on Windows.
  const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
  struct Row {
    std::string setting, kkm, libraryPath;
  } rows[] = {
      {dir, "1", dir + sep + "zorbixssl.dll"},
      {dir + sep, "1", dir + sep + "zorbixssl.dll"},
      {"c:\\gw", "1", "c:\\gw" + sep + "zorbixssl.dll"},
      {"c:\\gw\\", "1", "c:\\gw\\zorbixssl.dll"},
      {"c:\\Nolt\\ZORBSSL\\", "1", "c:\\Nolt\\ZORBSSL\\zorbixssl.dll"},  // the default
      {"", "1", sep + "zorbixssl.dll"},
      // A folder of that name is no file.
      {dir + sep + "sub", "1", dir + sep + "sub" + sep + "zorbixssl.dll"},
      {dir, "100", dir + sep + "zorbixssl.dll"},  // KKMnumber is not tested yet
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setting);
    Binding binding(row.setting, row.kkm);
    EXPECT_EQ(binding.CreateError(), "Library file " + row.libraryPath + " is not found");
    EXPECT_EQ(binding.LogLines(), Lines{});
  }
}

TEST(LowLvlCreate, KKMNumberFrom0To99) {
  struct Row {
    std::string kkm, error;
  } rows[] = {
      {"0", ""},
      {"99", ""},
      {"$10", ""},
      {"100", "Wrong KKM number setting value 100"},
      {"-1", "Wrong KKM number setting value -1"},
      {"$FFFFFFFF", "Wrong KKM number setting value -1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kkm);
    SimGateway gateway;
    Binding binding(gateway.Folder(), row.kkm);
    EXPECT_EQ(binding.CreateError(), row.error);
    // A refused number leaves the library unloaded.
    const Lines loaded = {"load", "zxGetVersion", "zxGetVersionDescription"};
    EXPECT_EQ(gateway.Calls(), row.error.empty() ? loaded : Lines{});
  }
}

TEST(LowLvlCreate, LibraryThatCannotBeLoaded) {
  const test::TempDir dir;
  const std::string path = dir.file("zorbixssl.dll");
  test::WriteFile(path, std::string(4096, 'x'));
  Binding binding(dir.path().string());
  ASSERT_EQ(platform::OpenLibrary(path), nullptr);
  EXPECT_EQ(binding.CreateError(), "Unable to load library " + path + ". " + LoaderText());
  EXPECT_EQ(binding.LogLines(), Lines{});
}

// The gateway folder of a shop whose system writes another alphabet: the
// library is found and loaded there, and the gateway reads its
// configuration file from there.
TEST(LowLvlCreate, NonAsciiGatewayFolderIsFoundLoadedAndConfigured) {
  SimGateway gateway("result = read,read\n", true, true);
  // The host sends the setting as UTF-8 text.
  Binding binding(test::AnsiToUtf8(gateway.Folder()));
  ASSERT_EQ(binding.CreateError(), "");
  std::int32_t handle = 0;
  ASSERT_EQ(binding->InitInstance(handle), "");
  TRequest sale;
  sale.Amount = 1250;
  sale.TransactionNumber = 17;
  EXPECT_EQ(binding->AuthRequest(handle, sale), "");
  EXPECT_EQ(binding->GetAuthResult(handle), "");
  EXPECT_EQ(binding->GetResultField(TResultField::Field1), "read");
  binding->ReleaseInstance(handle);
  EXPECT_EQ(gateway.Journal(), Lines{"1 1 1250 17"});
}

// Every wrapper of an unusable binding fails at once, logs as a failed call
// does and calls nothing of the library, not even what was bound.
TEST(LowLvlCreate, LibraryWithoutOpStatusIsUnusable) {
  SimGateway gateway("", false);
  Binding binding(gateway.Folder());
  ASSERT_EQ(platform::FindExport(platform::OpenLibrary(gateway.LibraryPath()), "zxGetOpStatus"),
            nullptr);
  EXPECT_EQ(binding.CreateError(), "Unable to find procedure zxGetOpStatus. " + LoaderText());

  std::int32_t handle = -5;
  EXPECT_EQ(binding->InitInstance(handle), kNotAvailable);
  EXPECT_EQ(handle, 0);
  TRequest sale;
  sale.Amount = 1250;
  sale.TransactionNumber = 17;
  EXPECT_EQ(binding->AuthRequest(1, sale), kNotAvailable);
  EXPECT_EQ(binding->GetAuthResult(1), kNotAvailable);
  EXPECT_EQ(binding->GetAuthReceipt(1), kNotAvailable);
  binding->ReleaseInstance(1);

  const std::string fail = std::string(" -> FAIL ") + kNotAvailable;
  EXPECT_EQ(binding.LogLines(), (Lines{
                                    "SER enter zxInitInstance(" + gateway.ConfigPath() + ")",
                                    "ERR leave zxInitInstance()" + fail,
                                    "SER enter zxAuthRequest(оплата) -> 1 1 1250 17",
                                    "ERR leave zxAuthRequest()" + fail,
                                    "ERR zxGetAuthResult()" + fail,
                                    "ERR zxGetAuthReceipt()" + fail,
                                    "ERR zxReleaseInstance()" + fail,
                                }));
  EXPECT_EQ(gateway.Calls(), Lines{"load"});
  EXPECT_EQ(gateway.Journal(), Lines{});
}

TEST(LowLvlVersion, NumberSplitIntoFourParts) {
  struct Row {
    std::string config, numbers, description;
  } rows[] = {
      {"version = 1020304\n", "[Main 1, Release 2, Build[Error 3, Change 4]] (1020304)",
       "Zorbix gateway simulator"},
      {"version = 2147483647\nversion_description = GW 2.1\n",
       "[Main 2147, Release 48, Build[Error 36, Change 47]] (2147483647)", "GW 2.1"},
      {"version = 0\nfail.zxGetVersionDescription =\n",
       "[Main 0, Release 0, Build[Error 0, Change 0]] (0)", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config);
    SimGateway gateway(row.config);
    Binding binding(gateway.Folder());
    EXPECT_EQ(binding.CreateError(), "");
    EXPECT_EQ(binding.LogLines(),
              (Lines{"ALW zorbixssl.dll version numbers" + row.numbers,
                     "ALW zorbixssl.dll version description " + row.description}));
  }
}

// A failed version query leaves the binding usable.
TEST(LowLvlVersion, QueryFailuresKeepTheBindingUsable) {
  struct Row {
    std::string config, error;
    Lines lines;
  } rows[] = {
      {"version = 2147483648\n", "EXCEPTION: Range check error", {}},
      {"version = 4294967295\n", "EXCEPTION: Range check error", {}},
      {"throw_int.zxGetVersion = 3\n", test::kRaisedWithoutMessageError, {}},
      {"version = 1020304\nthrow.zxGetVersionDescription = Bad text\n",
       "EXCEPTION: Bad text",
       {"ALW zorbixssl.dll version numbers[Main 1, Release 2, Build[Error 3, Change 4]] "
        "(1020304)"}},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.config);
    SimGateway gateway(row.config);
    Binding binding(gateway.Folder());
    EXPECT_EQ(binding.CreateError(), row.error);
    std::int32_t handle = 0;
    EXPECT_EQ(binding->InitInstance(handle), "");
    EXPECT_EQ(handle, 1);
    row.lines.push_back("SER enter zxInitInstance(" + gateway.ConfigPath() + ")");
    row.lines.push_back("SER leave zxInitInstance() -> 0x00000001");
    EXPECT_EQ(binding.LogLines(), row.lines);
  }
}

}  // namespace
}  // namespace tarnex
