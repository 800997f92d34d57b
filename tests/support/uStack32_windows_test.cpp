// The code address line of an address in memory that holds no module: the
// offset from the start of its committed region, as the system allocated it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/test_util.h"
#include "platform/program.h"
#include "support/uStack32.h"

namespace tarnex {
namespace {

std::string Hex8(std::uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.8" PRIXPTR, value);
  return text;
}

// The report's lines after its header, for a report without a walk.
std::string AddressPart(const std::string& report) {
  const std::size_t header = report.find("\r\n");
  return header == std::string::npos ? report : report.substr(header + 2);
}

TEST(StackReportRegions, AddressInARegionWithoutModuleIsItsOffsetInTheRegion) {
  constexpr std::size_t kSize = 65536;
  auto* committed = static_cast<char*>(
      VirtualAlloc(nullptr, kSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
  auto* reserved = static_cast<char*>(VirtualAlloc(nullptr, kSize, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(committed, nullptr);
  ASSERT_NE(reserved, nullptr);
  const auto base = reinterpret_cast<std::uintptr_t>(committed);
  const auto loose = reinterpret_cast<std::uintptr_t>(reserved) + 0x10;
  struct Case {
    const char* name;
    std::uintptr_t address;
    std::string line;
  };
  const Case cases[] = {
      {"inside a committed region", base + 0x1234, "00001234.\r\n"},
      {"the region's start", base, ""},
      {"in no committed region", loose, Hex8(loose) + ".\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    SetStkProgramPath(dir.file("prog.exe"));
    // A starting frame below 64 KiB: no walk, only the header and the line.
    DumpStack(0x8000, c.address, nullptr, "TerminalXMLCall");
    SetStkProgramPath(platform::ProgramFilePath());
    EXPECT_EQ(AddressPart(test::ReadFile(dir.file("prog.stk"))), c.line);
  }
  VirtualFree(committed, 0, MEM_RELEASE);
  VirtualFree(reserved, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace tarnex
