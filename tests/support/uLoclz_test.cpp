/*
 * Writes small XLIFF files into a temporary folder, loads them into a TDict and compares its
 * entries in key order. LoadFile takes one file and checks its target language; LoadBeside clears
 * the dictionary and then goes over the files beside a program path in four passes. Passes 1 and 2
 * take .xlf and then .xliff files whose target language fits, whatever their middle name part;
 * passes 3 and 4 take those named for the language, whatever their target. Later files overwrite
 * values, so the expected results depend on this order.
 */
#include "support/uLoclz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/ansi_word.h"
#include "common/test_util.h"

namespace tarnex {
namespace {

using Units = std::vector<std::pair<std::string, std::string>>;

// The texts go in unescaped, so they must be free of markup characters; a test that needs an
// entity writes its unit by hand.
std::string TransUnits(const Units& units) {
  std::string out;
  for (const auto& [source, target] : units) {
    out += "<trans-unit id=\"u\"><source>" + source + "</source><target>" + target +
           "</target></trans-unit>\n";
  }
  return out;
}

// An XLIFF document whose first file element has `fileAttrs` and whose body
// holds `body`.
std::string Xliff(const std::string& fileAttrs, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<xliff version=\"1.2\" xmlns:breltlng=\"urn:tarnex\">\n<file original=\"msg\" " +
         fileAttrs + ">\n<body>\n" + body + "</body>\n</file>\n</xliff>\n";
}

std::string Lang(const std::string& language) { return "target-language=\"" + language + "\""; }

// Key, value of every entry in order.
Units Entries(const TDict& dict) {
  Units out;
  for (int i = 0; i < dict.Count(); ++i) out.emplace_back(dict.Key(i), dict.Unit(i).FValue);
  return out;
}

// A folder with a program file path in it, tarnexdrv.exe, and the
// dictionaries written beside it.
class DictFiles {
 public:
  // Just a path: the program file itself is not created, as the loads need only its folder and
  // name.
  std::string Program() const { return dir_.file("tarnexdrv.exe"); }
  void Write(const std::string& name, const std::string& text) const {
    test::WriteFile(dir_.path() / name, text);
  }
  std::string Path(const std::string& name) const { return dir_.file(name); }

 private:
  test::TempDir dir_;
};

// A charset without a code page of its own gives 0, up to the largest 32-bit value.
TEST(DictCharsetToCodePage, Table) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {1, 0},      {85, 65001}, {204, 1251}, {0, 1252}, {238, 1250}, {161, 1253},
      {186, 1257}, {128, 932},  {255, 0},    {77, 0},   {12345, 0},  {4294967295u, 0},
  };
  for (const auto& [charset, codePage] : cases) {
    SCOPED_TRACE(charset);
    EXPECT_EQ(CharsetToCodePage(charset), codePage);
  }
}

// Entries are sorted without regard to case, and putting a known key replaces its value but not
// its spelling: Apple then APPLE leaves Apple with 4. The non-ASCII word shows that case folding
// reaches beyond ASCII.
TEST(DictPut, KeysIgnoreCaseAndKeepTheirFirstText) {
  TDict dict;
  // A new dictionary starts with charset 204 and its code page, before any file is read.
  EXPECT_EQ(dict.Charset(), 204);
  EXPECT_EQ(dict.CodePage(), 1251u);
  dict.Put("banana", "1");
  dict.Put("Apple", "2");
  dict.Put("cherry", "3");
  dict.Put("APPLE", "4");
  const test::AnsiWord& word = test::NonAsciiWord();
  dict.Put(word.title, "5");
  dict.Put(word.upper, "6");
  EXPECT_EQ(Entries(dict),
            (Units{{"Apple", "4"}, {"banana", "1"}, {"cherry", "3"}, {word.title, "6"}}));
  EXPECT_EQ(dict.IndexOf("apple"), 0);
  EXPECT_EQ(dict.IndexOf("BANANA"), 1);
  EXPECT_EQ(dict.IndexOf(word.lower), 3);
  // The beginning of a key is no match, and neither is the empty text.
  EXPECT_EQ(dict.IndexOf("appl"), -1);
  EXPECT_EQ(dict.IndexOf(""), -1);
  dict.Clear();
  EXPECT_EQ(dict.Count(), 0);
  EXPECT_EQ(dict.IndexOf("apple"), -1);
}

