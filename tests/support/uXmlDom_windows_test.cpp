#include <gtest/gtest.h>

#include <string>

#include "support/uXmlDom.h"

namespace tarnex {
namespace {

// The system's tables define every byte of these code pages: those that
// the POSIX converter leaves undefined read as a C1 control and as a
// private-use character.
TEST(XmlDomWindows, EveryByteOfTheDeclaredCodePageIsACharacter) {
  XmlDocument doc;
  ASSERT_EQ(doc.Parse("<?xml version='1.0' encoding='windows-1251'?><a v='\xD0\x98'/>"), "");
  EXPECT_EQ(doc.Root().Attr("v"), "\xD0\xA0\xC2\x98");
  ASSERT_EQ(doc.Parse("<?xml version='1.0' encoding='cp1253'?><a>\xAA</a>"), "");
  EXPECT_EQ(doc.Root().Text(), "\xEF\xA3\xB9");
}

}  // namespace
}  // namespace tarnex
