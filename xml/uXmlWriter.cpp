#include "xml/uXmlWriter.h"

#include <algorithm>

namespace tarnex {

TXmlElement::TXmlElement(std::string name) : FName(std::move(name)) {}

void TXmlElement::SetAttr(std::string_view name, std::string_view value) {
  auto found = std::find_if(FAttributes.begin(), FAttributes.end(),
                            [name](const TAttribute& a) { return a.first == name; });
  if (found != FAttributes.end()) {
    found->second.assign(value);
  } else {
    FAttributes.emplace_back(std::string(name), std::string(value));
  }
}

TXmlElement& TXmlElement::AppendChild(TXmlElement child) {
  FChildren.push_back(std::move(child));
  return FChildren.back();
}

namespace {

// Appends the value escaped for an attribute, so a document is built
// without a string per attribute.
void AppendEscapedAttr(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        // Other control bytes cannot stand in XML 1.0 at all: they are dropped.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
}

void WriteElement(std::string& out, const TXmlElement& element, std::size_t depth) {
  out += "\r\n";
  out.append(depth, '\t');
  out += '<';
  out += element.Name();
  for (const auto& [name, value] : element.Attributes()) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscapedAttr(out, value);
    out += '"';
  }
  if (element.Children().empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const TXmlElement& child : element.Children()) WriteElement(out, child, depth + 1);
  out += "\r\n";
  out.append(depth, '\t');
  out += "</";
  out += element.Name();
  out += '>';
}

}  // namespace

std::string EscapeXmlAttr(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendEscapedAttr(out, value);
  return out;
}

std::string WriteXmlDocument(const TXmlElement& root) {
  std::string out(XmlDeclaration);
  WriteElement(out, root, 0);
  return out;
}

}  // namespace tarnex
