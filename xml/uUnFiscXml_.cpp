/*
 * Keeps the print block as a tree of tags and turns it into text on demand. The two container tags
 * own their children through unique_ptr, while T_Tag holds plain pointers to them, which WriteTo
 * follows depth first in the order of adding. Setters change the stored attributes at once, but
 * text arises only in WriteTo.
 */
#include "xml/uUnFiscXml_.h"

#include <utility>

namespace tarnex {

T_Attr::T_Attr(std::string_view name, std::string_view value) : FName(name), FValue(value) {}

T_Tag::T_Tag(std::string_view name) : FNode(std::string(name)) {}

void T_Tag::AddChild(T_Tag& child) {
  child.FParent = this;
  FChildTags.push_back(&child);
}

void T_Tag::WriteTo(TXmlTextWriter& writer) const {
  writer.Open(FNode.Name());
  for (const auto& [name, value] : FNode.Attributes()) writer.Attr(name, value);
  for (const T_Tag* child : FChildTags) child->WriteTo(writer);
  writer.Close();
}

void T_Tag::SetAttr(TAttrSlot& slot, std::string_view name, std::string_view value) {
  slot = std::make_unique<T_Attr>(name, value);
  slot->FOwnerTag = this;
  // WriteTo takes the attributes from FNode and not from the slots, so both have to be updated
  // together.
  FNode.SetAttr(name, value);
}

TUnfChild_Tag::TUnfChild_Tag(TUnfChildKind kind)
    : T_Tag(UnfChildTagNames.at(static_cast<std::size_t>(kind))), FKind(kind) {}

TunfTextLine_Tag::TunfTextLine_Tag(std::string_view text)
    : TunfTextCommon_Tag(TUnfChildKind::TextLine) {
  SetText(text);
}

void TunfTextLine_Tag::SetText(std::string_view text) { SetAttr(FText, "Text", text); }

TUnfiscal_Tag::TUnfiscal_Tag() : T_Tag("Unfiscal") {}

void TUnfiscal_Tag::SetCutAfter(std::string_view text) { SetAttr(FCutAfter, "CutAfter", text); }

void TUnfiscal_Tag::SetSlip(std::string_view text) { SetAttr(FSlip, "Slip", text); }

void TUnfiscal_Tag::AddLine(std::unique_ptr<TUnfChild_Tag> child) {
  if (!child) return;
  FChildren.push_back(std::move(child));
  // Ownership is taken first. The plain pointer kept by AddChild survives growth of FChildren,
  // because only the unique_ptr moves and not the tag.
  AddChild(*FChildren.back());
}

TPRINTUNFISCAL_Tag::TPRINTUNFISCAL_Tag() : T_Tag("PRINTUNFISCAL") {}

void TPRINTUNFISCAL_Tag::AddUnfiscal(std::unique_ptr<TUnfiscal_Tag> block) {
  if (!block) return;
  FBlocks.push_back(std::move(block));
  AddChild(*FBlocks.back());
}

}  // namespace tarnex
