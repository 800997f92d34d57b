#include "support/uFileNames.h"

#include <gtest/gtest.h>

namespace tarnex {
namespace {

TEST(FileNames, ExtensionOfTheLastComponent) {
  struct Case {
    const char* name;
    const char* extension;
    const char* changed;  // extension replaced by ".x"
  };
  const Case cases[] = {
      {"/opt/t/drv.exe", ".exe", "/opt/t/drv.x"},
      {"/opt/t/drv.1.log", ".log", "/opt/t/drv.1.x"},
      {"/opt/t.d/drv", "", "/opt/t.d/drv.x"},
      {"/opt/t/.log", ".log", "/opt/t/.x"},
      {"drv.", ".", "drv.x"},
      {"", "", ".x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtractFileExt(c.name), c.extension);
    EXPECT_EQ(ChangeFileExt(c.name, ".x"), c.changed);
  }
}

}  // namespace
}  // namespace tarnex
