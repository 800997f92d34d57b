/*
 * Checks reading typed values from XML attributes and writing amounts as text. Amounts are held as
 * whole hundredths, so "12.5" is 1250. Each reader returns success as a bool, fills the value and
 * sets an error text, and the tests preset value and error to see what a failure leaves behind.
 * That differs between readers: a failed amount, bool or enum keeps the old value, while a failed
 * integer becomes 0. An amount too large for 64 bits once turned into hundredths can raise
 * EIntOverflow instead.
 */
#include "xml/uXMLcommon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/uExceptions.h"
#include "support/uXmlDom.h"

namespace tarnex {
namespace {

// A document whose root carries the one attribute `name`="`text`" (or no
// attribute when `text` is nullopt).
class OneAttr {
 public:
  // The text goes into the markup unescaped, so a case must not contain characters such as an
  // ampersand or a double quote. EXPECT is used because a constructor cannot use ASSERT, which
  // returns from the function.
  OneAttr(const std::string& name, const std::optional<std::string>& text) {
    const std::string xml = text ? "<r " + name + "=\"" + *text + "\"/>" : "<r/>";
    EXPECT_EQ(FDoc.Parse(xml), "");
  }
  XmlElement Root() const { return FDoc.Root(); }

 private:
  XmlDocument FDoc;
};

struct AmountCase {
  std::string text;
  std::optional<std::int64_t> amount;  // nullopt: "have not amount value"
};

// Digits after the second decimal are dropped, not rounded: 12.349 gives 1234. Text there is not
// checked either, so 12.34abc passes, while 12.3abc fails on the second decimal. A $ marks hex:
// $10 is 16, stored as 1600. The outermost values that fit are 92233720368547758.07 and
// -92233720368547758.08.
const AmountCase kAmountCases[] = {
    {"12", 1200},
    {"12.5", 1250},
    {"12.50", 1250},
    {"12.05", 1205},
    {"12.345", 1234},
    {"12.349", 1234},
    {"12.", 1200},
    {".5", 50},
    {".05", 5},
    {"-1.5", -150},
    {"-.5", -50},
    {"+3", 300},
    {"0", 0},
    {"-0.01", -1},
    {" 12.5", 1250},
    {"12.34abc", 1234},
    {"$10", 1600},
    {"92233720368547758.07", INT64_MAX},
    {"-92233720368547758.08", INT64_MIN},
    {"", {}},
    {".", {}},
    {"1,5", {}},
    {"12.3abc", {}},
    {"1.2.3", {}},
    {"12.5 ", {}},
    {"1e2", {}},
    {"92233720368547758.08", {}},
    {"-", {}},
    {"12 .5", {}},
};

TEST(Amount, ReadTable) {
  for (const AmountCase& c : kAmountCases) {
    SCOPED_TRACE("text [" + c.text + "]");
    OneAttr doc("value", c.text);
    std::int64_t value = 77;
    std::string error = "stale";
    EXPECT_EQ(ReadAmountAttr(doc.Root(), value, error), c.amount.has_value());
    // On failure the preset 77 must still be there; on success the error text must be emptied.
    EXPECT_EQ(value, c.amount.value_or(77));
    EXPECT_EQ(error, c.amount ? "" : "value - attribute have not amount value : " + c.text);
  }
}

TEST(Amount, AbsentValueFails) {
  // A missing attribute reads like an empty text, so nothing follows the colon and blank.
  OneAttr doc("other", "12");
  std::int64_t value = 5;
  std::string error;
  EXPECT_FALSE(ReadAmountAttr(doc.Root(), value, error));
  EXPECT_EQ(error, "value - attribute have not amount value : ");
  EXPECT_EQ(value, 5);
}

TEST(Amount, ProductOutsideTheRangeRaisesIntegerOverflow) {
  // These whole parts fit in 64 bits, and the range is only left when they are turned into
  // hundredths: 92233720368547758.1 would be 9223372036854775810, above the maximum ending in
  // 5807. By contrast, 92233720368547758.08 in the table above returns false.
  for (const char* text :
       {"92233720368547759", "-92233720368547759", "92233720368547758.1", "$FFFFFFFFFFFFFFF"}) {
    SCOPED_TRACE(text);
    OneAttr doc("value", std::string(text));
    std::int64_t value = 5;
    std::string error;
    try {
      (void)ReadAmountAttr(doc.Root(), value, error);
      ADD_FAILURE() << "no exception";
    } catch (const EIntOverflow& e) {
      EXPECT_STREQ(e.what(), "Integer overflow");
    }
    EXPECT_EQ(value, 5);
  }
}

TEST(Amount, FormatTable) {
  struct Case {
    std::int64_t amount;
    std::string text;
  };
  // Trailing zeros go, and the point goes with them: 1250 gives 12.5 and 1200 gives 12. The sign
  // must not come from the whole part, which is 0 for -5 and still has to give -0.05. INT64_MIN
  // has no positive counterpart in 64 bits, so it cannot simply be negated.
  const Case cases[] = {
      {1250, "12.5"},
      {1200, "12"},
      {1000, "10"},
      {1205, "12.05"},
      {100, "1"},
      {50, "0.5"},
      {10, "0.1"},
      {5, "0.05"},
      {1, "0.01"},
      {0, "0"},
      {-5, "-0.05"},
      {-1200, "-12"},
      {-10, "-0.1"},
      {-99, "-0.99"},
      {-100, "-1"},
      {99, "0.99"},
      {101, "1.01"},
      {110, "1.1"},
      {123456, "1234.56"},
      {INT64_MIN, "-92233720368547758.08"},
      {INT64_MAX, "92233720368547758.07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(FormatAmount(c.amount), c.text);
  }
}

TEST(Amount, FormatAndReadAreInverse) {
  // Every digit count, both signs, with and without trailing zeros.
  std::int64_t samples[] = {INT64_MIN, INT64_MIN + 1, INT64_MAX, INT64_MAX - 1, -1, 0, 1};
  for (std::int64_t s : samples) {
    SCOPED_TRACE(s);
    std::int64_t back = 0;
    EXPECT_TRUE(TryStrToAmount(FormatAmount(s), back));
    EXPECT_EQ(back, s);
  }
  // The bound INT64_MAX / 10 keeps the arithmetic in range: the last magnitude is 10^17, so
  // magnitude * 9 + 9 fits, as does the 10^18 that ends the loop.
  for (std::int64_t magnitude = 1; magnitude <= INT64_MAX / 10; magnitude *= 10) {
    for (std::int64_t amount :
         {magnitude, magnitude + 1, magnitude * 7 + 3, -magnitude, -(magnitude * 9 + 9)}) {
      SCOPED_TRACE(amount);
      std::int64_t back = 0;
      EXPECT_TRUE(TryStrToAmount(FormatAmount(amount), back));
      EXPECT_EQ(back, amount);
    }
  }
}

// The five-part error text and the value left behind, for each reader.
TEST(AttributeReaders, ErrorTextsByteForByte) {
  struct Case {
    const char* reader;
    std::string attr;
    std::optional<std::string> text;
    std::string error;
  };
  // A string of blanks counts as non-empty. Integers accept a leading blank but not a trailing
  // one. Task names ignore letter case, so AUTHORIZE matches, but a status is not trimmed, so "
  // confirmed" fails. An absent attribute is reported like an empty one.
  const Case cases[] = {
      {"str", "payId", std::nullopt, "payId - attribute must be non-empty : "},
      {"str", "payId", "", "payId - attribute must be non-empty : "},
      {"str", "payId", "  ", ""},
      {"int", "transactionNumber", "12a",
       "transactionNumber - attribute have not integer value : 12a"},
      {"int", "transactionNumber", "2147483648",
       "transactionNumber - attribute have not integer value : 2147483648"},
      {"int", "transactionNumber", " 17", ""},
      {"int64", "extIntegerInfo", "2147483648", ""},
      {"int64", "extIntegerInfo", "1 ", "extIntegerInfo - attribute have not integer value : 1 "},
      {"bool", "afterPrint", "true", "afterPrint - attribute have unknow (not 0/1) value : true"},
      {"bool", "afterPrint", std::nullopt, "afterPrint - attribute have unknow (not 0/1) value : "},
      {"bool", "afterPrint", "1", ""},
      {"task", "task", "sale", "task - attribute have unknow value : sale"},
      {"task", "task", std::nullopt, "task - attribute have unknow value : "},
      {"task", "task", "AUTHORIZE", ""},
      {"input", "inputType", "keyboard", "inputType - attribute have unknow value : keyboard"},
      {"status", "transactionStatus", " confirmed",
       "transactionStatus - attribute have unknow value :  confirmed"},
      {"pay", "payTransType", "", "payTransType - attribute have unknow value : "},
      {"pay", "payTransType", "refund", "payTransType - attribute have unknow value : refund"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + " " + c.attr + " [" + c.text.value_or("absent") + "]");
    OneAttr doc(c.attr, c.text);
    const XmlElement node = doc.Root();
    const std::string r = c.reader;
    std::string error = "stale";
    bool ok = false;
    if (r == "str") {
      std::string v = "x";
      ok = ReadStrAttr(node, c.attr, v, error);
      EXPECT_EQ(v, c.text.value_or(""));  // stored in every case
    } else if (r == "int") {
      std::int32_t v = 9;
      ok = ReadIntAttr(node, c.attr, v, error);
      // Unlike the amount reader, a failure does not leave the old 9 but stores 0.
      if (!ok) {
        EXPECT_EQ(v, 0);
      }
    } else if (r == "int64") {
      std::int64_t v = 9;
      ok = ReadInt64Attr(node, c.attr, v, error);
      if (!ok) {
        EXPECT_EQ(v, 0);
      }
    } else if (r == "bool") {
      bool v = false;
      ok = ReadBoolAttr(node, c.attr, v, error);
      EXPECT_EQ(v, ok);  // unchanged (false) on failure; "1" gives true
    } else if (r == "task") {
      // Starts from a value other than Authorize, so both a change and a missing change show.
      TAuthTask v = TAuthTask::Done;
      ok = ReadTaskAttr(node, v, error);
      EXPECT_EQ(v, ok ? TAuthTask::Authorize : TAuthTask::Done);
    } else if (r == "input") {
      TInputType v = TInputType::Calc;
      ok = ReadInputTypeAttr(node, v, error);
      EXPECT_EQ(v, TInputType::Calc);
    } else if (r == "status") {
      TTransactionStatus v = TTransactionStatus::Created;
      ok = ReadTransactionStatusAttr(node, v, error);
      EXPECT_EQ(v, TTransactionStatus::Created);
    } else {
      TPayTransType v = TPayTransType::Tip;
      ok = ReadPayTransTypeAttr(node, v, error);
      EXPECT_EQ(v, TPayTransType::Tip);
    }
    EXPECT_EQ(ok, c.error.empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(AttributeReaders, ErrorNamesTheAskedNameAndTheReceivedText) {
  // PayId is found for payId, but an empty one is reported under payId.
  OneAttr doc("PayId", "");
  std::string value;
  std::string error;
  EXPECT_FALSE(ReadStrAttr(doc.Root(), "payId", value, error));
  EXPECT_EQ(error, "payId - attribute must be non-empty : ");
}

}  // namespace
}  // namespace tarnex
