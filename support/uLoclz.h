// The process-wide message dictionary: pairs of a source text and its
// translation, read from XLIFF documents that lie beside the program file
// and are named after it. Driver initialisation loads it; nothing in the
// system looks texts up in it yet.
//
// Thread safety: Load (and so LoadDictionary) is serialised by the
// dictionary's own lock. Every other operation, and every read, must not
// overlap a Load or a change made by another thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tarnex {

// The ANSI code page of a Windows character-set number: 1 (the default set)
// gives 0, 85 gives 65001 (UTF-8), the others the code page Windows assigns
// them (204 gives 1251, 0 gives 1252, 238 gives 1250); 0 for a number with
// none.
std::uint32_t CharsetToCodePage(std::uint32_t charset);

// One translated text.
class TStorageUnit {
 public:
  std::string FValue;
};

class TDict {
 public:
  // Empty, with charset 204 and its code page.
  TDict();
  TDict(const TDict&) = delete;
  TDict& operator=(const TDict&) = delete;

  // Drops every entry; charset 204 and its code page again.
  void Clear();

  // The index of the entry whose key equals `key` without regard to case
  // (by the user's locale); -1 when there is none.
  int IndexOf(const std::string& key) const;

  // Sets the value of the entry for `key` (the key keeps the text it was
  // first added with), or adds one in sorted place.
  void Put(const std::string& key, const std::string& value);

  // Reads one XLIFF document into the dictionary; true when the file was
  // taken. An empty language switches the target-language test off. False,
  // with nothing taken, for a file that cannot be read or parsed, a root
  // other than "xliff", no "file" element, another target language, or a
  // breltlng:charset outside 0 to 2,147,483,647; false for a missing "body"
  // too, the charset being recorded then.
  bool LoadFile(const std::string& fileName, const std::string& language);

  // LoadFile with its result ignored.
  void LoadFileUnchecked(const std::string& fileName, const std::string& language);

  // LoadFileUnchecked of every directory entry that matches the pattern
  // ("*" and "?" wildcards in its last component, case ignored), in the
  // order of their names' bytes.
  void LoadMask(const std::string& pattern, const std::string& language);

  // Clears the dictionary and loads the XLIFF documents for the language
  // that lie beside the program file (see LoadBeside).
  void Load(const std::string& language);

  // Load for a program file at `programPath`: with P the path without the
  // file name's extension, the passes P.*.xlf and P.*.xliff (target
  // language tested), then P.<language>.xlf and P.<language>.xliff (not
  // tested). Later files' values replace earlier ones.
  void LoadBeside(const std::string& programPath, const std::string& language);

  // Readers: entries in key order, each key with its unit.
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Key(int index) const { return FItems[index].key; }
  const TStorageUnit& Unit(int index) const { return FItems[index].unit; }

  // The character-set number named by the last file taken, and its code
  // page. Recorded only: nothing converts the texts.
  std::int32_t Charset() const { return FCharset; }
  std::uint32_t CodePage() const { return FCodePage; }

 private:
  struct Entry {
    std::string key;
    TStorageUnit unit;
  };

  // The first index whose key does not sort before `key`.
  std::size_t LowerBound(const std::string& key) const;

  std::int32_t FCharset = 0;
  std::uint32_t FCodePage = 0;
  std::vector<Entry> FItems;  // sorted by key, no two keys equal
  std::mutex FLoadLock;       // held over a whole Load
};

// The one dictionary of the process; it lives as long as the process.
extern TDict& Dictionary;

// Dictionary.Load(language). Reports nothing.
void LoadDictionary(const std::string& language);

}  // namespace tarnex
