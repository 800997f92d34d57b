#include "support/uXmlDom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"

namespace tarnex {
namespace {

XmlElement ParseRoot(XmlDocument& doc, const std::string& text) {
  const std::string error = doc.Parse(text);
  EXPECT_EQ(error, "");
  return doc.Root();
}

TEST(XmlDom, ParseFailures) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "Error: no root element"},
      {"  \r\n ", "Error: no root element"},
      {"<?xml version=\"1.0\"?><!-- only a comment -->", "Error: no root element"},
      {"<a>", "Error: Start-end tags mismatch at offset 2"},
      {"<a></b>", "Error: Start-end tags mismatch at offset 5"},
      {"<a x=1/>", "Error: Error parsing element attribute at offset 5"},
      {"<1a/>", "Error: Could not determine tag type at offset 1"},
      {"<a/><b/>", "Error: more than one root element"},
      {std::string("<a x='1'/>\0<b/>", 15), "Error: NUL byte at offset 10"},
      {"<a x='1&#0;2'/>", "Error: reference to an invalid character at offset 7"},
      {"<a>&#x00;</a>", "Error: reference to an invalid character at offset 3"},
      {"<a x='&#4294967296;'/>", "Error: reference to an invalid character at offset 6"},
      {"<a x='&#x110000;'/>", "Error: reference to an invalid character at offset 6"},
      // Comment and CDATA openers inside a value, or a comment opener inside
      // a processing instruction, are plain characters: what follows is
      // still checked.
      {"<a b=\"<!--\" c=\"x&#0;y\"/><!-- -->",
       "Error: reference to an invalid character at offset 16"},
      {"<a b='<![CDATA[' c='&#0;'/>]]>", "Error: reference to an invalid character at offset 20"},
      {"<?pi <!-- ?><a>&#0;</a><!-- -->", "Error: reference to an invalid character at offset 15"},
      // A reference to a surrogate would become ill-formed UTF-8.
      {"<a x='&#xD800;'/>", "Error: reference to an invalid character at offset 6"},
      {"<a>&#57343;</a>", "Error: reference to an invalid character at offset 3"},
      // Text that is not UTF-8, wherever it stands: the offset of the first
      // byte that begins no well-formed character.
      {"<a v=\"\xFF\xFE bytes\"/>", "Error: invalid UTF-8 byte sequence at offset 6"},
      {"<a orderId='B-\xFF'/>", "Error: invalid UTF-8 byte sequence at offset 14"},
      {"<a>\xD0\x91\xC0\xAF</a>", "Error: invalid UTF-8 byte sequence at offset 5"},
      {"<a>\xED\xA0\x80</a>", "Error: invalid UTF-8 byte sequence at offset 3"},
      {"<a>\xF4\x90\x80\x80</a>", "Error: invalid UTF-8 byte sequence at offset 3"},
      {"<a x='\xE2\x82'/>", "Error: invalid UTF-8 byte sequence at offset 6"},
      {"<a/><!-- \x80 -->", "Error: invalid UTF-8 byte sequence at offset 9"},
      {"<a><![CDATA[\xF0\x9F\x98]]></a>", "Error: invalid UTF-8 byte sequence at offset 12"},
      {"<\xC3\xA9\xE9/>", "Error: invalid UTF-8 byte sequence at offset 3"},
      {"\xEF\xBB\xBF\xEF\xBB<a/>", "Error: invalid UTF-8 byte sequence at offset 3"},
      // U+FFFE and U+FFFF are no characters of XML, written or referred to.
      {"<a>\xEF\xBF\xBD\xEF\xBF\xBE</a>", "Error: invalid character at offset 6"},
      {"<a x='\xEF\xBF\xBF'/>", "Error: invalid character at offset 6"},
      {"<a x='&#xFFFE;'/>", "Error: reference to an invalid character at offset 6"},
      {"<a>&#65535;</a>", "Error: reference to an invalid character at offset 3"},
      // The encoding is checked before the markup.
      {"<a>\xFF</b>", "Error: invalid UTF-8 byte sequence at offset 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text [" + c.text + "]");
    XmlDocument doc;
    EXPECT_EQ(doc.Parse(c.text), c.error);
    EXPECT_FALSE(doc.Root());
  }
}

