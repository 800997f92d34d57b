#include "support/uCommon.h"

#include <algorithm>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/os_error.h"
#include "platform/program.h"

namespace tarnex {
namespace {

constexpr std::size_t kModulePathLimit = 255;
// The system message buffer holds 256 UTF-16 units, its terminator included.
constexpr std::size_t kSysMessageUnits = 255;
// The UTF-8 buffer for it holds 512 bytes, its terminator included.
constexpr std::size_t kSysMessageBytes = 511;

constexpr const char kUnknownVersion[] = "Unknown version";

// Language identifiers and code pages of the version data's string tables,
// in the order they are searched for the description.
constexpr std::uint16_t VersionLangIDs[] = {0x0419, 0x0409};
constexpr std::uint16_t VersionCodePages[] = {1251, 1252};

std::size_t Utf8Length(char32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes the Utf8Length(cp) bytes of the UTF-8 form of one code point.
void EncodeUtf8(char32_t cp, char* bytes) {
  if (cp < 0x80) {
    bytes[0] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 to UTF-8, whole characters only, at most `limit` bytes; a lone
// surrogate becomes U+FFFD. The text is sized once for the longest outcome
// (three bytes per unit at most) and cut to what was written.
std::string Utf16ToUtf8(std::u16string_view text, std::size_t limit = std::string::npos) {
  std::string out(std::min(limit, 3 * text.size()), '\0');
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = platform::NextCodePoint(text, i);
    const std::size_t length = Utf8Length(cp);
    if (size + length > out.size()) break;
    EncodeUtf8(cp, out.data() + size);
    size += length;
  }
  out.resize(size);
  return out;
}

// The first delimiter at or after `from` (at most the text's size) in the
// text closed by one more delimiter, without building that text: the text's
// own, else one that begins in its last bytes and ends in the closing one,
// else the closing one.
std::size_t FindInClosedText(const std::string& text, const std::string& delimiter,
                             std::size_t from) {
  const std::size_t found = text.find(delimiter, from);
  if (found != std::string::npos) return found;
  const std::size_t tail = std::min(text.size(), delimiter.size() - 1);
  for (std::size_t at = std::max(from, text.size() - tail); at < text.size(); ++at) {
    const std::size_t inText = text.size() - at;
    if (text.compare(at, inText, delimiter, 0, inText) == 0 &&
        delimiter.compare(inText, std::string::npos, delimiter, 0, delimiter.size() - inText) ==
            0) {
      return at;
    }
  }
  return text.size();
}

// The second part of the loading functions' error texts: the loader's own
// text where it has one, else the thread's last error.
std::string LoaderFailureText() {
  std::optional<std::string> loaderText = platform::TakeLoaderErrorText();
  return loaderText ? *loaderText : GetLastErrorText();
}

}  // namespace

std::string GetDelimitedField(const std::string& text, const std::string& delimiter,
                              std::int32_t fieldNo) {
  if (fieldNo <= 0 || delimiter.empty()) return {};
  std::size_t start = 0;
  for (std::int32_t i = 1;; ++i) {
    if (start > text.size()) return {};
    const std::size_t found = FindInClosedText(text, delimiter, start);
    if (i == fieldNo) return text.substr(start, found - start);
    start = found + delimiter.size();
  }
}

std::string ExtractAfterMarker(const std::string& text, const std::string& endMarker,
                               const std::string& startMarker) {
  if (startMarker.empty()) return {};
  const std::size_t at = text.find(startMarker);
  if (at == std::string::npos) return {};
  std::string result = text.substr(at + startMarker.size());
  if (!endMarker.empty()) {
    const std::size_t end = result.find(endMarker);
    if (end != std::string::npos) result.resize(end);
  }
  return result;
}

std::string GetModulePath() {
  std::string path = platform::ProgramFilePath();
  if (path.size() > kModulePathLimit) path.resize(kModulePathLimit);
  return path;
}

std::u16string AnsiToWideCP(std::uint32_t codePage, const std::string& bytes) {
  return platform::DecodeCodePage(codePage, bytes);
}

std::string AnsiToUtf8CP(std::uint32_t codePage, const std::string& bytes) {
  return Utf16ToUtf8(AnsiToWideCP(codePage, bytes));
}

std::string Utf8ToAnsi(const std::string& text) {
  return platform::EncodeAnsi(platform::DecodeUtf8(text));
}

std::string GetLastErrorText() {
  const std::uint32_t code = platform::LastErrorCode();
  if (code == 0) return {};
  char hex[9];
  std::snprintf(hex, sizeof(hex), "%.8X", static_cast<unsigned>(code));
  return std::string("Windows error: 0x") + hex + " - " + SysErrorMessageUtf8(code);
}

namespace {

// The system's text for the code without the blanks, line breaks and full
// stops at its end; empty when it does not fit the buffer.
std::u16string TrimmedSystemMessage(std::uint32_t errorCode) {
  std::u16string text = platform::SystemErrorMessage(errorCode);
  if (text.size() > kSysMessageUnits) return {};
  std::size_t keep = text.size();
  while (keep > 0 && (text[keep - 1] <= u' ' || text[keep - 1] == u'.')) --keep;
  text.resize(keep);
  return text;
}

}  // namespace

std::string SysErrorMessageUtf8(std::uint32_t errorCode) {
  return Utf16ToUtf8(TrimmedSystemMessage(errorCode), kSysMessageBytes);
}

std::string SysErrorMessageAnsi(std::uint32_t errorCode) {
  return platform::EncodeAnsi(TrimmedSystemMessage(errorCode));
}

std::string LoadLibraryChecked(const std::string& fileName, platform::LibraryHandle& handle) {
  handle = platform::OpenLibrary(fileName);
  // Handles up to 32 are failures, as for the Windows loader; the whole
  // handle is compared, not its low 32 bits.
  if (reinterpret_cast<std::uintptr_t>(handle) > 32) return {};
  return "Unable to load library " + fileName + ". " + LoaderFailureText();
}

std::string GetProcAddressChecked(platform::LibraryHandle handle, const std::string& name,
                                  void*& address) {
  address = platform::FindExport(handle, name);
  if (address != nullptr) return {};
  return "Unable to find procedure " + name + ". " + LoaderFailureText();
}

std::uint16_t GetVersionPart(std::int32_t partNo) {
  const std::optional<platform::VersionData> data = platform::ReadProgramVersionData();
  if (!data) return 0;
  const platform::FileVersion& v = data->fileVersion;
  switch (partNo) {
    case 1:
      return v.major;
    case 2:
      return v.minor;
    case 3:
      return v.release;
    case 4:
      return v.build;
    default:
      return 0;
  }
}

std::string GetVersionString() {
  const std::optional<platform::VersionData> data = platform::ReadProgramVersionData();
  if (!data) return kUnknownVersion;
  const platform::FileVersion& v = data->fileVersion;
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) +
         "." + std::to_string(v.build);
}

std::string GetFileDescription(const std::string& defaultText) {
  const std::optional<platform::VersionData> data = platform::ReadProgramVersionData();
  if (!data) return defaultText;
  for (std::uint16_t langId : VersionLangIDs) {
    for (std::uint16_t codePage : VersionCodePages) {
      for (const platform::VersionStringTable& table : data->stringTables) {
        if (table.langId != langId || table.codePage != codePage) continue;
        const std::string& value = table.fileDescription;
        return AnsiToUtf8CP(codePage, value.substr(0, value.find('\0')));
      }
    }
  }
  return defaultText;
}

}  // namespace tarnex
