/*
 * Supplies the non-ASCII test word and its conversions where ANSI text is already UTF-8, so names
 * and document text pass through with their bytes unchanged.
 */
#include "common/ansi_word.h"

namespace tarnex::test {

const AnsiWord& NonAsciiWord() {
  static const AnsiWord word{"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",   // Привет
                             "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",   // ПРИВЕТ
                             "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"};  // привет
  return word;
}

std::filesystem::path AnsiEntryPath(const std::filesystem::path& folder, const std::string& name) {
  return folder / name;
}

std::string AnsiToUtf8(const std::string& text) { return text; }

}  // namespace tarnex::test
