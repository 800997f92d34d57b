// The non-fiscal print block of an answer, the element PRINTUNFISCAL: the
// texts the host prints, one Unfiscal block of TextLine lines per terminal
// receipt. The tags are plain data that become answer elements only when the
// answer is written, so the block written always shows what the tags hold
// at that moment.
//
// Thread safety: none. A print block belongs to one answer object and is used
// by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/uXmlWriter.h"

namespace tarnex {

class T_Tag;

// One attribute set through a tag.
class T_Attr {
 public:
  T_Attr(std::string_view name, std::string_view value);

  T_Tag* FOwnerTag = nullptr;  // not owned
  std::string FName;
  std::string FValue;
};

// The attribute last set through one field of a tag, owned by the tag.
using TAttrSlot = std::unique_ptr<T_Attr>;

// One element: its name, the attributes set through its slots and the tags
// added to it as children (not owned here: the subclasses own them).
class T_Tag {
 public:
  explicit T_Tag(std::string_view name);
  virtual ~T_Tag() = default;
  T_Tag(const T_Tag&) = delete;
  T_Tag& operator=(const T_Tag&) = delete;

  const std::string& Name() const { return FNode.Name(); }
  // The tag this one was added to; null until then.
  const T_Tag* Parent() const { return FParent; }

  // The child's element becomes the last child of this tag's element.
  // Ownership of the child does not change.
  void AddChild(T_Tag& child);

  // Writes the element with its attributes and, recursively, its children.
  void WriteTo(TXmlTextWriter& writer) const;

 protected:
  // Replaces the slot's attribute by a new one and sets name := value on the
  // element: a name already there keeps its place and takes the new value.
  void SetAttr(TAttrSlot& slot, std::string_view name, std::string_view value);

 private:
  TXmlElement FNode;  // name and attributes; children are added when written
  T_Tag* FParent = nullptr;
  std::vector<const T_Tag*> FChildTags;
};

// The kinds of children of an Unfiscal block; each value indexes
// UnfChildTagNames. Only TextLine is created by this system.
enum class TUnfChildKind : std::uint8_t {
  TextBlock,
  TextLine,
  TextPart,
  RawBlock,
  BarCode,
  Beep,
  Drawer,
  Logo,
  Pass,
  Wait,
  AddInfo,
};

inline constexpr std::array<std::string_view, 11> UnfChildTagNames = {
    "TextBlock", "TextLine", "TextPart", "RawBlock", "BarCode", "Beep",
    "Drawer",    "Logo",     "Pass",     "Wait",     "AddInfo"};

// One child of an Unfiscal block, named after its kind.
class TUnfChild_Tag : public T_Tag {
 public:
  explicit TUnfChild_Tag(TUnfChildKind kind);

  const TUnfChildKind FKind;
};

// The common base of the text children.
class TunfTextCommon_Tag : public TUnfChild_Tag {
 protected:
  explicit TunfTextCommon_Tag(TUnfChildKind kind) : TUnfChild_Tag(kind) {}
};

// One line of text: TextLine, which always carries Text, also when empty.
class TunfTextLine_Tag : public TunfTextCommon_Tag {
 public:
  explicit TunfTextLine_Tag(std::string_view text);

  void SetText(std::string_view text);

 private:
  TAttrSlot FText;
};

// One block of lines: Unfiscal.
class TUnfiscal_Tag : public T_Tag {
 public:
  TUnfiscal_Tag();

  void SetCutAfter(std::string_view text);
  void SetSlip(std::string_view text);

  // Appends the child's element; the block owns the child from then on.
  // A null child is ignored.
  void AddLine(std::unique_ptr<TUnfChild_Tag> child);

 private:
  TAttrSlot FCutAfter;
  TAttrSlot FSlip;
  std::vector<std::unique_ptr<TUnfChild_Tag>> FChildren;
};

// The print block: PRINTUNFISCAL, its blocks in the order they were added.
class TPRINTUNFISCAL_Tag : public T_Tag {
 public:
  TPRINTUNFISCAL_Tag();

  // Appends the block's element; the print block owns the block from then
  // on. A null block is ignored.
  void AddUnfiscal(std::unique_ptr<TUnfiscal_Tag> block);

 private:
  std::vector<std::unique_ptr<TUnfiscal_Tag>> FBlocks;
};

}  // namespace tarnex
