// Modules on POSIX: ELF files, the C++ runtime a shared library.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>

#include "platform/module_info.h"
#include "platform/program.h"

namespace tarnex::platform {
namespace {

[[gnu::noinline]] void InTheProgram() {}

TEST(ModuleInfo, ProgramIsFoundByItsFullPathAndLoadAddress) {
  const auto code = reinterpret_cast<std::uintptr_t>(&InTheProgram);
  ModuleRegion program;
  ASSERT_TRUE(FindModuleRegion(code, program));
  EXPECT_EQ(program.path, ProgramFilePath());
  EXPECT_LE(program.base, code);
  // A module's first mapped bytes are its ELF header.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(program.base), 4),
            "\x7F"
            "ELF");
}

TEST(ModuleInfo, LibraryIsFoundByItsOwnPath) {
  const auto code = reinterpret_cast<std::uintptr_t>(&std::terminate);
  ModuleRegion program;
  ModuleRegion library;
  ASSERT_TRUE(FindModuleRegion(reinterpret_cast<std::uintptr_t>(&InTheProgram), program));
  ASSERT_TRUE(FindModuleRegion(code, library));
  EXPECT_NE(library.base, program.base);
  EXPECT_NE(library.path, program.path);
  EXPECT_EQ(library.path.substr(0, 1), "/");
  EXPECT_LE(library.base, code);
}

}  // namespace
}  // namespace tarnex::platform