// A unit without a target is kept with an empty value, while one with no source or an empty one is
// dropped. Units inside a group are not direct children of the body and are passed over. Entities
// are decoded and the blanks of the target are kept.
TEST(DictLoadFile, TakesDirectTransUnitsOfTheFirstFile) {
  DictFiles files;
  files.Write("a.xlf", Xliff(Lang("RU"), TransUnits({{"Hello", "Privet"}}) +
                                             "<trans-unit><source>NoTarget</source></trans-unit>\n"
                                             "<trans-unit><target>no source</target></trans-unit>\n"
                                             "<trans-unit><source></source><target>x</target>"
                                             "</trans-unit>\n"
                                             "<group><trans-unit><source>InGroup</source>"
                                             "<target>g</target></trans-unit></group>\n"
                                             "<trans-unit><source>A &amp; B</source>"
                                             "<target> two  blanks </target></trans-unit>\n"));
  TDict dict;
  EXPECT_TRUE(dict.LoadFile(files.Path("a.xlf"), "RU"));
  EXPECT_EQ(Entries(dict),
            (Units{{"A & B", " two  blanks "}, {"Hello", "Privet"}, {"NoTarget", ""}}));
  EXPECT_EQ(dict.Charset(), 204);
  EXPECT_EQ(dict.CodePage(), 1251u);
}

// Both elements have the wanted language, so it is position alone that rules out the second.
TEST(DictLoadFile, SecondFileElementIsIgnored) {
  DictFiles files;
  files.Write("a.xlf", "<xliff><file target-language=\"RU\"><body>" + TransUnits({{"One", "1"}}) +
                           "</body></file><file target-language=\"RU\"><body>" +
                           TransUnits({{"Two", "2"}}) + "</body></file></xliff>");
  TDict dict;
  EXPECT_TRUE(dict.LoadFile(files.Path("a.xlf"), "RU"));
  EXPECT_EQ(Entries(dict), (Units{{"One", "1"}}));
}

// An empty language accepts any target, so the cases that pass one fail for the reason they name
// and not for their language.
TEST(DictLoadFile, RejectedFilesAddNothing) {
  struct Case {
    const char* what;
    std::string text;
    std::string language;
  };
  const std::string units = TransUnits({{"Hello", "Privet"}});
  // A charset that is a 64-bit number outside 0 to 2147483647 refuses the file. 4294967296 cut to
  // 32 bits would be 0, a valid charset, and $FFFFFFFFFFFFFFFF reads as -1.
  const Case cases[] = {
      {"not well-formed", "<xliff><file>", "RU"},
      {"empty file", "", "RU"},
      {"root in capitals", "<XLIFF><file><body>" + units + "</body></file></XLIFF>", ""},
      {"prefixed root", "<x:xliff xmlns:x=\"u\"><file><body>" + units + "</body></file></x:xliff>",
       ""},
      {"no file element", "<xliff><body>" + units + "</body></xliff>", ""},
      {"language in other case", Xliff(Lang("ru"), units), "RU"},
      {"language absent", Xliff("", units), "RU"},
      {"charset -1", Xliff("breltlng:charset=\"-1\"", units), ""},
      {"charset 4294967296", Xliff("breltlng:charset=\"4294967296\"", units), ""},
      {"charset 2147483648", Xliff("breltlng:charset=\"2147483648\"", units), ""},
      {"charset $FFFFFFFFFFFFFFFF", Xliff("breltlng:charset=\"$FFFFFFFFFFFFFFFF\"", units), ""},
      {"no body", "<xliff><file breltlng:charset=\"85\">" + units + "</file></xliff>", ""},
  };
  DictFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.Write("x.xlf", c.text);
    TDict dict;
    EXPECT_FALSE(dict.LoadFile(files.Path("x.xlf"), c.language));
    EXPECT_EQ(dict.Count(), 0);
  }
  // A missing file and a folder in place of a file are plain failures too, reported by the result.
  TDict dict;
  EXPECT_FALSE(dict.LoadFile(files.Path("missing.xlf"), ""));
  std::filesystem::create_directory(files.Path("folder.xlf"));
  EXPECT_FALSE(dict.LoadFile(files.Path("folder.xlf"), ""));
  EXPECT_EQ(dict.Count(), 0);
}

