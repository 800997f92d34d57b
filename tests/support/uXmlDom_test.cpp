/*
 * Pins down how XML text becomes a tree of elements and how that tree is read: parse errors with
 * their byte offsets, decoding, name lookup, integer attributes and deep copies. Parsing and
 * loading answer with a message that is empty on success, and a failure leaves the document
 * without a root. Reading starts at the root and narrows through child and attribute lookups. What
 * is absent shows as a false element, empty text or the caller's default, so lookups can be
 * chained without a check at each step.
 */
#include "support/uXmlDom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"

namespace tarnex {
namespace {

// Parses a text that is expected to be good and hands back its root. The document belongs to the
// caller, so it is still there while the returned element is in use. The check is an EXPECT
// because a fatal ASSERT needs a function that returns void; after a failed parse the test
// therefore goes on with whatever root there is.
XmlElement ParseRoot(XmlDocument& doc, const std::string& text) {
  const std::string error = doc.Parse(text);
  EXPECT_EQ(error, "");
  return doc.Root();
}

// The messages are compared whole, so their wording and offsets are part of the contract. Offsets
// count from 0 and point at the offending spot: in <a x='1&#0;2'/> the ampersand of the bad
// reference is byte 7.
TEST(XmlDom, ParseFailures) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Offsets refer to the bytes as received, even where a code page is converted first. In the last
  // row the declaration takes 39 bytes and the name in the end tag stands at 51; counted in the
  // converted text, where each of the three C7 bytes before it becomes two, it would be 54. A
  // byte-order mark counts too, which moves the encoding name from 30 to 33. Faults within the
  // declaration take precedence over character faults: an 0x01 inside the version is a malformed
  // declaration, not an invalid character.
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
      // Controls other than tab, LF and CR, written anywhere or referred to.
      {"<a v='12.50\x01'/>", "Error: invalid character at offset 11"},
      {"<a>\x0B\x0C</a>", "Error: invalid character at offset 3"},
      {"<a>\xD0\x91\x1F</a>", "Error: invalid character at offset 5"},
      {"<!-- \x08 --><a/>", "Error: invalid character at offset 5"},
      {"<a><![CDATA[\x0E]]></a>", "Error: invalid character at offset 12"},
      {"<a v='&#1;'/>", "Error: reference to an invalid character at offset 6"},
      {"<a>&#x1F;</a>", "Error: reference to an invalid character at offset 3"},
      {"<a v='&#x0c;'/>", "Error: reference to an invalid character at offset 6"},
      {"<a>&#8;</a>", "Error: reference to an invalid character at offset 3"},
      // A "&#" that begins no well-formed character reference.
      {"<a v='&#X41;'/>", "Error: malformed character reference at offset 6"},
      {"<a v='&#0A'/>", "Error: malformed character reference at offset 6"},
      {"<a v='x&#;'/>", "Error: malformed character reference at offset 7"},
      {"<a v='&#x;'/>", "Error: malformed character reference at offset 6"},
      {"<a>&#12 </a>", "Error: malformed character reference at offset 3"},
      {"<a>&#65</a>", "Error: malformed character reference at offset 3"},
      {"<a>&#x-1;</a>", "Error: malformed character reference at offset 3"},
      // The declaration: version, then encoding, then standalone, quoted,
      // and nothing else; the offset of the first byte that does not fit.
      {"<?xml version=\"1.0\" encoding='x\"?><a/>",
       "Error: malformed XML declaration at offset 31"},
      {"<?xml version=\"1.0\" encoding=\"&amp;\"?><a/>",
       "Error: malformed XML declaration at offset 30"},
      {"<?xml version=\"1.0\x01\"?><a/>", "Error: malformed XML declaration at offset 18"},
      {"<?xml version='1.0' &#65;?><a/>", "Error: malformed XML declaration at offset 20"},
      {"<?xml?><a/>", "Error: malformed XML declaration at offset 5"},
      {"<?xml encoding='utf-8'?><a/>", "Error: malformed XML declaration at offset 6"},
      {"<?xml version='1.0' standalone='yes' encoding='utf-8'?><a/>",
       "Error: malformed XML declaration at offset 37"},
      {"<?xml version='1.0'encoding='utf-8'?><a/>",
       "Error: malformed XML declaration at offset 19"},
      {"<?xml version='2.0'?><a/>", "Error: malformed XML declaration at offset 15"},
      {"<?xml version='1.'?><a/>", "Error: malformed XML declaration at offset 17"},
      {"<?xml version='1.0\"?><a/>", "Error: malformed XML declaration at offset 18"},
      {"<?xml version='1.0' encoding=''?><a/>", "Error: malformed XML declaration at offset 30"},
      {"<?xml version='1.0' encoding='-x'?><a/>", "Error: malformed XML declaration at offset 30"},
      {"<?xml version='1.0' standalone='maybe'?><a/>",
       "Error: malformed XML declaration at offset 32"},
      {"<?xml version = '1.0' ?><a/>", ""},
      {"<?XML version='1.0'?><a/>", "Error: malformed XML declaration at offset 2"},
      {"<?xml version='1.0'", "Error: malformed XML declaration at offset 19"},
      {" <?xml version='1.0'?><a/>",
       "Error: XML declaration not at the start of the document at offset 1"},
      {"<a/><?xml version='1.0'?>",
       "Error: XML declaration not at the start of the document at offset 4"},
      {"<a><?XmL x?></a>", "Error: XML declaration not at the start of the document at offset 3"},
      {"<?xml version='1.0'?><?xml version='1.0'?><a/>",
       "Error: XML declaration not at the start of the document at offset 21"},
      // Declared encodings that are not read, and bytes that the declared
      // one does not define; offsets count the bytes received.
      {"<?xml version='1.0' encoding='koi8-t'?><a/>",
       "Error: unsupported encoding \"koi8-t\" at offset 30"},
      {"<?xml version='1.0' encoding='UTF-16'?><a/>",
       "Error: unsupported encoding \"UTF-16\" at offset 30"},
      {"<?xml version='1.0' encoding='cp1259'?><a/>",
       "Error: unsupported encoding \"cp1259\" at offset 30"},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='windows-1251'?><a/>",
       "Error: encoding \"windows-1251\" contradicts the UTF-8 byte-order mark at offset 33"},
      {"<?xml version='1.0' encoding='us-ascii'?><a v='\xC3\xA9'/>",
       "Error: byte not defined in encoding \"us-ascii\" at offset 47"},
      {"<?xml version='1.0' encoding='cp1251'?><a v='\xC7\xC7\x01'/>",
       "Error: invalid character at offset 47"},
      {"<?xml version='1.0' encoding='cp1251'?><a v='\xC7\xC7&#0;'/>",
       "Error: reference to an invalid character at offset 47"},
      {"<?xml version='1.0' encoding='cp1251'?><\xC7 v='\xC7\xC7'></b>",
       "Error: Start-end tags mismatch at offset 51"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text [" + c.text + "]");
    // A new document for each row, so that a missing root cannot be left over from the row before.
    XmlDocument doc;
    EXPECT_EQ(doc.Parse(c.text), c.error);
    // A root exists exactly when there is no error. The row with spaces around the equals sign is
    // the one good text in the table, and it shows that such spaces are allowed in the
    // declaration.
    EXPECT_EQ(static_cast<bool>(doc.Root()), c.error.empty());
  }
}

