/*
 * Parses received text into a pugixml tree and answers lookups on it through light handles. Parse
 * first lets XmlSourceText check the text and turn it into UTF-8, then hands it to pugixml, and
 * finally gathers the names used in the tree into a sorted set. A handle holds a bare pointer to
 * its node and one to that set, and a lookup by name passes through Resolve before pugixml is
 * asked. A deep copy owns a document of its own but shares the name set with its source.
 */
#include "support/uXmlDom.h"

#include <algorithm>
#include <fstream>
#include <pugixml.hpp>
#include <utility>

#include "support/uIntSyntax.h"
#include "support/uXmlText.h"

namespace tarnex {
namespace xmldom_detail {

// Every element and attribute name of one document, sorted, each once. A
// document names few, so a search of the sorted list costs less than
// hashing and allocates once.
struct NameSet : std::enable_shared_from_this<NameSet> {
  // Must be sorted before Find is called, since it searches by halves. Find hands out pointers
  // into these strings, so the list must not change once handles use it.
  std::vector<std::string> FNames;

  // The stored form of the name, or null when the document does not name it.
  const char* Find(std::string_view name) const {
    const auto found = std::lower_bound(FNames.begin(), FNames.end(), name);
    return found != FNames.end() && *found == name ? found->c_str() : nullptr;
  }
};

}  // namespace xmldom_detail

namespace {

using xmldom_detail::NameSet;

constexpr char kNoRootElement[] = "Error: no root element";
constexpr char kMoreThanOneRoot[] = "Error: more than one root element";
constexpr char kCannotRead[] = "Cannot read file \"";
constexpr char kAttribute[] = "Attribute ";
constexpr char kNotInteger[] = "' is not a valid integer value";

// Escapes are expanded; whitespace-only text is kept, and neither attribute
// whitespace nor line ends are rewritten, so values arrive byte for byte.
constexpr unsigned kParseFlags = pugi::parse_escapes | pugi::parse_cdata | pugi::parse_ws_pcdata;

// The names of every element and attribute below `root`, without recursion
// (a received document may nest deeply).
void CollectNames(pugi::xml_node root, NameSet& names) {
  // Goes down to the first child where there is one; otherwise climbs until a node has a next
  // sibling, and ends on coming back to `root`. A null `root` gives an empty set.
  pugi::xml_node node = root;
  while (node) {
    if (node.type() == pugi::node_element) {
      names.FNames.emplace_back(node.name());
      for (pugi::xml_attribute attr : node.attributes()) names.FNames.emplace_back(attr.name());
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
  // Sorting comes first because std::unique drops only neighbours that are equal.
  std::sort(names.FNames.begin(), names.FNames.end());
  names.FNames.erase(std::unique(names.FNames.begin(), names.FNames.end()), names.FNames.end());
}

// Needed because pugixml accepts several elements side by side at the top level, which XML does
// not.
std::size_t CountRootElements(const pugi::xml_document& doc) {
  std::size_t count = 0;
  for (pugi::xml_node node : doc.children()) count += node.type() == pugi::node_element;
  return count;
}

}  // namespace

// ---- XmlElement

std::string XmlElement::Name() const { return pugi::xml_node(FNode).name(); }

// The exact name wins anywhere in the document: if it names both "Item" and "item", asking for
// "Item" never finds an "item" child. If only "item" occurs, "Item" resolves to it. The result
// points into the name set and ends in a NUL, as pugixml's lookups need.
const char* XmlElement::Resolve(std::string_view name) const {
  if (!FNode || name.empty()) return nullptr;
  if (const char* found = FNames->Find(name)) return found;
  const char first = name.front();
  const bool lower = first >= 'a' && first <= 'z';
  const bool upper = first >= 'A' && first <= 'Z';
  if (!lower && !upper) return nullptr;
  // Most names asked for are short: turned on the stack, without an allocation.
  char shortForm[64];
  std::string longForm;
  char* turned = shortForm;
  if (name.size() > sizeof shortForm) {
    longForm.assign(name);
    turned = longForm.data();
  } else {
    name.copy(shortForm, name.size());
  }
  // ASCII letters differ from their other case only in this bit: "I" (0x49) becomes "i" (0x69).
  // The letter check above keeps other characters from being turned into something unrelated.
  turned[0] = static_cast<char>(first ^ 0x20);
  return FNames->Find(std::string_view(turned, name.size()));
}

XmlElement XmlElement::Child(std::string_view name) const {
  const char* form = Resolve(name);
  if (!form) return {};
  pugi::xml_node child = pugi::xml_node(FNode).child(form);
  return child ? XmlElement(child.internal_object(), FNames) : XmlElement();
}

std::vector<XmlElement> XmlElement::Children(std::string_view name) const {
  std::vector<XmlElement> result;
  const char* form = Resolve(name);
  if (!form) return result;
  for (pugi::xml_node child : pugi::xml_node(FNode).children(form)) {
    result.push_back(XmlElement(child.internal_object(), FNames));
  }
  return result;
}

XmlElement XmlElement::ChildByAttr(std::string_view childName, std::string_view attrName,
                                   std::string_view value) const {
  const char* childForm = Resolve(childName);
  // Each name is resolved by itself, so one may match as given and the other with its first letter
  // turned.
  const char* attrForm = Resolve(attrName);
  if (!childForm || !attrForm) return {};
  for (pugi::xml_node child : pugi::xml_node(FNode).children(childForm)) {
    pugi::xml_attribute attr = child.attribute(attrForm);
    if (attr && attr.value() == value) return XmlElement(child.internal_object(), FNames);
  }
  return {};
}

bool XmlElement::HasAttr(std::string_view name) const {
  const char* form = Resolve(name);
  // A resolved name only occurs somewhere in the document; whether this element carries it is
  // still to be asked.
  return form && pugi::xml_node(FNode).attribute(form);
}

std::string XmlElement::Attr(std::string_view name, std::string_view def) const {
  const char* form = Resolve(name);
  pugi::xml_attribute attr = form ? pugi::xml_node(FNode).attribute(form) : pugi::xml_attribute();
  return attr ? std::string(attr.value()) : std::string(def);
}

std::string XmlElement::AttrInt64(std::string_view name, std::int64_t def,
                                  std::int64_t& value) const {
  value = def;
  const char* form = Resolve(name);
  pugi::xml_attribute attr = form ? pugi::xml_node(FNode).attribute(form) : pugi::xml_attribute();
  if (!attr) return {};
  if (TryStrToInt64(attr.value(), value)) return {};
  // Overwrites whatever the failed conversion left in `value`, so the caller gets the default
  // along with the message.
  value = def;
  return kAttribute + std::string(name) + ": '" + attr.value() + kNotInteger;
}

// Walks the subtree in document order without recursion, so deep nesting does not use up the
// stack. For <a>x<b>y</b>z</a> it enters b after "x", climbs back after "y" and ends with "xyz".
std::string XmlElement::Text() const {
  std::string text;
  const pugi::xml_node root(FNode);
  pugi::xml_node node = root.first_child();
  while (node) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
    if (node.type() == pugi::node_element && node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) break;
    node = node.next_sibling();
  }
  return text;
}

std::string XmlElement::ChildText(std::string_view name) const { return Child(name).Text(); }

XmlElementCopy XmlElement::DeepCopy() const {
  XmlElementCopy copy;
  if (!FNode) return copy;
  auto document = std::make_shared<XmlDocument>();
  // The nodes are copied into a separate document, where the element becomes the root that
  // Element() returns.
  document->FDoc->append_copy(pugi::xml_node(FNode));
  // The copy shares its source's names, so lookups in it keep their meaning.
  document->FNames = FNames->shared_from_this();
  copy.FDocument = std::move(document);
  return copy;
}

// ---- XmlDocument

XmlDocument::XmlDocument()
    : FDoc(std::make_unique<pugi::xml_document>()), FNames(std::make_shared<NameSet>()) {}
// Defaulted here and not in the header, where pugi::xml_document is only declared: destroying the
// unique_ptr needs the complete type. The same holds for the move assignment.
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

std::string XmlDocument::Parse(std::string_view text) {
  FDoc->reset();
  // A new set, not a cleared one: element copies may still share the old set and look names up in
  // it.
  FNames = std::make_shared<NameSet>();
  XmlSourceText source;
  std::string error = source.Read(text);
  if (error.empty()) {
    const std::string_view checked = source.Text();
    const pugi::xml_parse_result result =
        FDoc->load_buffer(checked.data(), checked.size(), kParseFlags, pugi::encoding_utf8);
    // Asked before the general failure, because this status also counts as one and would otherwise
    // get a message with an offset.
    if (result.status == pugi::status_no_document_element) {
      error = kNoRootElement;
    } else if (!result) {
      // pugixml counts offsets in the UTF-8 text. After one Cyrillic letter from a single-byte
      // code page, which takes two bytes there, its offset 101 is byte 100 as received.
      error = XmlErrorAt(result.description(),
                         source.ReceivedOffset(static_cast<std::size_t>(result.offset)));
    } else if (CountRootElements(*FDoc) > 1) {
      error = kMoreThanOneRoot;
    }
  }
  if (!error.empty()) {
    // A failed parse can leave part of a tree behind, and with two roots the whole tree is there;
    // the document must end up empty.
    FDoc->reset();
    return error;
  }
  // Filled under a local pointer, since FNames points to a const set.
  auto names = std::make_shared<NameSet>();
  CollectNames(FDoc->document_element(), *names);
  FNames = std::move(names);
  return {};
}

std::string XmlDocument::LoadFromFile(const std::string& path) {
  FDoc->reset();
  FNames = std::make_shared<NameSet>();
  std::ifstream file(path, std::ios::binary);
  std::string bytes;
  char chunk[4096];
  // The last, short read fails but still delivers bytes, hence the test of gcount. A file of 5000
  // bytes gives 4096, then 904, then none, which ends the loop.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  // Only a read that ended at the end of the file counts; a folder opens on
  // POSIX but fails on its first read.
  if (file.bad() || !file.eof()) return kCannotRead + path + "\"";
  return Parse(bytes);
}

// The handle gets the name set without a share in it, so parsing again leaves earlier handles
// dangling.
XmlElement XmlDocument::Root() const {
  pugi::xml_node root = FDoc->document_element();
  return root ? XmlElement(root.internal_object(), FNames.get()) : XmlElement();
}

// ---- XmlElementCopy

XmlElement XmlElementCopy::Element() const { return FDocument ? FDocument->Root() : XmlElement(); }

}  // namespace tarnex
