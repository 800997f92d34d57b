/*
 * Checks how TParameters turns a settings element, in one of two formats, into a table of entries
 * indexed by the pi constants, and which error it leaves in the answer object. The main test runs
 * a table of documents and compares each entry, written as one line by Describe, with a changed
 * text or with the default for its index. The later tests cover lookup by name and by index,
 * replacing an entry, and what remains when reading stops at a bad value.
 */
#include "xml/uParameters.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/uXmlDom.h"
#include "xml/uqvXMLdata.h"

namespace tarnex {
namespace {

// One entry in one line: FIntValue, whether it is valid, then the integer,
// string and element texts in brackets.
std::string Describe(const TParameter* p) {
  if (p == nullptr) return "absent";
  return std::to_string(p->FIntValue) + (p->FIntValid ? " ok" : " bad") + " [" + p->FIntegerValue +
         "] [" + p->FStringValue + "] [" + p->FElementText + "]";
}

// Indexed like ParamNames, so the order here must follow the pi constants. The two string settings
// read as "0 bad" because they have no integer text, which is a normal state and not an error.
const std::string kDefaultEntries[ParamCount] = {
    "5 ok [5] [] []",
    "1 ok [1] [] []",
    "10 ok [10] [] []",
    "0 bad [] [RU] []",
    "0 bad [] [c:\\Nolt\\ZORBSSL\\] []",
    "1 ok [1] [] []",
    "0 ok [0] [] []",
};

constexpr auto kDP = TParamsFormat::pfDriverParameters;
constexpr auto kXC = TParamsFormat::pfXmlConfig;

TEST(Parameters, ReadingTable) {
  struct Case {
    const char* name;
    TParamsFormat format;
    std::string block;  // the block element's content
    std::int32_t softErrorCode;
    std::string errorText;
    std::map<std::size_t, std::string> changed;  // entries that differ from the defaults
    // An integer setting that fails ends the reading, but its own entry is kept, so a failure at
    // index k gives k + 1 here. The 2147483648 case leaves the preset, as its setting is the last
    // one.
    std::size_t present = ParamCount;            // entries from this index on are absent
  };
  // Starts with a blank, so an empty value leaves two blanks in a row in the message, one from
  // "value " and one from here.
  const std::string notInt = " is not integer value";
  // In the first format a Parameter element is picked by its exact Name, and its attributes and
  // text fill separate fields; in the second the element is named after the setting and its text
  // fills all three. Integer texts may have leading blanks and a $ or 0x prefix: $1F gives 31,
  // 0x10 gives 16, and $FFFFFFFF wraps to -1. A trailing blank or 2147483648, one above the 32-bit
  // maximum, is refused.
  const Case cases[] = {
      {"empty DriverParameters", kDP, "", 0, "", {}},
      {"empty xmlConfig", kXC, "", 0, "", {}},
      {"Name compared case-sensitively",
       kDP,
       R"(<Parameter Name="loglevel" IntegerValue="7"/>)",
       0,
       "",
       {}},
      {"first of two Parameter elements",
       kDP,
       R"(<Parameter Name="KKMnumber" IntegerValue="7"/><Parameter Name="KKMnumber" IntegerValue="9"/>)",
       0,
       "",
       {{piKKMnumber, "7 ok [7] [] []"}}},
      {"Parameter attributes and text",
       kDP,
       R"(<Parameter Name="MsgLanguage" IntegerValue="x" StringValue="EN">t</Parameter>)",
       0,
       "",
       {{piMsgLanguage, "0 bad [x] [EN] [t]"}}},
      {"string setting with only IntegerValue",
       kDP,
       R"(<Parameter Name="MsgLanguage" IntegerValue="1"/>)",
       0,
       "",
       {{piMsgLanguage, "1 ok [1] [] []"}}},
      {"string setting without StringValue is empty, not the default",
       kDP,
       R"(<Parameter Name="ZorbsslPath"/>)",
       0,
       "",
       {{piZorbsslPath, "0 bad [] [] []"}}},
      {"integer setting without IntegerValue",
       kDP,
       R"(<Parameter Name="KKMnumber" StringValue="3"/>)",
       1,
       "Parameter KKMnumber value  is not integer value",
       {{piKKMnumber, "0 bad [] [3] []"}},
       piKKMnumber + 1},
      {"xmlConfig element text in all three",
       kXC,
       "<KKMnumber>7</KKMnumber>",
       0,
       "",
       {{piKKMnumber, "7 ok [7] [7] [7]"}}},
      {"other elements ignored",
       kXC,
       "<Foo>x</Foo><KKMnumber>2</KKMnumber><Parameter/>",
       0,
       "",
       {{piKKMnumber, "2 ok [2] [2] [2]"}}},
      {"first letter's case turned",
       kXC,
       "<logLevel>3</logLevel>",
       0,
       "",
       {{piLogLevel, "3 ok [3] [3] [3]"}}},
      {"leading blank",
       kXC,
       "<KKMnumber> 12</KKMnumber>",
       0,
       "",
       {{piKKMnumber, "12 ok [ 12] [ 12] [ 12]"}}},
      {"$1F", kXC, "<KKMnumber>$1F</KKMnumber>", 0, "", {{piKKMnumber, "31 ok [$1F] [$1F] [$1F]"}}},
      {"0x10",
       kXC,
       "<KKMnumber>0x10</KKMnumber>",
       0,
       "",
       {{piKKMnumber, "16 ok [0x10] [0x10] [0x10]"}}},
      {"-5", kXC, "<KKMnumber>-5</KKMnumber>", 0, "", {{piKKMnumber, "-5 ok [-5] [-5] [-5]"}}},
      {"$FFFFFFFF",
       kXC,
       "<KKMnumber>$FFFFFFFF</KKMnumber>",
       0,
       "",
       {{piKKMnumber, "-1 ok [$FFFFFFFF] [$FFFFFFFF] [$FFFFFFFF]"}}},
      {"trailing blank",
       kXC,
       "<KKMnumber>12 </KKMnumber>",
       1,
       "Parameter KKMnumber value 12 " + notInt,
       {{piKKMnumber, "0 bad [12 ] [12 ] [12 ]"}},
       piKKMnumber + 1},
      {"2147483648",
       kXC,
       "<SendNumOfGuests>2147483648</SendNumOfGuests>",
       1,
       "Parameter SendNumOfGuests value 2147483648" + notInt,
       {{piSendNumOfGuests, "0 bad [2147483648] [2147483648] [2147483648]"}}},
      {"empty text",
       kXC,
       "<LogRotateCount/>",
       1,
       "Parameter LogRotateCount value " + notInt,
       {{piLogRotateCount, "0 bad [] [] []"}},
       piLogRotateCount + 1},
      {"LogLevel abc stops at once",
       kXC,
       "<LogLevel>abc</LogLevel><KKMnumber>7</KKMnumber>",
       1,
       "Parameter LogLevel value abc" + notInt,
       {{piLogLevel, "0 bad [abc] [abc] [abc]"}},
       piLogLevel + 1},
      {"string setting never fails",
       kXC,
       "<MsgLanguage>abc</MsgLanguage>",
       0,
       "",
       {{piMsgLanguage, "0 bad [abc] [abc] [abc]"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = c.format == kDP ? "DriverParameters" : "Parameters";
    XmlDocument doc;
    ASSERT_EQ(doc.Parse("<" + root + ">" + c.block + "</" + root + ">"), "");
    TAuthTransactionResult answer(0);
    // Plants an old failure, so a successful reading passes only if it clears the error, and a
    // failed one only if it replaces the hard code 7 with 0.
    answer.SetError(7, 7, "earlier");
    const TParameters params(doc.Root(), c.format, answer);
    const auto error = answer.Error();
    EXPECT_EQ(error.FHardErrorCode, 0);
    EXPECT_EQ(error.FSoftErrorCode, c.softErrorCode);
    EXPECT_EQ(error.FErrorText, c.errorText);
    for (std::size_t i = 0; i < ParamCount; ++i) {
      SCOPED_TRACE(ParamNames[i]);
      const auto changed = c.changed.find(i);
      // The absent check comes first. For "LogLevel abc stops at once", KKMnumber has 7 in the
      // document, yet it lies beyond the stop and must be absent rather than 7 or its default.
      const std::string expected = i >= c.present               ? "absent"
                                   : changed != c.changed.end() ? changed->second
                                                                : kDefaultEntries[i];
      EXPECT_EQ(Describe(params.Get(i)), expected);
      if (params.Get(i) != nullptr) {
        EXPECT_EQ(params.Get(i)->FName, ParamNames[i]);
      }
    }
  }
}

TEST(Parameters, FindGetAndIntValueDef) {
  XmlDocument doc;
  ASSERT_EQ(doc.Parse("<Parameters/>"), "");
  TAuthTransactionResult answer(0);
  TParameters params(doc.Root(), kXC, answer);
  // Compares pointers: both calls give the same stored entry, not copies. The next line rules out
  // that both are merely null.
  EXPECT_EQ(params.Find("LogRotateSize"), params.Get(piLogRotateSize));
  EXPECT_NE(params.Find("LogRotateSize"), nullptr);
  EXPECT_EQ(params.Find("logrotatesize"), nullptr);
  EXPECT_EQ(params.Find(""), nullptr);
  EXPECT_EQ(params.Get(ParamCount), nullptr);
  EXPECT_EQ(params.Get(piLogLevel)->IntValueDef(0), 5);
  // An entry without a valid integer gives the caller's default; -3 differs from the stored 0, so
  // the two cannot be confused.
  EXPECT_EQ(params.Get(piMsgLanguage)->IntValueDef(-3), -3);

  params.Put(piKKMnumber, std::make_unique<TParameter>("KKMnumber", "4", "", ""));
  EXPECT_EQ(params.Get(piKKMnumber)->FIntValue, 4);
  params.Put(ParamCount, std::make_unique<TParameter>("X", "", "", ""));  // dropped
  EXPECT_EQ(params.Find("X"), nullptr);
}

// A bad LogLevel leaves its own entry in place, marked invalid and still found by name, while
// later settings have no entry at all. Callers must therefore check Find and Get for null after a
// failed reading.
TEST(Parameters, FailedReadingLeavesLaterEntriesAbsent) {
  XmlDocument doc;
  ASSERT_EQ(doc.Parse("<Parameters><LogLevel>abc</LogLevel></Parameters>"), "");
  TAuthTransactionResult answer(0);
  const TParameters params(doc.Root(), kXC, answer);
  EXPECT_FALSE(answer.IsOK());
  ASSERT_NE(params.Get(piLogLevel), nullptr);
  EXPECT_EQ(params.Get(piLogLevel)->IntValueDef(0), 0);
  EXPECT_EQ(params.Find("LogLevel"), params.Get(piLogLevel));
  EXPECT_EQ(params.Find("LogRotateSize"), nullptr);
}

}  // namespace
}  // namespace tarnex