// The reference check must know what kind of markup it is in: the same &#0; that fails in text or
// in an attribute is plain characters inside CDATA, a comment or a processing instruction.
TEST(XmlDom, MarkupThatHoldsNoReferencesKeepsThemAsText) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc,
                              "<a y='&#x10FFFF;'><![CDATA[&#0;&#X41;]]><!-- &#0; -->"
                              "<?pi &#0;?></a>");
  // U+10FFFF is the highest character there is, so this reference must still pass; &#x110000; is
  // one too many and is refused.
  EXPECT_EQ(root.Attr("y"), "\xF4\x8F\xBF\xBF");
  // Only the CDATA content is text; the comment and the processing instruction add nothing to it.
  EXPECT_EQ(root.Text(), "&#0;&#X41;");
}

// A document can be used again after a failure: the old tree is gone at once, and the next good
// parse fills it as if it were new.
TEST(XmlDom, FailedParseEmptiesTheDocument) {
  XmlDocument doc;
  ParseRoot(doc, "<a/>");
  EXPECT_NE(doc.Parse("<a"), "");
  EXPECT_FALSE(doc.Root());
  EXPECT_EQ(ParseRoot(doc, "<b/>").Name(), "b");
}

// XML's attribute normalisation would turn literal tabs and line ends into spaces. Callers here
// get them unchanged, so a value with CR LF keeps both bytes.
TEST(XmlDom, AttributeValuesArriveByteForByte) {
  struct Case {
    // Put between double quotes, so a row may hold a bare apostrophe but must write a double quote
    // as a reference.
    std::string attr;  // as written between the quotes
    std::string value;
  };
  // The five predefined entities and numeric references are resolved, while an unknown entity
  // stays as written and is no error. D7FF and E000 are the neighbours of the surrogate range and
  // must both pass.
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

// Text is kept without trimming or line-end conversion, and an element holding only spaces keeps
// them.
TEST(XmlDom, ElementTextArrivesByteForByte) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc,
                              "<r><w>  </w><t> a\r\n&amp;b </t>"
                              "<m>one<i>two<j>three</j></i><![CDATA[<four>]]>five</m></r>");
  EXPECT_EQ(root.ChildText("w"), "  ");
  EXPECT_EQ(root.ChildText("t"), " a\r\n&b ");
  // The text of an element joins that of all its descendants in document order, CDATA included:
  // one, two, three, <four>, five.
  EXPECT_EQ(root.ChildText("m"), "onetwothree<four>five");
  // An absent child reads like an empty one; a caller that must tell them apart has to ask for the
  // child itself.
  EXPECT_EQ(root.ChildText("none"), "");
}

