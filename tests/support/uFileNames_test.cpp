/*
 * Runs tables of paths through the functions that split a file name or change its extension. Both
 * the forward slash and the system's own delimiter end a folder.
 */
#include "support/uFileNames.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace tarnex {
namespace {

// A dot in a folder name does not count, a name that starts with its sole dot is all extension,
// and a final dot is an extension by itself.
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

// The folder comes without its closing delimiter, so a file directly under the root yields an
// empty folder.
TEST(FileNames, FolderAndNameOfTheLastComponent) {
  struct Case {
    const char* name;
    const char* folder;
    const char* file;
  };
  const Case cases[] = {
      {"/opt/t/drv.exe", "/opt/t", "drv.exe"},
      {"/opt/t.d/", "/opt/t.d", ""},
      {"drv.exe", "", "drv.exe"},
      {"/drv", "", "drv"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtractFileDir(c.name), c.folder);
    EXPECT_EQ(ExtractFileName(c.name), c.file);
  }
  // The system's own delimiter counts too.
  const std::string own = std::string("t") + platform::kPathDelimiter + "drv.1.log";
  EXPECT_EQ(ExtractFileDir(own), "t");
  EXPECT_EQ(ExtractFileName(own), "drv.1.log");
  EXPECT_EQ(ExtractFileExt(own), ".log");
}

}  // namespace
}  // namespace tarnex
