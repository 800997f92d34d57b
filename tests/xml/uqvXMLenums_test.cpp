/*
 * Pins the mapping between enum values and their written names in both directions. NameOf turns a
 * value into text, and ValueOfName turns text back, returning whether it matched and writing its
 * second argument only on a match. The lookup tests therefore seed that argument with a
 * recognisable value and check it after a miss.
 */
#include "xml/uqvXMLenums.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnex {
namespace {

TEST(XmlEnums, TablesHoldTheWrittenNamesInValueOrder) {
  EXPECT_EQ(TaskNames.size(), 9u);
  EXPECT_EQ(NameOf(TAuthTask::Init), "init");
  EXPECT_EQ(NameOf(TAuthTask::MenuOperation), "menuOperation");
  EXPECT_EQ(NameOf(TAuthTask::Authorize), "authorize");
  EXPECT_EQ(static_cast<int>(TAuthTask::Authorize), 4);
  EXPECT_EQ(NameOf(TAuthTask::RollbackVoid), "rollbackVoid");
  EXPECT_EQ(NameOf(TTransactionStatus::DayClosed), "dayClosed");
  EXPECT_EQ(static_cast<int>(TTransactionStatus::DayClosed), 7);
  EXPECT_EQ(NameOf(TPayTransType::None), "");
  EXPECT_EQ(NameOf(TPayTransType::Discount), "discount");
  EXPECT_EQ(NameOf(TInputType::Xml), "xml");
  EXPECT_EQ(NameOf(TDriverOption::Encashment), "Encashment");
  EXPECT_EQ(NameOf(TDriverOption::SeqTransactionID), "SeqTransactionID");
  EXPECT_EQ(NameOf(TDialogType::OneNumber), "OneNumber");
  EXPECT_EQ(NameOf(false), "0");
  EXPECT_EQ(NameOf(true), "1");
  EXPECT_EQ(sizeof(TAuthTask), 1u);
  EXPECT_EQ(sizeof(TDriverOptions), 1u);
}

TEST(XmlEnums, OptionBits) {
  EXPECT_EQ(OptionBit(TDriverOption::Encashment), 0x01);
  // Both bits fit in one mask: 0x12 less the 0x10 of SeqTransactionID leaves 0x02 for Discount.
  EXPECT_EQ(OptionBit(TDriverOption::Discount) | OptionBit(TDriverOption::SeqTransactionID), 0x12);
  EXPECT_EQ(OptionBit(TDriverOption::SeqTransactionID), 0x10);
}

// Spaces are not trimmed and prefixes do not match. The last row passes an explicit length of 5,
// so its trailing NUL counts and the text differs from the four-letter name.
TEST(XmlEnums, LookupFoldsOnlyAsciiLettersAndNeedsTheSameLength) {
  struct Case {
    std::string text;
    int task;  // -1: no value
  };
  const Case cases[] = {
      {"authorize", 4},
      {"AUTHORIZE", 4},
      {"Authorize", 4},
      {"aUtHoRiZe", 4},
      {" authorize", -1},
      {"authorize ", -1},
      {"authoriz", -1},
      {"authorizee", -1},
      {"", -1},
      {"ROLLBACKVOID", 8},
      {"init", 0},
      {"sale", -1},
      {"v\xC3\xB6id", -1},
      {std::string("void\0", 5), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text [" + c.text + "]");
    // Done has value 1, which no matching row expects, so a miss that overwrote the variable with
    // 0 would show.
    TAuthTask task = TAuthTask::Done;
    EXPECT_EQ(ValueOfName(c.text, task), c.task >= 0);
    EXPECT_EQ(static_cast<int>(task), c.task >= 0 ? c.task : 1);
  }
}

// None is written as an empty string, so a plain table search would match it. The lookup has to
// refuse empty text before comparing.
TEST(XmlEnums, EmptyTextNeverSelectsTheEmptyPaymentType) {
  TPayTransType type = TPayTransType::Tip;
  EXPECT_FALSE(ValueOfName("", type));
  EXPECT_EQ(type, TPayTransType::Tip);
  EXPECT_TRUE(ValueOfName("DISCOUNT", type));
  EXPECT_EQ(type, TPayTransType::Discount);
  EXPECT_TRUE(ValueOfName("Encashment", type));
  EXPECT_EQ(type, TPayTransType::Encashment);
}

TEST(XmlEnums, FlagsCompareByTheSameRule) {
  struct Case {
    std::string text;
    int flag;  // -1: no value
  };
  const Case cases[] = {
      {"0", 0}, {"1", 1}, {"true", -1}, {"yes", -1}, {"01", -1}, {" 1", -1}, {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text [" + c.text + "]");
    bool flag = false;
    const bool found = ValueOfName(c.text, flag);
    EXPECT_EQ(found, c.flag >= 0);
    // After a miss only the return value is checked here.
    if (found) {
      EXPECT_EQ(flag, c.flag == 1);
    }
  }
}

TEST(XmlEnums, OtherTables) {
  TTransactionStatus status{};
  EXPECT_TRUE(ValueOfName("CONFIRMED", status));
  EXPECT_EQ(status, TTransactionStatus::Confirmed);
  TInputType input{};
  EXPECT_TRUE(ValueOfName("Kbd", input));
  EXPECT_EQ(input, TInputType::Kbd);
  // The miss must keep Kbd from the lookup before it.
  EXPECT_FALSE(ValueOfName("keyboard", input));
  EXPECT_EQ(input, TInputType::Kbd);
}

}  // namespace
}  // namespace tarnex