// A document that declares a code page reaches the reader as UTF-8, names
// and values alike; UTF-8 and ASCII are read as they are.
TEST(XmlDom, DeclaredEncodingsAreReadAsUtf8) {
  struct Case {
    std::string declaration;
    std::string value;  // as written: the element's name and the attribute value
    std::string utf8;
  };
  // Encoding names are matched without regard to case, and several spellings are accepted, such as
  // UTF8, cp1251 and latin1. With no declaration, or one that names no encoding, the bytes are
  // taken as UTF-8. The same letter comes from different bytes, which shows that the declared
  // table is used: 8F in IBM866 and F0 in koi8-r both give D0 9F.
  const Case cases[] = {
      {"", "\xD0\x97", "\xD0\x97"},
      {"\xEF\xBB\xBF", "\xD0\x97", "\xD0\x97"},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>", "\xD0\x97", "\xD0\x97"},
      {"<?xml version='1.0'?>", "\xD0\x97", "\xD0\x97"},
      {"<?xml version='1.0' encoding='UTF8'?>", "\xD0\x97", "\xD0\x97"},
      {"<?xml version='1.0' encoding='us-ascii'?>", "Z", "Z"},
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "\xC7", "\xD0\x97"},
      {"<?xml version='1.1' encoding='WINDOWS-1251' standalone='yes' ?>", "\xC7", "\xD0\x97"},
      {"<?xml version='1.0' encoding='cp1251'?>", "\xC7\xE0\xEA\xE0\xE7",
       "\xD0\x97\xD0\xB0\xD0\xBA\xD0\xB0\xD0\xB7"},
      {"<?xml version='1.0'\r\n encoding\t= 'Cp866'?>", "\x8F", "\xD0\x9F"},
      {"<?xml version='1.0' encoding='IBM866'?>", "\x8F", "\xD0\x9F"},
      {"<?xml version='1.0' encoding='koi8-r'?>", "\xF0", "\xD0\x9F"},
      {"<?xml version='1.0' encoding='KOI8-U'?>", "\xA4", "\xD1\x94"},
      {"<?xml version='1.0' encoding='iso-8859-5'?>", "\xBF", "\xD0\x9F"},
      {"<?xml version='1.0' encoding='ISO_8859-1'?>", "\xE9", "\xC3\xA9"},
      {"<?xml version='1.0' encoding='latin1'?>", "\xE9", "\xC3\xA9"},
      {"<?xml version='1.0' encoding='iso-8859-15'?>", "\xA4", "\xE2\x82\xAC"},
      {"<?xml version='1.0' encoding='iso8859-13'?>", "\xA1", "\xE2\x80\x9D"},
      {"<?xml version='1.0' encoding='windows-1252'?>", "\x80", "\xE2\x82\xAC"},
      {"<?xml version='1.0' encoding='windows-1250'?>", "\x8A", "\xC5\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    XmlDocument doc;
    // The value stands as tag name, attribute and text at once, so a conversion that missed one of
    // them would show. The reference after the attribute value means a Unicode character whatever
    // the code page, hence the "A" expected below.
    XmlElement root = ParseRoot(doc, c.declaration + "<" + c.value + " v='" + c.value + "&#x41;'>" +
                                         c.value + "</" + c.value + ">");
    EXPECT_EQ(root.Name(), c.utf8);
    EXPECT_EQ(root.Attr("v"), c.utf8 + "A");
    EXPECT_EQ(root.Text(), c.utf8);
  }
}

