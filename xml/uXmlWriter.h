// The writer of the driver's answer documents: a small element tree (a name,
// attributes in first-set order with one value per name, child elements) and
// the serializer that turns it into the exact bytes the host parses. Also the
// attribute escape that every hand-made answer text shares with it.
//
// Thread safety: none of its own. An element is used by one thread at a time;
// the free functions keep no state and may run in any thread.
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
// UTF-8 (support/uUtf8.h) becomes U+FFFD, so the text is always UTF-8.
[[nodiscard]] std::string EscapeXmlAttr(std::string_view value);

// The declaration every answer document begins with.
inline constexpr std::string_view XmlDeclaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

// The document text: the declaration, then every element on its own line
// (CR LF and one TAB per level of depth), childless elements closed with
// "/>", and no line break after the root's end tag.
[[nodiscard]] std::string WriteXmlDocument(const TXmlElement& root);

}  // namespace tarnex