TEST(XmlDom, ReferencesThatAreNoCharacterReferencesStayText) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc,
                              "<a x='&#0A &#; &#x; &#12' y='&#x10FFFF;'>"
                              "<![CDATA[&#0;]]><!-- &#0; --></a>");
  EXPECT_EQ(root.Attr("x"), "&#0A &#; &#x; &#12");
  EXPECT_EQ(root.Attr("y"), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(root.Text(), "&#0;");
}

TEST(XmlDom, FailedParseEmptiesTheDocument) {
  XmlDocument doc;
  ParseRoot(doc, "<a/>");
  EXPECT_NE(doc.Parse("<a"), "");
  EXPECT_FALSE(doc.Root());
  EXPECT_EQ(ParseRoot(doc, "<b/>").Name(), "b");
}

TEST(XmlDom, AttributeValuesArriveByteForByte) {
  struct Case {
    std::string attr;  // as written between the quotes
    std::string value;
  };
  const Case cases[] = {
      {"", ""},
      {"  padded  ", "  padded  "},
      {"tab\there", "tab\there"},
      {"line\r\nend", "line\r\nend"},
      {"cr\ronly", "cr\ronly"},
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&#9;&#10;&#13;&#x41;", "\t\n\rA"},
      {"&unknown;", "&unknown;"},
      {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"\xF0\x9F\x98\x80 \xEF\xBF\xBD \xEF\xBF\xBC \xF4\x8F\xBF\xBF",
       "\xF0\x9F\x98\x80 \xEF\xBF\xBD \xEF\xBF\xBC \xF4\x8F\xBF\xBF"},
      {"&#xD7FF;&#xE000;&#xFFFD;", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD"},
      {"a/b//c", "a/b//c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("attr [" + c.attr + "]");
    XmlDocument doc;
    XmlElement root = ParseRoot(doc, "<a v=\"" + c.attr + "\"/>");
    EXPECT_EQ(root.Attr("v"), c.value);
  }
}

TEST(XmlDom, ElementTextArrivesByteForByte) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc,
                              "<r><w>  </w><t> a\r\n&amp;b </t>"
                              "<m>one<i>two<j>three</j></i><![CDATA[<four>]]>five</m></r>");
  EXPECT_EQ(root.ChildText("w"), "  ");
  EXPECT_EQ(root.ChildText("t"), " a\r\n&b ");
  EXPECT_EQ(root.ChildText("m"), "onetwothree<four>five");
  EXPECT_EQ(root.ChildText("none"), "");
}

TEST(XmlDom, ByteOrderMarkAndDeclaredEncodingAreIgnored) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc,
                              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                              "<a v=\"\xD0\x90\"/>");
  EXPECT_EQ(root.Attr("v"), "\xD0\x90");
}

TEST(XmlDom, NameRule) {
  struct Case {
    std::string document;
    std::string asked;
    std::string found;  // the attribute value found, "-" for none
  };
  const Case cases[] = {
      // Exact form present: it is used.
      {"<r payId='small'/>", "payId", "small"},
      // Only the capitalised form present: found through the turned letter.
      {"<r PayId='capital'/>", "payId", "capital"},
      // Both present: the exact form wins.
      {"<r PayId='capital' payId='small'/>", "payId", "small"},
      // The exact form is named elsewhere in the document (an element, or an
      // attribute of another element): the capitalised attribute is not found.
      {"<r PayId='capital'><payId/></r>", "payId", "-"},
      {"<r PayId='capital'><x payId='other'/></r>", "payId", "-"},
      // The turn goes both ways and touches only the first letter.
      {"<r task='t'/>", "Task", "t"},
      {"<r PAYID='upper'/>", "payId", "-"},
      {"<r payid='lower'/>", "payId", "-"},
      // A name that does not begin with an ASCII letter is never turned.
      {"<r _a='x'/>", "_a", "x"},
      {"<r _a='x'/>", "_A", "-"},
      {"<r \xC3\xA9t='x'/>", "\xC3\x89t", "-"},
      {"<r a='x'/>", "", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document + " asked " + c.asked);
    XmlDocument doc;
    XmlElement root = ParseRoot(doc, c.document);
    EXPECT_EQ(root.HasAttr(c.asked), c.found != "-");
    EXPECT_EQ(root.Attr(c.asked, "-"), c.found);
  }
}