// Which form of a name is looked up depends on the whole document, not on the element asked. If
// the document uses the asked form anywhere, as an element or an attribute, only that form counts;
// otherwise the case of its first letter is turned and that form is tried.
TEST(XmlDom, NameRule) {
  struct Case {
    std::string document;
    std::string asked;
    std::string found;  // the attribute value found, "-" for none
  };
  // With PAYID present and payId asked, the turned form is PayId, which still differs, so nothing
  // is found. The accented pair differs only in the case of its first letter, but that letter is
  // not ASCII and is left alone.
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
    // The "-" is passed as the default, so an attribute that is not found reads back as the
    // table's mark for none.
    EXPECT_EQ(root.Attr(c.asked, "-"), c.found);
  }
}

// The same rule for child elements. Order and order both occur, so each request gets its exact
// match, even though the other form comes first in the document or after it.
TEST(XmlDom, NameRuleForElements) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc, "<r><Order n='1'/><order n='2'/><Guests/></r>");
  EXPECT_EQ(root.Child("order").Attr("n"), "2");
  EXPECT_EQ(root.Child("Order").Attr("n"), "1");
  // The document names no guests, so the turned form Guests is taken. GUESTS turns into gUESTS,
  // which does not occur either.
  EXPECT_TRUE(root.Child("guests"));
  EXPECT_FALSE(root.Child("GUESTS"));
}

// A search covers one level only: the p inside q is passed over, and so is the text between the
// elements.
TEST(XmlDom, ChildrenAreDirectAndInDocumentOrder) {
  XmlDocument doc;
  XmlElement root =
      ParseRoot(doc, "<r><p n='1'/><q><p n='inner'/></q><p n='2'/>text<p n='3'/></r>");
  std::vector<std::string> seen;
  for (const XmlElement& p : root.Children("p")) seen.push_back(p.Attr("n"));
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
  // With several children of one name, the single lookup gives the first.
  EXPECT_EQ(root.Child("p").Attr("n"), "1");
  EXPECT_TRUE(root.Children("none").empty());
  EXPECT_FALSE(root.Child("r"));  // the root is no child of itself
}

// The first-letter rule applies to names, not to values: loglevel and LogLevel are different
// values here, and LOGLEVEL matches neither.
TEST(XmlDom, ChildByAttrComparesTheValueExactly) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc,
                              "<b><Parameter Name='loglevel' v='1'/><Parameter v='2'/>"
                              "<Parameter Name='LogLevel' v='3'/><Parameter Name='LogLevel' v='4'/>"
                              "</b>");
  // Two parameters carry this value; the first in document order wins, so v is 3 and not 4.
  EXPECT_EQ(root.ChildByAttr("Parameter", "Name", "LogLevel").Attr("v"), "3");
  EXPECT_EQ(root.ChildByAttr("Parameter", "Name", "loglevel").Attr("v"), "1");
  EXPECT_FALSE(root.ChildByAttr("Parameter", "Name", "LOGLEVEL"));
  // The second Parameter has no Name at all. Asking for an empty value must not match it: an
  // absent attribute is not an empty one.
  EXPECT_FALSE(root.ChildByAttr("Parameter", "Name", ""));
  EXPECT_FALSE(root.ChildByAttr("Other", "Name", "LogLevel"));
}

// An attribute that is present but empty is a value of its own and keeps the default out. Code
// that wants the default for both has to test for emptiness itself.
TEST(XmlDom, AttrDefaultsOnlyWhenAbsent) {
  XmlDocument doc;
  XmlElement root = ParseRoot(doc, "<r empty=''/>");
  EXPECT_EQ(root.Attr("empty", "d"), "");
  EXPECT_TRUE(root.HasAttr("empty"));
  EXPECT_EQ(root.Attr("absent", "d"), "d");
  EXPECT_EQ(root.Attr("absent"), "");
  EXPECT_FALSE(root.HasAttr("absent"));
}

// An absent attribute gives the default without an error, while one that is present but unreadable
// gives the default together with a message. An empty value belongs to the second kind.
TEST(XmlDom, AttrInt64) {
  struct Case {
    std::string attr;  // "-" for an absent attribute
    std::int64_t value;
    std::string error;
  };
  // Leading spaces are accepted, trailing ones are not. Hexadecimal may be written with $ or 0X,
  // so $FF is 255. 4294967296 is 2 to the power 32 and shows that more than 32 bits are kept;
  // 9223372036854775808 is one above the largest signed 64-bit value and is refused rather than
  // wrapped.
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
    // No row expects 7, so a call that left the output unset would be caught.
    std::int64_t value = 7;
    EXPECT_EQ(root.AttrInt64("c", 204, value), c.error);
    EXPECT_EQ(value, c.value);
  }
}

