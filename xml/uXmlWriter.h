// The writer of the driver's answer documents: a small element tree (a name,
// attributes in first-set order with one value per name, child elements) and
// the serializer that turns it, or elements given one by one, into the exact
// bytes the host parses. Also the attribute escape that every hand-made
// answer text shares with it.
//
// Thread safety: none of its own. An element or a text writer is used by one
// thread at a time; the free functions keep no state and may run in any
// thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnex {

// One element of an answer. Elements carry attributes and children only,
// never text of their own.
class TXmlElement {
 public:
  using TAttribute = std::pair<std::string, std::string>;

  explicit TXmlElement(std::string name);

  const std::string& Name() const { return FName; }
  const std::vector<TAttribute>& Attributes() const { return FAttributes; }
  const std::vector<TXmlElement>& Children() const { return FChildren; }

  // Sets name := value. A name already carried keeps its place and takes
  // the new value; a new name goes after the attributes already there.
  void SetAttr(std::string_view name, std::string_view value);

  // Appends the child as the last child element and returns it. The
  // reference stays valid until the next child is appended.
  TXmlElement& AppendChild(TXmlElement child);

 private:
  std::string FName;
  std::vector<TAttribute> FAttributes;
  std::vector<TXmlElement> FChildren;
};

// The value escaped as attribute text: & < > and the double quote as
// entities, TAB, LF and CR as character references, the other bytes below
// 0x20 left out, every other ASCII byte (apostrophe and 0x7F included) and
// every well-formed UTF-8 character copied; each ill-formed part of the
// UTF-8 (support/uUtf8.h), and U+FFFE and U+FFFF, which XML does not
// allow, become U+FFFD, so the text is always UTF-8 that XML can hold.
[[nodiscard]] std::string EscapeXmlAttr(std::string_view value);

// The declaration every answer document begins with.
inline constexpr std::string_view XmlDeclaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

// Writes a document's text in the format of WriteXmlDocument as its
// elements come, in document order, without a tree: each element is
// opened, given its attributes, then its children, then closed. An
// element's attributes come before its first child, each name once; a
// name given to Open must stay valid until its element is closed.
class TXmlTextWriter {
 public:
  // Begins the text with the declaration.
  TXmlTextWriter();

  void Open(std::string_view name);
  void Attr(std::string_view name, std::string_view value);
  void Close();

  // The element with its attributes and children.
  void Element(const TXmlElement& element);

  // The text, once the root is closed; the writer is spent.
  [[nodiscard]] std::string Take();

 private:
  std::string FText;
  std::vector<std::string_view> FOpen;  // the open elements' names, the root first
  bool FStartTagOpen = false;           // the last opened element has no child yet
};

// The document text: the declaration, then every element on its own line
// (CR LF and one TAB per level of depth), childless elements closed with
// "/>", and no line break after the root's end tag.
[[nodiscard]] std::string WriteXmlDocument(const TXmlElement& root);

}  // namespace tarnex
