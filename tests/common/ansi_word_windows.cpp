/*
 * Picks at run time a non-ASCII word that the system's ANSI code page can write, and converts ANSI
 * text to paths and to UTF-8. Both conversions go through UTF-16, the form from which Windows
 * reaches either encoding.
 */
#include <windows.h>

#include <stdexcept>
#include <string>

#include "common/ansi_word.h"

namespace tarnex::test {
namespace {

struct WideWord {
  const wchar_t* title;
  const wchar_t* upper;
  const wchar_t* lower;
};

// The Cyrillic word of a Cyrillic system, the Latin one of a Western one.
constexpr WideWord kCandidates[] = {
    {L"\u041F\u0440\u0438\u0432\u0435\u0442", L"\u041F\u0420\u0418\u0412\u0415\u0422",
     L"\u043F\u0440\u0438\u0432\u0435\u0442"},
    {L"\u00C9t\u00E9", L"\u00C9T\u00C9", L"\u00E9t\u00E9"},
};

// False when the code page has no byte for one of the characters.
bool ToAnsi(const wchar_t* text, std::string& out) {
  BOOL lossy = FALSE;
  char buffer[64];
  // The flag keeps a look-alike, such as E for É, from passing as converted; such a character sets
  // lossy instead.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, buffer,
                                       sizeof(buffer), nullptr, &lossy);
  if (size <= 0 || lossy) return false;
  // Length -1 makes the count include the closing NUL: Été in code page 1252 gives size 4, and 3
  // bytes are kept.
  out.assign(buffer, static_cast<std::size_t>(size - 1));
  return true;
}

AnsiWord MakeWord() {
  for (const WideWord& candidate : kCandidates) {
    AnsiWord word;
    if (ToAnsi(candidate.title, word.title) && ToAnsi(candidate.upper, word.upper) &&
        ToAnsi(candidate.lower, word.lower)) {
      return word;
    }
  }
  throw std::runtime_error("the ANSI code page writes none of the test words");
}

}  // namespace

const AnsiWord& NonAsciiWord() {
  static const AnsiWord word = MakeWord();
  return word;
}

namespace {

std::wstring Wide(const std::string& ansi) {
  // One UTF-16 unit per byte is room enough, as multi-byte characters only shrink; the resize
  // below cuts the surplus.
  std::wstring wide(ansi.size(), L'\0');
  const int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                       wide.data(), static_cast<int>(wide.size()));
  wide.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return wide;
}

}  // namespace

std::filesystem::path AnsiEntryPath(const std::filesystem::path& folder, const std::string& name) {
  return folder / Wide(name);
}

std::string AnsiToUtf8(const std::string& text) {
  const std::wstring wide = Wide(text);
  // A UTF-16 unit takes at most three UTF-8 bytes; a surrogate pair takes four for its two.
  std::string utf8(wide.size() * 3, '\0');
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return utf8;
}

}  // namespace tarnex::test
