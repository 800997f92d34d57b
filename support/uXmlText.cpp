#include "support/uXmlText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>

#include "support/uCommon.h"
#include "support/uIntSyntax.h"
#include "support/uUtf8.h"

namespace tarnex {
namespace {

// The descriptions of the parse errors found here; each is sent as
// "Error: <description> at offset N".
constexpr char kInvalidUtf8[] = "invalid UTF-8 byte sequence";
constexpr char kNulByte[] = "NUL byte";
constexpr char kBadCharacter[] = "invalid character";
constexpr char kBadCharReference[] = "reference to an invalid character";
constexpr char kMalformedCharReference[] = "malformed character reference";
constexpr char kMalformedDeclaration[] = "malformed XML declaration";
constexpr char kMisplacedDeclaration[] = "XML declaration not at the start of the document";
constexpr char kUnsupportedEncoding[] = "unsupported encoding";
constexpr char kUndefinedByte[] = "byte not defined in encoding";
constexpr char kEncodingAgainstBom[] = "contradicts the UTF-8 byte-order mark";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// "unsupported encoding "koi8-t"": a declared name, quoted.
std::string Naming(std::string_view description, std::string_view name) {
  return std::string(description) + " \"" + std::string(name) + "\"";
}

// ---- The XML declaration

struct Declaration {
  std::size_t end = 0;  // past its "?>"; 0 without a declaration
  std::string_view encoding;
  std::size_t encodingAt = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the name of a processing instruction at text[at] is "xml" in any
// case: the declaration, or a name XML reserves.
bool IsXmlTarget(std::string_view text, std::size_t at) {
  if (text.size() < at + 3) return false;
  const std::string_view name = text.substr(at, 3);
  const bool xml = (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l';
  if (!xml || text.size() == at + 3) return xml;
  const char next = text[at + 3];
  const bool nameGoesOn = IsAsciiLetter(next) || IsDigit(next) || next == '.' || next == '-' ||
                          next == '_' || next == ':' || static_cast<unsigned char>(next) >= 0x80;
  return !nameGoesOn;
}

// A cursor over the declaration. Once a byte does not fit, the cursor
// stays at it and every further step does nothing.
class DeclarationReader {
 public:
  DeclarationReader(std::string_view text, std::size_t at) : FText(text), FAt(at) {}

  bool Failed() const { return FFailed; }
  std::size_t At() const { return FAt; }

  void FailAt(std::size_t at) {
    if (FFailed) return;
    FFailed = true;
    FAt = at;
  }

  // White space; whether there was any. Fails without it when `required`.
  bool Space(bool required) {
    if (FFailed) return false;
    const std::size_t from = FAt;
    while (FAt < FText.size() && IsSpace(FText[FAt])) ++FAt;
    if (required && FAt == from) FailAt(FAt);
    return FAt > from;
  }

  void Literal(std::string_view literal) {
    for (const char c : literal) {
      if (FFailed) return;
      if (FAt >= FText.size() || FText[FAt] != c) return FailAt(FAt);
      ++FAt;
    }
  }

  bool Ahead(std::string_view literal) const {
    return !FFailed && FText.substr(FAt).starts_with(literal);
  }

  // `name`, "=" between optional white space, and a quoted value of at
  // least `minLength` bytes, each of which `fits` (given its index).
  template <typename Fits>
  std::string_view Pseudo(std::string_view name, Fits fits, std::size_t minLength) {
    Literal(name);
    Space(false);
    Literal("=");
    Space(false);
    if (FFailed) return {};
    const char quote = FAt < FText.size() ? FText[FAt] : '\0';
    if (quote != '"' && quote != '\'') {
      FailAt(FAt);
      return {};
    }
    const std::size_t from = ++FAt;
    while (FAt < FText.size() && fits(FText[FAt], FAt - from)) ++FAt;
    if (FAt - from < minLength || FAt >= FText.size() || FText[FAt] != quote) {
      FailAt(FAt);
      return {};
    }
    return FText.substr(from, FAt++ - from);
  }

 private:
  std::string_view FText;
  std::size_t FAt;
  bool FFailed = false;
};

// Reads the declaration at text[at], where "<?" and the name xml in any
// case begin.
std::string ReadDeclaration(std::string_view text, std::size_t at, Declaration& declaration) {
  // VersionNum: "1." and digits.
  const auto versionFits = [](char c, std::size_t index) {
    return index == 0 ? c == '1' : index == 1 ? c == '.' : IsDigit(c);
  };
  // EncName: a letter, then letters, digits, ".", "_" and "-".
  const auto encodingFits = [](char c, std::size_t index) {
    return IsAsciiLetter(c) || (index > 0 && (IsDigit(c) || c == '.' || c == '_' || c == '-'));
  };
  const auto letterFits = [](char c, std::size_t) { return IsAsciiLetter(c); };
  DeclarationReader reader(text, at);
  reader.Literal("<?xml");
  reader.Space(true);
  reader.Pseudo("version", versionFits, 3);
  bool spaced = reader.Space(false);
  if (spaced && reader.Ahead("encoding")) {
    declaration.encoding = reader.Pseudo("encoding", encodingFits, 1);
    spaced = reader.Space(false);
  }
  if (spaced && reader.Ahead("standalone")) {
    const std::string_view standalone = reader.Pseudo("standalone", letterFits, 1);
    if (!reader.Failed() && standalone != "yes" && standalone != "no") {
      reader.FailAt(static_cast<std::size_t>(standalone.data() - text.data()));
    }
    reader.Space(false);
  }
  reader.Literal("?>");
  if (reader.Failed()) return XmlErrorAt(kMalformedDeclaration, reader.At());
  declaration.end = reader.At();
  if (!declaration.encoding.empty()) {
    declaration.encodingAt = static_cast<std::size_t>(declaration.encoding.data() - text.data());
  }
  return {};
}

// ---- Declared encodings

constexpr std::uint32_t kAsciiCodePage = 20127;  // checked here, not decoded

struct NamedEncoding {
  std::string_view name;
  std::uint32_t codePage;
};

constexpr NamedEncoding kNamedEncodings[] = {
    {"utf-8", CP_UTF8},
    {"utf8", CP_UTF8},
    {"us-ascii", kAsciiCodePage},
    {"ascii", kAsciiCodePage},
    {"koi8-r", 20866},
    {"cskoi8r", 20866},
    {"koi8-u", 21866},
    {"latin1", 28591},
    {"l1", 28591},
    {"latin2", 28592},
    {"l2", 28592},
    {"latin3", 28593},
    {"l3", 28593},
    {"latin4", 28594},
    {"l4", 28594},
    {"cyrillic", 28595},
    {"arabic", 28596},
    {"greek", 28597},
    {"hebrew", 28598},
    {"latin5", 28599},
    {"l5", 28599},
    {"latin7", 28603},
    {"latin9", 28605},
};

constexpr std::uint32_t kWindowsPages[] = {874,  1250, 1251, 1252, 1253,
                                           1254, 1255, 1256, 1257, 1258};
constexpr std::uint32_t kDosPages[] = {437, 737, 775, 850, 852, 855, 857, 860,
                                       861, 862, 863, 864, 865, 866, 869};
constexpr std::uint32_t kIsoParts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 15};

// Names made of a prefix and a number of the family; the code page is the
// number plus `base`.
struct NumberedEncodings {
  std::string_view prefix;
  std::span<const std::uint32_t> numbers;
  std::uint32_t base;
};

constexpr NumberedEncodings kNumberedEncodings[] = {
    {"windows-", kWindowsPages, 0},
    {"cp", kWindowsPages, 0},
    {"x-cp", kWindowsPages, 0},
    {"cp", kDosPages, 0},
    {"ibm", kDosPages, 0},
    {"csibm", kDosPages, 0},
    {"", kDosPages, 0},
    {"iso-8859-", kIsoParts, 28590},
    {"iso_8859-", kIsoParts, 28590},
    {"iso8859-", kIsoParts, 28590},
};

// The code page of a declared name; 0 for a name not known here.
std::uint32_t CodePageOf(std::string_view declared) {
  std::string name(declared);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
  for (const NamedEncoding& named : kNamedEncodings) {
    if (name == named.name) return named.codePage;
  }
  for (const NumberedEncodings& family : kNumberedEncodings) {
    if (!std::string_view(name).starts_with(family.prefix)) continue;
    const char* digits = name.data() + family.prefix.size();
    const char* end = name.data() + name.size();
    std::uint32_t number = 0;
    const std::from_chars_result read = std::from_chars(digits, end, number);
    if (digits == end || *digits == '0' || read.ec != std::errc() || read.ptr != end) continue;
    if (std::find(family.numbers.begin(), family.numbers.end(), number) != family.numbers.end()) {
      return family.base + number;
    }
  }
  return 0;
}

// ---- Characters and references

// Whether a character reference may name the code point: XML's Char.
bool IsXmlCharCode(std::uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

const char* CharFaultText(const XmlCharCheck& check) {
  switch (check.fault) {
    case XmlCharFault::kInvalidUtf8:
      return kInvalidUtf8;
    case XmlCharFault::kNulByte:
      return kNulByte;
    case XmlCharFault::kNotXmlChar:
      return kBadCharacter;
    case XmlCharFault::kNone:
      break;
  }
  return "";
}

// The character reference at text[at] ("&#"): its description and the
// offset past it through `end`; no description when it is well-formed and
// names a character XML allows.
const char* CheckCharReference(std::string_view text, std::size_t at, std::size_t& end) {
  std::size_t j = at + 2;
  const bool hex = j < text.size() && text[j] == 'x';
  if (hex) ++j;
  const std::size_t first = j;
  std::uint32_t code = 0;
  for (; j < text.size(); ++j) {
    const int digit = HexDigitValue(text[j]);
    if (digit < 0 || (!hex && digit > 9)) break;
    // Past U+10FFFF it stays out of range without overflowing.
    code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                   0x110000);
  }
  if (j == first || j >= text.size() || text[j] != ';') return kMalformedCharReference;
  end = j;
  return IsXmlCharCode(code) ? nullptr : kBadCharReference;
}

// A fault at a byte: its description, or null for none.
struct Fault {
  const char* description = nullptr;
  std::size_t offset = 0;
};

// References and misplaced declarations in the text from `from` on.
// Comments, CDATA sections and processing instructions hold no references;
// inside a start tag's quoted value their openers are plain characters (the
// parser lets "<" stand there).
Fault CheckMarkup(std::string_view text, std::size_t from) {
  bool inStartTag = false;
  char quote = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (inStartTag) {
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        inStartTag = false;
      }
    } else if (c == '<') {
      if (text.substr(i, 2) == "<?" && IsXmlTarget(text, i + 2)) {
        return {kMisplacedDeclaration, i};
      }
      // Markup that holds no references: its opener and its closer.
      static constexpr std::string_view kSkipped[][2] = {
          {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
      std::string_view close;
      std::size_t after = 0;
      for (const auto& [open, closer] : kSkipped) {
        if (text.substr(i, open.size()) == open) {
          close = closer;
          after = i + open.size();
        }
      }
      if (!close.empty()) {
        const std::size_t end = text.find(close, after);
        if (end == std::string_view::npos) break;  // the parser reports it
        i = end + close.size() - 1;
        continue;
      }
      inStartTag = i + 1 < text.size() && text[i + 1] != '!' && text[i + 1] != '/';
    }
    if (c != '&' || text.substr(i, 2) != "&#") continue;
    std::size_t end = i;
    if (const char* fault = CheckCharReference(text, i, end)) return {fault, i};
    i = end;
  }
  return {};
}

}  // namespace

std::string XmlErrorAt(std::string_view description, std::size_t offset) {
  return "Error: " + std::string(description) + " at offset " + std::to_string(offset);
}

std::size_t XmlSourceText::ReceivedOffset(std::size_t offset) const {
  if (!FDecodedText) return offset;
  // Each received byte is one character of the decoded text: count the
  // characters before the offset by their first bytes.
  const std::string_view before = FText.substr(0, offset);
  return static_cast<std::size_t>(std::count_if(before.begin(), before.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string XmlSourceText::Read(std::string_view received) {
  FDecoded.clear();
  FText = received;
  FDecodedText = false;
  const std::size_t start = received.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  Declaration declaration;
  if (received.substr(start, 2) == "<?" && IsXmlTarget(received, start + 2)) {
    if (std::string error = ReadDeclaration(received, start, declaration); !error.empty()) {
      return error;
    }
  }
  const std::string_view encoding = declaration.encoding;
  const std::uint32_t codePage = encoding.empty() ? CP_UTF8 : CodePageOf(encoding);
  if (codePage == 0) {
    return XmlErrorAt(Naming(kUnsupportedEncoding, encoding), declaration.encodingAt);
  }
  if (codePage != CP_UTF8 && start > 0) {
    return XmlErrorAt(Naming("encoding", encoding) + " " + kEncodingAgainstBom,
                      declaration.encodingAt);
  }
  if (codePage == kAsciiCodePage) {
    const auto high = std::find_if(received.begin(), received.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high != received.end()) {
      return XmlErrorAt(Naming(kUndefinedByte, encoding),
                        static_cast<std::size_t>(high - received.begin()));
    }
  } else if (codePage != CP_UTF8) {
    FDecoded = AnsiToUtf8CP(codePage, std::string(received));
    // Empty only when the platform does not convert the code page.
    if (FDecoded.empty()) {
      return XmlErrorAt(Naming(kUnsupportedEncoding, encoding), declaration.encodingAt);
    }
    FText = FDecoded;
    FDecodedText = true;
    // No code page decodes a byte it defines to U+FFFD.
    if (const std::size_t at = FText.find(kReplacementCharacter); at != std::string_view::npos) {
      return XmlErrorAt(Naming(kUndefinedByte, encoding), ReceivedOffset(at));
    }
  }
  if (const XmlCharCheck check = FindXmlCharFault(FText); check.fault != XmlCharFault::kNone) {
    return XmlErrorAt(CharFaultText(check), ReceivedOffset(check.offset));
  }
  const Fault fault = CheckMarkup(FText, declaration.end);
  return fault.description ? XmlErrorAt(fault.description, ReceivedOffset(fault.offset)) : "";
}

std::string XmlTextForLog(std::string_view received) {
  // ASCII reads the same in every encoding a request may declare, and is
  // UTF-8: most requests need no second reading.
  unsigned char bits = 0;
  for (const char c : received) bits |= static_cast<unsigned char>(c);
  if (bits < 0x80) return std::string(received);
  XmlSourceText source;
  if (source.Read(received).empty()) return std::string(source.Text());
  return ReplaceInvalidUtf8(received);
}

}  // namespace tarnex