// An absent or unreadable charset falls back to 204 and the file is still taken.
// 99999999999999999999 does not fit 64 bits, so it counts as unreadable, unlike 4294967296, which
// is read and refused.
TEST(DictLoadFile, Charsets) {
  struct Case {
    const char* attr;
    bool taken;
    std::int32_t charset;
    std::uint32_t codePage;
  };
  const Case cases[] = {
      {"", true, 204, 1251},
      {"breltlng:charset=\"\"", true, 204, 1251},
      {"breltlng:charset=\"cyrillic\"", true, 204, 1251},
      {"breltlng:charset=\"99999999999999999999\"", true, 204, 1251},
      {"breltlng:charset=\"85\"", true, 85, 65001},
      {"breltlng:charset=\"1\"", true, 1, 0},
      {"breltlng:charset=\"0\"", true, 0, 1252},
      {"breltlng:charset=\"  0xEE\"", true, 238, 1250},
      {"breltlng:charset=\"$55\"", true, 85, 65001},
      {"breltlng:charset=\"+2147483647\"", true, 2147483647, 0},
      // Refused: the earlier file's charset stays.
      {"breltlng:charset=\"-1\"", false, 85, 65001},
      {"breltlng:charset=\"4294967296\"", false, 85, 65001},
  };
  DictFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    // The first file sets charset 85 and has no units. A later 204 is therefore a real reset, a
    // remaining 85 shows a refusal, and the count covers the second file alone.
    files.Write("before.xlf", Xliff("breltlng:charset=\"85\"", ""));
    files.Write("x.xlf", Xliff(c.attr, TransUnits({{"Key", "Value"}})));
    TDict dict;
    ASSERT_TRUE(dict.LoadFile(files.Path("before.xlf"), ""));
    EXPECT_EQ(dict.LoadFile(files.Path("x.xlf"), ""), c.taken);
    EXPECT_EQ(dict.Count(), c.taken ? 1 : 0);
    EXPECT_EQ(dict.Charset(), c.charset);
    EXPECT_EQ(dict.CodePage(), c.codePage);
  }
}

// The charset is stored before the body is looked for, so a failed load can still change it.
TEST(DictLoadFile, MissingBodyRecordsTheCharset) {
  DictFiles files;
  files.Write("x.xlf", "<xliff><file breltlng:charset=\"85\"/></xliff>");
  TDict dict;
  EXPECT_FALSE(dict.LoadFile(files.Path("x.xlf"), ""));
  EXPECT_EQ(dict.Charset(), 85);
  EXPECT_EQ(dict.CodePage(), 65001u);
}

// The file names fit passes 3 and 4 without regard to case, while passes 1 and 2 compare the
// target language exactly. A file for ru can thus come in under RU through its name alone.
TEST(DictLoad, LanguageTestIsCaseSensitiveOnlyInTheFirstPasses) {
  DictFiles files;
  // Named for RU but for ru: refused in pass 1, taken in pass 3.
  files.Write("tarnexdrv.RU.xlf", Xliff(Lang("ru"), TransUnits({{"FromRU", "1"}})));
  // Named otherwise but for RU: taken in pass 1.
  files.Write("tarnexdrv.en.xlf", Xliff(Lang("RU"), TransUnits({{"FromEn", "2"}})));
  // For ru, named otherwise: never taken with RU.
  files.Write("tarnexdrv.fr.xliff", Xliff(Lang("ru"), TransUnits({{"FromFr", "3"}})));
  // No middle part: fits no pattern.
  files.Write("tarnexdrv.xlf", Xliff(Lang("RU"), TransUnits({{"FromBare", "4"}})));
  TDict dict;
  dict.LoadBeside(files.Program(), "RU");
  EXPECT_EQ(Entries(dict), (Units{{"FromEn", "2"}, {"FromRU", "1"}}));
}

