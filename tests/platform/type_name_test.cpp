/*
 * Compares type names, as text, with their spelling in source.
 */
#include "platform/type_name.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace tarnex::platform {
namespace {

// Lies in the unnamed namespace, which has to show up in the name as "(anonymous namespace)".
struct Local {};

TEST(TypeName, NamesAreWrittenAsInSource) {
  EXPECT_EQ(TypeName(typeid(std::runtime_error)), "std::runtime_error");
  EXPECT_EQ(TypeName(typeid(std::bad_alloc)), "std::bad_alloc");
  EXPECT_EQ(TypeName(typeid(Local)), "tarnex::platform::(anonymous namespace)::Local");
}

}  // namespace
}  // namespace tarnex::platform
