#include "xml/uXmlWriter.h"

#include <algorithm>

#include "support/uUtf8.h"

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

// What stands for an ASCII byte that is not copied: its escape, or nothing
// for a control byte, which cannot stand in XML 1.0 at all.
std::string_view AsciiEscape(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\t':
      return "&#9;";
    case '\n':
      return "&#10;";
    case '\r':
      return "&#13;";
    default:
      return {};
  }
}

bool CopiedAsIs(unsigned char c) {
  return c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"';
}

// Appends the value escaped for an attribute, so a document is built
// without a string per attribute. Runs of bytes that need nothing are
// appended whole. A text that is not UTF-8 (from the gateway, a dictionary
// or a system message) must not make the answer unreadable to the host:
// each ill-formed part becomes U+FFFD, and so do U+FFFE and U+FFFF, which
// XML does not allow.
void AppendEscapedAttr(std::string& out, std::string_view value) {
  std::size_t pending = 0;  // the first byte not yet appended
  std::size_t badLength = 0;
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    std::string_view replacement;
    std::size_t length = 1;
    if (c >= 0x80) {
      length = Utf8CharLength(value, i, badLength);
      if (length == 0) {
        length = badLength;
      } else if (!IsXmlNonCharacter(value, i, length)) {
        i += length;
        continue;
      }
      replacement = kReplacementCharacter;
    } else if (CopiedAsIs(c)) {
      ++i;
      continue;
    } else {
      replacement = AsciiEscape(value[i]);
    }
    out.append(value.substr(pending, i - pending));
    out.append(replacement);
    i += length;
    pending = i;
  }
  out.append(value.substr(pending));
}

}  // namespace

std::string EscapeXmlAttr(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendEscapedAttr(out, value);
  return out;
}

TXmlTextWriter::TXmlTextWriter() {
  // Room for a sale's answer with its receipt, so the text is not moved as it grows.
  constexpr std::size_t kTypicalAnswerSize = 2048;
  FText.reserve(kTypicalAnswerSize);
  FText += XmlDeclaration;
  constexpr std::size_t kAnswerDepth = 5;  // down to EXTTRANSACTIONINFOPART
  FOpen.reserve(kAnswerDepth);
}

void TXmlTextWriter::Open(std::string_view name) {
  if (FStartTagOpen) FText += '>';
  FText += "\r\n";
  FText.append(FOpen.size(), '\t');
  FText += '<';
  FText += name;
  FOpen.push_back(name);
  FStartTagOpen = true;
}

void TXmlTextWriter::Attr(std::string_view name, std::string_view value) {
  FText += ' ';
  FText += name;
  FText += "=\"";
  AppendEscapedAttr(FText, value);
  FText += '"';
}

void TXmlTextWriter::Close() {
  const std::string_view name = FOpen.back();
  FOpen.pop_back();
  if (FStartTagOpen) {
    FText += "/>";
  } else {
    FText += "\r\n";
    FText.append(FOpen.size(), '\t');
    FText += "</";
    FText += name;
    FText += '>';
  }
  FStartTagOpen = false;
}

void TXmlTextWriter::Element(const TXmlElement& element) {
  Open(element.Name());
  for (const auto& [name, value] : element.Attributes()) Attr(name, value);
  for (const TXmlElement& child : element.Children()) Element(child);
  Close();
}

std::string TXmlTextWriter::Take() { return std::move(FText); }

std::string WriteXmlDocument(const TXmlElement& root) {
  TXmlTextWriter writer;
  writer.Element(root);
  return writer.Take();
}

}  // namespace tarnex
