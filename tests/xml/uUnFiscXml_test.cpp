/*
 * Checks the text that a print block of receipts writes, and the object tree behind it. The tests
 * build the tree from the bottom up: lines go into an Unfiscal block, blocks into the
 * PRINTUNFISCAL element, and ownership moves along with them. Body then writes the tree and cuts
 * off the declaration, so expected texts start with a line break. Writing reads the tree as it
 * stands at that moment, and null children are ignored.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xml/receipt_fixture.h"
#include "xml/uUnFiscXml_.h"

namespace tarnex {
namespace {

// The print block as the answer writes it: the body lines after the
// declaration, PRINTUNFISCAL at depth 0 here.
std::string Body(const TPRINTUNFISCAL_Tag& print) {
  TXmlTextWriter writer;
  print.WriteTo(writer);
  return writer.Take().substr(XmlDeclaration.size());
}

using test::Receipt;

TEST(PrintBlock, Shapes) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> receipts;
    std::string body;
  };
  // An element with no children closes itself, each deeper level adds one TAB, and the text ends
  // without a line break. In the escaped line the byte 0x01 disappears, so g and h end up side by
  // side, while the two bytes of the non-ASCII letter stay as they are.
  const Case cases[] = {
      {"no block", {}, "\r\n<PRINTUNFISCAL/>"},
      {"receipt without lines",
       {{}},
       "\r\n<PRINTUNFISCAL>\r\n\t<Unfiscal CutAfter=\"1\" Slip=\"0\"/>\r\n</PRINTUNFISCAL>"},
      {"lines A and B",
       {{"A", "B"}},
       "\r\n<PRINTUNFISCAL>\r\n\t<Unfiscal CutAfter=\"1\" Slip=\"0\">"
       "\r\n\t\t<TextLine Text=\"A\"/>\r\n\t\t<TextLine Text=\"B\"/>"
       "\r\n\t</Unfiscal>\r\n</PRINTUNFISCAL>"},
      {"empty line",
       {{""}},
       "\r\n<PRINTUNFISCAL>\r\n\t<Unfiscal CutAfter=\"1\" Slip=\"0\">"
       "\r\n\t\t<TextLine Text=\"\"/>\r\n\t</Unfiscal>\r\n</PRINTUNFISCAL>"},
      {"two receipts in order",
       {{"first"}, {"second"}},
       "\r\n<PRINTUNFISCAL>"
       "\r\n\t<Unfiscal CutAfter=\"1\" Slip=\"0\">\r\n\t\t<TextLine "
       "Text=\"first\"/>\r\n\t</Unfiscal>"
       "\r\n\t<Unfiscal CutAfter=\"1\" Slip=\"0\">\r\n\t\t<TextLine "
       "Text=\"second\"/>\r\n\t</Unfiscal>"
       "\r\n</PRINTUNFISCAL>"},
      {"escaped line",
       {{"a&b<c>d\"e\tf'g\x01h\xD0\x96"}},
       "\r\n<PRINTUNFISCAL>\r\n\t<Unfiscal CutAfter=\"1\" Slip=\"0\">"
       "\r\n\t\t<TextLine Text=\"a&amp;b&lt;c&gt;d&quot;e&#9;f'gh\xD0\x96\"/>"
       "\r\n\t</Unfiscal>\r\n</PRINTUNFISCAL>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPRINTUNFISCAL_Tag print;
    for (const auto& lines : c.receipts) print.AddUnfiscal(Receipt(lines));
    EXPECT_EQ(Body(print), c.body);
  }
}

TEST(PrintBlock, CutAfterSetTwiceKeepsItsPlaceBeforeSlip) {
  TPRINTUNFISCAL_Tag print;
  auto block = Receipt({});
  // Receipt already set CutAfter to 1 and then Slip to 0. Setting CutAfter again must change the
  // value where it stands, so it still comes before Slip.
  block->SetCutAfter("0");
  print.AddUnfiscal(std::move(block));
  EXPECT_EQ(Body(print),
            "\r\n<PRINTUNFISCAL>\r\n\t<Unfiscal CutAfter=\"0\" Slip=\"0\"/>\r\n</PRINTUNFISCAL>");
}

TEST(PrintBlock, ShowsContentAtWriteTime) {
  TPRINTUNFISCAL_Tag print;
  auto block = std::make_unique<TUnfiscal_Tag>();
  // The reference is taken before the move, because block is null afterwards; the object itself
  // stays where it is and now belongs to print.
  TUnfiscal_Tag& kept = *block;
  print.AddUnfiscal(std::move(block));
  kept.AddLine(std::make_unique<TunfTextLine_Tag>("late"));
  kept.SetSlip("1");
  EXPECT_EQ(Body(print),
            "\r\n<PRINTUNFISCAL>\r\n\t<Unfiscal Slip=\"1\">\r\n\t\t<TextLine Text=\"late\"/>"
            "\r\n\t</Unfiscal>\r\n</PRINTUNFISCAL>");
}

TEST(PrintBlock, TagsAndParents) {
  TPRINTUNFISCAL_Tag print;
  auto block = std::make_unique<TUnfiscal_Tag>();
  auto line = std::make_unique<TunfTextLine_Tag>("x");
  const TunfTextLine_Tag& lineRef = *line;
  const TUnfiscal_Tag& blockRef = *block;
  // A line has no parent until AddLine stores it; print likewise becomes the block's parent in
  // AddUnfiscal.
  EXPECT_EQ(lineRef.Parent(), nullptr);
  EXPECT_EQ(lineRef.FKind, TUnfChildKind::TextLine);
  EXPECT_EQ(lineRef.Name(), "TextLine");
  block->AddLine(std::move(line));
  print.AddUnfiscal(std::move(block));
  EXPECT_EQ(lineRef.Parent(), &blockRef);
  EXPECT_EQ(blockRef.Parent(), &print);
  EXPECT_EQ(print.Name(), "PRINTUNFISCAL");
  EXPECT_EQ(blockRef.Name(), "Unfiscal");
}

TEST(PrintBlock, ChildKindNames) {
  const char* expected[] = {"TextBlock", "TextLine", "TextPart", "RawBlock", "BarCode", "Beep",
                            "Drawer",    "Logo",     "Pass",     "Wait",     "AddInfo"};
  // The index is cast to TUnfChildKind, so the name list must keep the order of the enum's values.
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(TUnfChild_Tag(static_cast<TUnfChildKind>(k)).Name(), expected[k]);
  }
}

TEST(PrintBlock, NullBlockAndLineAreIgnored) {
  TPRINTUNFISCAL_Tag print;
  // Null arguments leave no trace: the result equals that of one empty receipt.
  print.AddUnfiscal(nullptr);
  auto block = Receipt({});
  block->AddLine(nullptr);
  print.AddUnfiscal(std::move(block));
  EXPECT_EQ(Body(print),
            "\r\n<PRINTUNFISCAL>\r\n\t<Unfiscal CutAfter=\"1\" Slip=\"0\"/>\r\n</PRINTUNFISCAL>");
}

}  // namespace
}  // namespace tarnex
