/*
 * Fills and searches the message dictionary. LoadBeside holds the load lock, clears the entries
 * and runs four LoadMask passes; each pass lists matching files, and LoadFile parses one, records
 * its charset and hands its pairs to Put. Put and IndexOf both rely on LowerBound, so the entries
 * must stay sorted by the same case-blind comparison. Later files overwrite earlier ones, which
 * makes the order of passes matter.
 */
#include "support/uLoclz.h"

#include "platform/dir_search.h"
#include "platform/locale.h"
#include "support/uCommon.h"
#include "support/uFileNames.h"
#include "support/uXmlDom.h"

namespace tarnex {
namespace {

constexpr std::int32_t kDefaultCharset = 204;
// The largest value FCharset can hold; LoadFile checks against it before narrowing from 64 bits.
constexpr std::int64_t kMaxCharset = 2147483647;

struct CharsetCodePage {
  std::uint32_t charset;
  std::uint32_t codePage;
};

// The character sets Windows translates to an ANSI code page.
constexpr CharsetCodePage kCharsetCodePages[] = {
    {0, 1252},    // ANSI
    {2, 42},      // symbol
    {128, 932},   // Shift JIS
    {129, 949},   // Hangeul
    {130, 1361},  // Johab
    {134, 936},   // GB 2312
    {136, 950},   // Big5
    {161, 1253},  // Greek
    {162, 1254},  // Turkish
    {163, 1258},  // Vietnamese
    {177, 1255},  // Hebrew
    {178, 1256},  // Arabic
    {186, 1257},  // Baltic
    {204, 1251},  // Russian
    {222, 874},   // Thai
    {238, 1250},  // East European
};

}  // namespace

// A result of 0 has two meanings: charset 1 gives it as the default set, and so does a number
// outside the table, such as 200.
std::uint32_t CharsetToCodePage(std::uint32_t charset) {
  if (charset == 1) return 0;
  if (charset == 85) return 65001;
  for (const CharsetCodePage& entry : kCharsetCodePages) {
    if (entry.charset == charset) return entry.codePage;
  }
  return 0;
}

TDict::TDict() { Clear(); }

void TDict::Clear() {
  FItems.clear();
  FCharset = kDefaultCharset;
  FCodePage = CharsetToCodePage(kDefaultCharset);
}

// Binary search: keys before `low` sort before `key`, keys from `high` on do not. With A, C, E and
// key D, mid 1 (C) moves low to 2, mid 2 (E) moves high to 2, and 2 is returned. The result equals
// the size when every key sorts before `key`, so callers check it before indexing.
std::size_t TDict::LowerBound(const std::string& key) const {
  std::size_t low = 0;
  std::size_t high = FItems.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (platform::CompareTextIgnoreCase(FItems[mid].key, key) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

int TDict::IndexOf(const std::string& key) const {
  const std::size_t at = LowerBound(key);
  if (at < FItems.size() && platform::CompareTextIgnoreCase(FItems[at].key, key) == 0) {
    return static_cast<int>(at);
  }
  return -1;
}

void TDict::Put(const std::string& key, const std::string& value) {
  const std::size_t at = LowerBound(key);
  if (at < FItems.size() && platform::CompareTextIgnoreCase(FItems[at].key, key) == 0) {
    FItems[at].unit.FValue = value;
    return;
  }
  // Inserting at the lower bound keeps the order that the next search depends on.
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(at), Entry{key, TStorageUnit{value}});
}

bool TDict::LoadFile(const std::string& fileName, const std::string& language) {
  XmlDocument document;
  if (!document.LoadFromFile(fileName).empty()) return false;
  const XmlElement root = document.Root();
  if (!root || root.Name() != "xliff") return false;
  const XmlElement file = root.Child("file");
  if (!file) return false;
  if (!language.empty() && file.Attr("target-language") != language) return false;

  // Absent, empty or not a number: the default set.
  std::int64_t charset = kDefaultCharset;
  if (!file.AttrInt64("breltlng:charset", kDefaultCharset, charset).empty()) {
    charset = kDefaultCharset;
  }
  // Tested before either field is set, so a refused file leaves the previous charset and code page
  // in place.
  if (charset < 0 || charset > kMaxCharset) return false;
  FCharset = static_cast<std::int32_t>(charset);
  FCodePage = CharsetToCodePage(static_cast<std::uint32_t>(charset));

  const XmlElement body = file.Child("body");
  if (!body) return false;
  for (const XmlElement& unit : body.Children("trans-unit")) {
    const std::string source = unit.ChildText("source");
    if (!source.empty()) Put(source, unit.ChildText("target"));
  }
  return true;
}

void TDict::LoadFileUnchecked(const std::string& fileName, const std::string& language) {
  LoadFile(fileName, language);
}

void TDict::LoadMask(const std::string& pattern, const std::string& language) {
  const std::string namePattern = ExtractFileName(pattern);
  // Cutting only the name's length keeps the trailing delimiter, so folder + name is a full path
  // again.
  const std::string folder = pattern.substr(0, pattern.size() - namePattern.size());
  for (const std::string& name : platform::FindEntries(folder, namePattern)) {
    LoadFileUnchecked(folder + name, language);
  }
}

void TDict::Load(const std::string& language) { LoadBeside(GetModulePath(), language); }

void TDict::LoadBeside(const std::string& programPath, const std::string& language) {
  std::lock_guard<std::mutex> lock(FLoadLock);
  Clear();
  const std::string base = ChangeFileExt(programPath, "");
  LoadMask(base + ".*.xlf", language);
  LoadMask(base + ".*.xliff", language);
  // For drv.dll and "ru" this reads drv.ru.xlf, which the first mask also matches. Reading it
  // again after the wildcard passes lets its values win over those of other files.
  LoadMask(base + "." + language + ".xlf", "");
  LoadMask(base + "." + language + ".xliff", "");
}

// Made at start and never destroyed, so that no module's shut-down work
// can meet a released dictionary.
TDict& Dictionary = *new TDict();

void LoadDictionary(const std::string& language) { Dictionary.Load(language); }

}  // namespace tarnex
