#include <gtest/gtest.h>

#include <string>

#include "support/uXmlDom.h"

namespace tarnex {
namespace {

// The converter leaves these bytes of the declared code pages undefined.
TEST(XmlDomPosix, AByteThatTheDeclaredCodePageLeavesUndefinedIsRefused) {
  XmlDocument doc;
  EXPECT_EQ(doc.Parse("<?xml version='1.0' encoding='windows-1251'?><a v='\xD0\x98'/>"),
            "Error: byte not defined in encoding \"windows-1251\" at offset 52");
  EXPECT_EQ(doc.Parse("<?xml version='1.0' encoding='cp1253'?><a>\xAA</a>"),
            "Error: byte not defined in encoding \"cp1253\" at offset 42");
  EXPECT_FALSE(doc.Root());
}

}  // namespace
}  // namespace tarnex