// Pass 2 puts GREETING, pass 3 overwrites its value with the one from the .xlf, and pass 4
// restores the .xliff value. Without the second reading the value would be "from xlf"; the key
// keeps the spelling of pass 2.
TEST(DictLoad, FilesNamedForTheLanguageAreReadTwiceInPassOrder) {
  DictFiles files;
  // Pass 1 refuses it (other target language); pass 3 reads it.
  files.Write("tarnexdrv.de.xlf",
              Xliff(Lang("fr"), TransUnits({{"Greeting", "from xlf"}, {"XlfOnly", "x"}})));
  // Pass 2 reads it first, pass 4 again after the xlf.
  files.Write("tarnexdrv.de.xliff", Xliff(Lang("de"), TransUnits({{"GREETING", "from xliff"}})));
  TDict dict;
  dict.LoadBeside(files.Program(), "de");
  EXPECT_EQ(Entries(dict), (Units{{"GREETING", "from xliff"}, {"XlfOnly", "x"}}));
}

// Here the .xlf fits the language already in pass 1, so its spelling of the key comes first, and
// the .xliff still has the last word on the value.
TEST(DictLoad, SameSourceInTwoFilesKeepsFirstKeyAndLastValue) {
  DictFiles files;
  files.Write("tarnexdrv.de.xlf", Xliff(Lang("de"), TransUnits({{"Greeting", "from xlf"}})));
  files.Write("tarnexdrv.de.xliff", Xliff(Lang("de"), TransUnits({{"GREETING", "from xliff"}})));
  TDict dict;
  dict.LoadBeside(files.Program(), "de");
  EXPECT_EQ(Entries(dict), (Units{{"Greeting", "from xliff"}}));
}

// The files are created out of order, so neither creation order nor the order of the directory
// listing can be relied on. File a gives the key its spelling and file c its value.
TEST(DictLoad, OrderWithinAPassIsByName) {
  DictFiles files;
  files.Write("tarnexdrv.b.xlf", Xliff(Lang("de"), TransUnits({{"KEY", "from b"}})));
  files.Write("tarnexdrv.a.xlf", Xliff(Lang("de"), TransUnits({{"key", "from a"}})));
  files.Write("tarnexdrv.c.xlf", Xliff(Lang("de"), TransUnits({{"Key", "from c"}})));
  TDict dict;
  dict.LoadBeside(files.Program(), "de");
  EXPECT_EQ(Entries(dict), (Units{{"key", "from c"}}));
}

// The target language is another one, so the file can come in by its name alone, which differs
// from the pattern in case throughout.
TEST(DictLoad, NamesMatchWithoutRegardToCase) {
  DictFiles files;
  files.Write("TARNEXDRV.DE.XLF", Xliff(Lang("fr"), TransUnits({{"Upper", "1"}})));
  TDict dict;
  dict.LoadBeside(files.Program(), "de");
  EXPECT_EQ(Entries(dict), (Units{{"Upper", "1"}}));
}

// With no language, every target fits, even an absent one, and the middle part of the name may be
// empty as well.
TEST(DictLoad, EmptyLanguage) {
  DictFiles files;
  files.Write("tarnexdrv.en.xlf", Xliff(Lang("en"), TransUnits({{"A", "en"}})));
  files.Write("tarnexdrv.ru.xliff", Xliff("", TransUnits({{"B", "ru"}})));
  files.Write("tarnexdrv..xlf", Xliff(Lang("zz"), TransUnits({{"C", "bare"}})));
  TDict dict;
  dict.LoadBeside(files.Program(), "");
  EXPECT_EQ(Entries(dict), (Units{{"A", "en"}, {"B", "ru"}, {"C", "bare"}}));
}

