// A small read-only XML document model over pugixml: what the driver needs
// to read the host's requests, the settings block and the message
// dictionaries. Writing documents is the answer writer's own business.
//
// Names: every element or attribute looked up by name is found by the
// received-document rule. The name as given is used when it is the name of
// any element or attribute anywhere in the document; otherwise, when it
// begins with an ASCII letter and the name with that letter's case turned is
// such a name, that form is used; otherwise nothing matches. The chosen form
// is then matched exactly. The document's set of names is built once, when
// the document is parsed.
//
// Values: the text must be well-formed XML text in UTF-8 or in the
// single-byte code page it declares (support/uXmlText.h), which is read as
// UTF-8; a UTF-8 byte-order mark is skipped. Attribute values and element
// texts reach the caller byte for byte: entity and character references
// are expanded, but no whitespace is folded and no line end normalised. So
// every text read from a document is well-formed UTF-8 of characters XML
// allows.
//
// Thread safety: a document and its elements may be read from several
// threads at once; parsing or loading into a document, or destroying it,
// must not overlap any other use of it or of its elements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

namespace tarnex {

class XmlDocument;
class XmlElementCopy;

namespace xmldom_detail {
struct NameSet;
}

// A cheap handle to an element of a document (or of an element copy). It is
// valid while that document lives. A default-made handle, and the result of
// any lookup that finds nothing, is absent: it converts to false, and every
// query on it yields the empty text, no element, or the default.
class XmlElement {
 public:
  XmlElement() = default;

  explicit operator bool() const { return FNode != nullptr; }

  // The element's name as written, prefix included.
  std::string Name() const;

  // The first direct child element of that name.
  XmlElement Child(std::string_view name) const;

  // Every direct child element of that name, in document order.
  std::vector<XmlElement> Children(std::string_view name) const;

  // The first direct child element of that name whose attribute `attrName`
  // is present with exactly `value` (byte for byte, case included).
  XmlElement ChildByAttr(std::string_view childName, std::string_view attrName,
                         std::string_view value) const;

  bool HasAttr(std::string_view name) const;

  // The attribute's value; `def` when the attribute is absent.
  std::string Attr(std::string_view name, std::string_view def = {}) const;

  // The attribute read as a signed 64-bit integer by the integer syntax of
  // support/uIntSyntax.h. Absent: `value` is `def` and the result is empty.
  // Present and an integer: `value` is it and the result is empty. Otherwise
  // `value` is `def` and the result is the failure's message.
  [[nodiscard]] std::string AttrInt64(std::string_view name, std::int64_t def,
                                      std::int64_t& value) const;

  // The element's text: every text and CDATA section inside it, at any
  // depth, joined in document order. Empty for an absent element.
  std::string Text() const;

  // Text() of Child(name).
  std::string ChildText(std::string_view name) const;

  // A deep copy of the element (its attributes and all descendants) that
  // lives on its own, after this element's document is gone. Names in the
  // copy are still found by the rule of this element's document. An absent
  // element gives an absent copy.
  XmlElementCopy DeepCopy() const;

 private:
  friend class XmlDocument;
  XmlElement(pugi::xml_node_struct* node, const xmldom_detail::NameSet* names)
      : FNode(node), FNames(names) {}

  // The form of `name` to match exactly, or null when nothing matches.
  const char* Resolve(std::string_view name) const;

  pugi::xml_node_struct* FNode = nullptr;
  const xmldom_detail::NameSet* FNames = nullptr;
};

// A parsed document. Empty (no root) until a Parse or LoadFromFile succeeds;
// a failed one leaves it empty. Movable, not copyable; a moved-from document
// may only be destroyed or assigned to.
class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // Parses the text into this document, replacing what it held. Returns
  // the empty text on success; "Error: no root element" for a text without
  // an element (the empty text included); otherwise a message that names
  // what is not well-formed and its offset among the bytes received
  // ("Error: invalid UTF-8 byte sequence at offset N" for text that is not
  // UTF-8, N the offset of the first byte that begins no well-formed
  // character).
  [[nodiscard]] std::string Parse(std::string_view text);

  // Parse of the file's bytes. A file that cannot be read (missing, a
  // folder, no permission) fails with a message that names it.
  [[nodiscard]] std::string LoadFromFile(const std::string& path);

  // The root element; absent while the document is empty.
  XmlElement Root() const;

 private:
  friend class XmlElement;
  std::unique_ptr<pugi::xml_document> FDoc;
  std::shared_ptr<const xmldom_detail::NameSet> FNames;
};

// A deep copy of one element, shared by every copy of this object (copying
// it is cheap and copies no XML). Default-made: none.
class XmlElementCopy {
 public:
  XmlElementCopy() = default;

  explicit operator bool() const { return FDocument != nullptr; }

  // The copied element; absent for none. Valid while any XmlElementCopy
  // that shares it lives.
  XmlElement Element() const;

 private:
  friend class XmlElement;
  std::shared_ptr<const XmlDocument> FDocument;
};

}  // namespace tarnex
