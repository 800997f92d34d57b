// The received text of a document, made ready for the XML parser: read in
// the encoding it declares and checked for what pugixml lets through that
// XML 1.0 forbids. pugixml neither reads the XML declaration nor decodes,
// and it keeps ill-formed references as text; so before it parses, this
// refuses
// - an XML declaration that is not well-formed (version, then optionally
//   encoding, then optionally standalone, each quoted) or that does not
//   stand at the very start (after a UTF-8 byte-order mark at most);
// - a declared encoding that is neither UTF-8 nor a single-byte code page
//   the platform converts, or a byte that the declared code page leaves
//   undefined;
// - any character XML does not allow (ill-formed UTF-8, NUL, controls other
//   than tab, LF and CR, U+FFFE, U+FFFF), written or referred to, and a
//   "&#" that begins no well-formed character reference.
// Named entity references are left to the parser, which keeps unknown ones
// as text.
//
// Declared encodings, names case-blind: UTF-8 (utf-8, utf8) and US-ASCII
// (us-ascii, ascii) are read as they are; windows-874 and windows-1250 to
// windows-1258 (also cpN, x-cpN), the DOS code pages 437, 737, 775, 850,
// 852, 855, 857, 860 to 866 and 869 (cpN, ibmN, csibmN, N), koi8-r
// (cskoi8r), koi8-u, and ISO 8859 parts 1 to 9, 13 and 15 (iso-8859-N,
// iso_8859-N, iso8859-N, latin1 to latin5, latin7, latin9, l1 to l5,
// cyrillic, arabic, greek, hebrew) are decoded to UTF-8 by the platform.
// Offsets in errors count the bytes as received.
//
// Thread safety: an object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnex {

// "Error: <description> at offset <offset>", the form of every parse error
// that points at a byte.
std::string XmlErrorAt(std::string_view description, std::size_t offset);

// The received text as UTF-8 for a log line: decoded from the code page it
// declares when it reads as such, otherwise as received with each part
// that is not UTF-8 replaced (support/uUtf8.h).
std::string XmlTextForLog(std::string_view received);

class XmlSourceText {
 public:
  // Reads and checks the received text. Returns the empty text when the
  // parser may read Text(), otherwise the parse error.
  [[nodiscard]] std::string Read(std::string_view received);

  // What the parser reads: the received text itself, or its UTF-8 form
  // when it declares a code page. Valid while this object and the received
  // text live, until the next Read.
  std::string_view Text() const { return FText; }

  // The offset in the received text of the byte of Text() at `offset`.
  std::size_t ReceivedOffset(std::size_t offset) const;

 private:
  std::string FDecoded;
  std::string_view FText;
  bool FDecodedText = false;
};

}  // namespace tarnex