TEST(XmlDom, NameRuleForElements) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc, "<r><Order n='1'/><order n='2'/><Guests/></r>");
  EXPECT_EQ(root.Child("order").Attr("n"), "2");
  EXPECT_EQ(root.Child("Order").Attr("n"), "1");
  EXPECT_TRUE(root.Child("guests"));
  EXPECT_FALSE(root.Child("GUESTS"));
}

TEST(XmlDom, ChildrenAreDirectAndInDocumentOrder) {
  XmlDocument doc;
  XmlElement root =
      ParseRoot(doc, "<r><p n='1'/><q><p n='inner'/></q><p n='2'/>text<p n='3'/></r>");
  std::vector<std::string> seen;
  for (const XmlElement& p : root.Children("p")) seen.push_back(p.Attr("n"));
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(root.Child("p").Attr("n"), "1");
  EXPECT_TRUE(root.Children("none").empty());
  EXPECT_FALSE(root.Child("r"));  // the root is no child of itself
}

TEST(XmlDom, ChildByAttrComparesTheValueExactly) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc,
                              "<b><Parameter Name='loglevel' v='1'/><Parameter v='2'/>"
                              "<Parameter Name='LogLevel' v='3'/><Parameter Name='LogLevel' v='4'/>"
                              "</b>");
  EXPECT_EQ(root.ChildByAttr("Parameter", "Name", "LogLevel").Attr("v"), "3");
  EXPECT_EQ(root.ChildByAttr("Parameter", "Name", "loglevel").Attr("v"), "1");
  EXPECT_FALSE(root.ChildByAttr("Parameter", "Name", "LOGLEVEL"));
  EXPECT_FALSE(root.ChildByAttr("Parameter", "Name", ""));
  EXPECT_FALSE(root.ChildByAttr("Other", "Name", "LogLevel"));
}

TEST(XmlDom, AttrDefaultsOnlyWhenAbsent) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc, "<r empty=''/>");
  EXPECT_EQ(root.Attr("empty", "d"), "");
  EXPECT_TRUE(root.HasAttr("empty"));
  EXPECT_EQ(root.Attr("absent", "d"), "d");
  EXPECT_EQ(root.Attr("absent"), "");
  EXPECT_FALSE(root.HasAttr("absent"));
}

TEST(XmlDom, AttrInt64) {
  struct Case {
    std::string attr;  // "-" for an absent attribute
    std::int64_t value;
    std::string error;
  };
  const Case cases[] = {
      {"-", 204, ""},
      {"85", 85, ""},
      {" -3", -3, ""},
      {"$FF", 255, ""},
      {"0X10", 16, ""},
      {"4294967296", 4294967296LL, ""},
      {"", 204, "Attribute c: '' is not a valid integer value"},
      {"abc", 204, "Attribute c: 'abc' is not a valid integer value"},
      {"1 ", 204, "Attribute c: '1 ' is not a valid integer value"},
      {"9223372036854775808", 204,
       "Attribute c: '9223372036854775808' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("attr [" + c.attr + "]");
    XmlDocument doc;
    XmlElement root = ParseRoot(doc, c.attr == "-" ? "<r/>" : "<r c='" + c.attr + "'/>");
    std::int64_t value = 7;
    EXPECT_EQ(root.AttrInt64("c", 204, value), c.error);
    EXPECT_EQ(value, c.value);
  }
}

TEST(XmlDom, AbsentElementAnswersEmpty) {
  XmlElement none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Name(), "");
  EXPECT_FALSE(none.Child("a"));
  EXPECT_TRUE(none.Children("a").empty());
  EXPECT_FALSE(none.ChildByAttr("a", "b", "c"));
  EXPECT_FALSE(none.HasAttr("a"));
  EXPECT_EQ(none.Attr("a", "d"), "d");
  std::int64_t value = 0;
  EXPECT_EQ(none.AttrInt64("a", 5, value), "");
  EXPECT_EQ(value, 5);
  EXPECT_EQ(none.Text(), "");
  EXPECT_FALSE(none.DeepCopy());
  EXPECT_FALSE(XmlElementCopy().Element());
}