// No file has the target "?u", so the first two passes take nothing and the match comes from the
// name pattern in pass 4. With "*" the name pattern fits both files.
TEST(DictLoad, WildcardsInTheLanguageActAsWildcards) {
  DictFiles files;
  files.Write("tarnexdrv.en.xlf", Xliff(Lang("en"), TransUnits({{"A", "en"}})));
  files.Write("tarnexdrv.ru.xliff", Xliff(Lang("ru"), TransUnits({{"B", "ru"}})));
  TDict dict;
  dict.LoadBeside(files.Program(), "?u");
  EXPECT_EQ(Entries(dict), (Units{{"B", "ru"}}));
  dict.LoadBeside(files.Program(), "*");
  EXPECT_EQ(Entries(dict), (Units{{"A", "en"}, {"B", "ru"}}));
}

// The folder and the broken file both fit the patterns; neither may end the load before the good
// file is reached.
TEST(DictLoad, UnusableEntriesAreSkipped) {
  DictFiles files;
  std::filesystem::create_directory(files.Path("tarnexdrv.de.xlf"));
  files.Write("tarnexdrv.de.xliff", "not xml");
  files.Write("tarnexdrv.zz.xliff", Xliff(Lang("de"), TransUnits({{"Good", "1"}})));
  TDict dict;
  dict.LoadBeside(files.Program(), "de");
  EXPECT_EQ(Entries(dict), (Units{{"Good", "1"}}));
}

// The program path has no extension, and its only dot is in the folder name. Cutting there would
// search for files named after "my" in the wrong folder.
TEST(DictLoad, OnlyTheFileNamesExtensionIsCut) {
  DictFiles files;
  std::filesystem::create_directory(files.Path("my.folder"));
  files.Write("my.folder/prog.de.xlf", Xliff(Lang("de"), TransUnits({{"A", "1"}})));
  TDict dict;
  dict.LoadBeside(files.Path("my.folder/prog"), "de");
  EXPECT_EQ(Entries(dict), (Units{{"A", "1"}}));
}

TEST(DictLoad, SecondLoadDropsTheFirst) {
  DictFiles files;
  files.Write("tarnexdrv.de.xlf", Xliff(Lang("de"), TransUnits({{"German", "1"}})));
  files.Write("tarnexdrv.fr.xlf", Xliff(Lang("fr"), TransUnits({{"French", "2"}})));
  TDict dict;
  dict.LoadBeside(files.Program(), "de");
  EXPECT_EQ(Entries(dict), (Units{{"German", "1"}}));
  dict.LoadBeside(files.Program(), "fr");
  EXPECT_EQ(Entries(dict), (Units{{"French", "2"}}));
  // No file fits this language, yet the load still empties the dictionary.
  dict.LoadBeside(files.Program(), "it");
  EXPECT_EQ(dict.Count(), 0);
  EXPECT_EQ(dict.Charset(), 204);
}

TEST(DictLoadDictionary, LoadsBesideTheRunningProgram) {
  // Nothing named after the test program lies beside it: the process-wide
  // dictionary ends up empty.
  Dictionary.Put("Stale", "1");
  // The stale entry must go although the load finds no file to replace it.
  LoadDictionary("RU");
  EXPECT_EQ(Dictionary.Count(), 0);
}

// Both languages define the key "Both", and each also has a key of its own. If one load cleared or
// filled the dictionary during another, the result could hold three keys or a mix of values.
TEST(DictConcurrency, LoadsDoNotOverlap) {
  DictFiles files;
  files.Write("tarnexdrv.de.xlf", Xliff(Lang("de"), TransUnits({{"German", "1"}, {"Both", "de"}})));
  files.Write("tarnexdrv.fr.xlf", Xliff(Lang("fr"), TransUnits({{"French", "2"}, {"Both", "fr"}})));
  TDict dict;
  auto loads = [&](const std::string& language) {
    for (int i = 0; i < 20; ++i) dict.LoadBeside(files.Program(), language);
  };
  std::thread de(loads, "de");
  std::thread fr(loads, "fr");
  de.join();
  fr.join();
  const Units german{{"Both", "de"}, {"German", "1"}};
  const Units french{{"Both", "fr"}, {"French", "2"}};
  // Read after both joins, so the entries no longer change; which language won is left open.
  const Units result = Entries(dict);
  EXPECT_TRUE(result == german || result == french);
}

}  // namespace
}  // namespace tarnex
