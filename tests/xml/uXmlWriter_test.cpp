/*
 * Checks attribute escaping and the two ways of producing a document: WriteXmlDocument on a
 * finished TXmlElement tree, and TXmlTextWriter fed element by element. Both write the declaration
 * first, then each element on its own line, indented one TAB per level, with childless elements
 * closing themselves. The last test ties them together by requiring the same text from both.
 */
#include "xml/uXmlWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnex {
namespace {

const std::string kDecl(XmlDeclaration);

TEST(EscapeXmlAttr, ListedBytesAndTexts) {
  struct Case {
    std::string in, out;
  };
  // An ampersand is escaped even where it already begins an entity. Control bytes other than TAB,
  // LF and CR vanish. Replacement works per ill-formed part: E2 82 is the start of a valid
  // sequence and gives one U+FFFD, while ED A0 80 gives three because A0 may not follow ED. U+FFFE
  // and U+FFFF are replaced too. The NUL case passes a length of 3, since a plain literal would
  // end at the NUL.
  const Case cases[] = {
      {"", ""},
      {"&", "&amp;"},
      {"<", "&lt;"},
      {">", "&gt;"},
      {"\"", "&quot;"},
      {"\t", "&#9;"},
      {"\n", "&#10;"},
      {"\r", "&#13;"},
      {"'", "'"},
      {"\x01<\x01", "&lt;"},
      {"a&b<c>d\"e\tf\ng\rh", "a&amp;b&lt;c&gt;d&quot;e&#9;f&#10;g&#13;h"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"&amp;", "&amp;amp;"},
      {"bad <1> & x", "bad &lt;1&gt; &amp; x"},
      {std::string("a\0b", 3), "ab"},
      // Well-formed UTF-8 is copied, each ill-formed part becomes one U+FFFD.
      {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBB\xBF",
       "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBB\xBF"},
      {"B-\xFF", "B-\xEF\xBF\xBD"},
      {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD|\xEF\xBF\xBC",
       "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBC"},
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x82<", "\xEF\xBF\xBD&lt;"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\xF0\x9F\x98", "a\xEF\xBF\xBD"},
      {"\xD0\x96\x80\x01\xD0", "\xD0\x96\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EscapeXmlAttr(c.in), c.out);
  }
}

TEST(EscapeXmlAttr, EveryByte) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string in(1, static_cast<char>(b));
    const std::string out = EscapeXmlAttr(in);
    if (b == '&' || b == '<' || b == '>' || b == '"' || b == '\t' || b == '\n' || b == '\r') {
      EXPECT_EQ(out.front(), '&');  // the listed escapes, checked exactly above
    } else if (b < 0x20) {
      EXPECT_EQ(out, "");
    } else if (b < 0x80) {
      EXPECT_EQ(out, in);  // 0x20 to 0x7F, apostrophe included
    } else {
      EXPECT_EQ(out, "\xEF\xBF\xBD");  // no byte from 0x80 up is a character alone
    }
  }
}

TEST(XmlElement, AttributesKeepFirstSetOrderAndOneValuePerName) {
  TXmlElement e("E");
  // Setting b again replaces its value but keeps its first place, so b stays before a with the
  // value 3.
  e.SetAttr("b", "1");
  e.SetAttr("a", "2");
  e.SetAttr("b", "3");
  ASSERT_EQ(e.Attributes().size(), 2u);
  EXPECT_EQ(e.Attributes()[0], (TXmlElement::TAttribute{"b", "3"}));
  EXPECT_EQ(e.Attributes()[1], (TXmlElement::TAttribute{"a", "2"}));
}

TEST(WriteXmlDocument, ChildlessRoot) {
  TXmlElement root("R");
  EXPECT_EQ(WriteXmlDocument(root), kDecl + "\r\n<R/>");
  root.SetAttr("x", "");
  EXPECT_EQ(WriteXmlDocument(root), kDecl + "\r\n<R x=\"\"/>");
}

TEST(WriteXmlDocument, NestingIndentsOneTabPerLevelAndEscapesValuesNotNames) {
  TXmlElement root("R");
  root.SetAttr("a", "<&>");
  // AppendChild returns the stored child, so what is added through the reference ends up in root.
  TXmlElement& child = root.AppendChild(TXmlElement("C"));
  child.AppendChild(TXmlElement("G")).SetAttr("v", "1\t2");
  root.AppendChild(TXmlElement("D"));
  EXPECT_EQ(WriteXmlDocument(root), kDecl +
                                        "\r\n<R a=\"&lt;&amp;&gt;\">"
                                        "\r\n\t<C>"
                                        "\r\n\t\t<G v=\"1&#9;2\"/>"
                                        "\r\n\t</C>"
                                        "\r\n\t<D/>"
                                        "\r\n</R>");
}

// Elements given one by one, and trees among them, are written exactly as
// the same tree is.
TEST(XmlTextWriter, WritesAsTheTreeIsWritten) {
  TXmlElement tree("R");
  tree.SetAttr("a", "<\xFF");
  tree.AppendChild(TXmlElement("C")).AppendChild(TXmlElement("G")).SetAttr("v", "1\t2");
  tree.AppendChild(TXmlElement("D"));
  const TXmlElement& grandchild = tree.Children().front().Children().front();

  TXmlTextWriter writer;
  writer.Open("R");
  writer.Attr("a", "<\xFF");
  writer.Open("C");
  // Element writes a whole ready tree at the writer's current depth, so G lands two TABs deep,
  // inside the open C.
  writer.Element(grandchild);
  writer.Close();
  writer.Open("D");
  writer.Close();
  writer.Close();
  // Taken once R, C and D each have their Close; Element needs none.
  const std::string text = writer.Take();
  EXPECT_EQ(text, WriteXmlDocument(tree));
  // The literal guards against both writers being wrong in the same way.
  EXPECT_EQ(text, kDecl +
                      "\r\n<R a=\"&lt;\xEF\xBF\xBD\">"
                      "\r\n\t<C>"
                      "\r\n\t\t<G v=\"1&#9;2\"/>"
                      "\r\n\t</C>"
                      "\r\n\t<D/>"
                      "\r\n</R>");
}

}  // namespace
}  // namespace tarnex