TEST(XmlDom, DeepCopyOutlivesItsDocumentAndKeepsItsNames) {
  XmlElementCopy copy;
  {
    XmlDocument doc;
    XmlElement root = ParseRoot(doc,
                                "<T><Order id='7'><guests Count='4'><x>deep</x></guests></Order>"
                                "<AUTHOPERATION count='1'/></T>");
    copy = root.Child("Order").DeepCopy();
    ASSERT_TRUE(copy);
  }
  XmlElementCopy shared = copy;  // copies share the one copied tree
  XmlElement order = shared.Element();
  ASSERT_TRUE(order);
  EXPECT_EQ(order.Name(), "Order");
  EXPECT_EQ(order.Attr("id"), "7");
  // "Guests" is found as guests, since the document names no Guests.
  XmlElement guests = order.Child("Guests");
  ASSERT_TRUE(guests);
  EXPECT_EQ(guests.ChildText("x"), "deep");
  // "count" is named in the source document (outside Order), so Count is
  // not taken: the copy keeps the rule of the document it came from.
  std::int64_t count = 0;
  EXPECT_EQ(guests.AttrInt64("count", 0, count), "");
  EXPECT_EQ(count, 0);
}

TEST(XmlDom, LoadFromFile) {
  test::TempDir dir;
  test::WriteFile(dir.file("d.xlf"), "<xliff a='1'/>");
  XmlDocument doc;
  EXPECT_EQ(doc.LoadFromFile(dir.file("d.xlf")), "");
  EXPECT_EQ(doc.Root().Name(), "xliff");

  test::WriteFile(dir.file("bad.xlf"), "<xliff");
  EXPECT_NE(doc.LoadFromFile(dir.file("bad.xlf")), "");
  EXPECT_FALSE(doc.Root());

  test::WriteFile(dir.file("cp1251.xlf"), "<xliff a='\xCF\xF0\xE8'/>");
  EXPECT_EQ(doc.LoadFromFile(dir.file("cp1251.xlf")),
            "Error: invalid UTF-8 byte sequence at offset 10");
  EXPECT_FALSE(doc.Root());

  test::WriteFile(dir.file("empty.xlf"), "");
  EXPECT_EQ(doc.LoadFromFile(dir.file("empty.xlf")), "Error: no root element");

  const std::string missing = dir.file("missing.xlf");
  EXPECT_EQ(doc.LoadFromFile(missing), "Cannot read file \"" + missing + "\"");
  EXPECT_EQ(doc.LoadFromFile(dir.path().string()),
            "Cannot read file \"" + dir.path().string() + "\"");
  EXPECT_FALSE(doc.Root());
}

TEST(XmlDom, DeepNestingNeitherCrashesNorRecurses) {
  std::string text;
  constexpr int kDepth = 100000;
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  XmlDocument doc;
  XmlElement root = ParseRoot(doc, text);
  EXPECT_EQ(root.Text(), "x");
  XmlElementCopy copy = root.DeepCopy();
  EXPECT_EQ(copy.Element().Text(), "x");
}

}  // namespace
}  // namespace tarnex