// An element that refers to nothing answers every query instead of failing, which is what makes
// chained lookups possible.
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
  // An absent element counts like an absent attribute: the default is stored and there is no
  // error.
  EXPECT_EQ(none.AttrInt64("a", 5, value), "");
  EXPECT_EQ(value, 5);
  EXPECT_EQ(none.Text(), "");
  EXPECT_FALSE(none.DeepCopy());
  // An empty copy gives an absent element, so the result of copying nothing can be used like any
  // other.
  EXPECT_FALSE(XmlElementCopy().Element());
}

// The inner block ends the life of the source document before the copy is read, so anything in the
// copy that still leaned on the source would show here.
TEST(XmlDom, DeepCopyOutlivesItsDocumentAndKeepsItsNames) {
  XmlElementCopy copy;
  {
    XmlDocument doc;
    XmlElement root = ParseRoot(doc,
                                "<T><Order id='7'><guests Count='4'><x>deep</x></guests></Order>"
                                "<AUTHOPERATION count='1'/></T>");
    // Assigned to the variable outside the block; only the Order subtree is taken, not its sibling
    // AUTHOPERATION.
    copy = root.Child("Order").DeepCopy();
    ASSERT_TRUE(copy);
  }
  // Reads go through this second handle to show that it gives the same tree as the first.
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
  // No error and the default 0 mean that the attribute was treated as absent. If only the names
  // inside the copied subtree counted, count would be unknown there, would turn into Count, and
  // the value would be 4.
  EXPECT_EQ(guests.AttrInt64("count", 0, count), "");
  EXPECT_EQ(count, 0);
}

// One document object loads all the files in turn, so each load must replace what the one before
// it left, whether that was a tree or nothing.
TEST(XmlDom, LoadFromFile) {
  test::TempDir dir;
  test::WriteFile(dir.file("d.xlf"), "<xliff a='1'/>");
  XmlDocument doc;
  EXPECT_EQ(doc.LoadFromFile(dir.file("d.xlf")), "");
  EXPECT_EQ(doc.Root().Name(), "xliff");

  test::WriteFile(dir.file("bad.xlf"), "<xliff");
  EXPECT_NE(doc.LoadFromFile(dir.file("bad.xlf")), "");
  EXPECT_FALSE(doc.Root());

  // The same content as in the declared file below, but without a declaration it is read as UTF-8.
  // CF would begin a two-byte character and F0 cannot continue it, so the fault lies at CF, byte
  // 10.
  test::WriteFile(dir.file("cp1251.xlf"), "<xliff a='\xCF\xF0\xE8'/>");
  EXPECT_EQ(doc.LoadFromFile(dir.file("cp1251.xlf")),
            "Error: invalid UTF-8 byte sequence at offset 10");
  EXPECT_FALSE(doc.Root());

  test::WriteFile(dir.file("declared.xlf"),
                  "<?xml version='1.0' encoding='windows-1251'?><xliff a='\xCF\xF0\xE8'/>");
  EXPECT_EQ(doc.LoadFromFile(dir.file("declared.xlf")), "");
  // Once the code page is declared, the three bytes become three Cyrillic letters of two bytes
  // each.
  EXPECT_EQ(doc.Root().Attr("a"), "\xD0\x9F\xD1\x80\xD0\xB8");

  // A file that can be read but holds nothing is a parse error, unlike a file that cannot be read.
  test::WriteFile(dir.file("empty.xlf"), "");
  EXPECT_EQ(doc.LoadFromFile(dir.file("empty.xlf")), "Error: no root element");

  const std::string missing = dir.file("missing.xlf");
  EXPECT_EQ(doc.LoadFromFile(missing), "Cannot read file \"" + missing + "\"");
  // A directory in place of a file gives the same message as a missing file; the path is quoted in
  // both.
  EXPECT_EQ(doc.LoadFromFile(dir.path().string()),
            "Cannot read file \"" + dir.path().string() + "\"");
  EXPECT_FALSE(doc.Root());
}

// Parsing, collecting text and copying must each cope with this depth without a call per level,
// which could exhaust the stack. The document and the copy are also destroyed at the end of the
// test, so releasing both trees is covered as well.
TEST(XmlDom, DeepNestingNeitherCrashesNorRecurses) {
  std::string text;
  constexpr int kDepth = 100000;
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  XmlDocument doc;
  XmlElement root = ParseRoot(doc, text);
  // The only text stands in the innermost element, so finding it means passing through all 100000
  // levels.
  EXPECT_EQ(root.Text(), "x");
  XmlElementCopy copy = root.DeepCopy();
  EXPECT_EQ(copy.Element().Text(), "x");
}

}  // namespace
}  // namespace tarnex
