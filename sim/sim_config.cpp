#include "sim/sim_config.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/file_identity.h"
#include "sim/sim_text.h"

namespace tarnex::sim {
namespace {

// An approval, in the system's ANSI code page (plain ASCII here).
constexpr const char* kDefaultReply = "0 \"Approved\"";

// Fields 4, 5, 8, 9, 13, 17 and 18 are the ones the driver reads: the
// terminal's transaction number, the masked card number, the discount (one
// letter, then hundredths), the total, the card's owner, the authorisation
// code and the reference number.
constexpr const char* kDefaultResult =
    "{op},0,10000001,123,427638******1234,12/28,VISA,D0,{amount},643,20261218,120000,"
    "IVANOV IVAN,000000000012345,0001,1,A1B2C3,123456789012";

constexpr const char* kDefaultReceipt =
    "ТЕСТБАНК\r\n"
    "ОПЛАТА\r\n"
    "Сумма (коп.): {amount}\r\n"
    "Карта: 427638******1234\r\n"
    "Код авторизации: A1B2C3\r\n"
    "ОДОБРЕНО\r\n";

std::string Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

bool IsFunctionName(std::string_view name) {
  return std::any_of(std::begin(kFunctionNames), std::end(kFunctionNames),
                     [&](const char* f) { return name == f; });
}

bool IsTextKey(std::string_view key) {
  const std::string_view base = key.substr(0, key.find('.'));
  if (base != "reply" && base != "result" && base != "receipt") return false;
  if (base.size() == key.size()) return true;
  std::int32_t code = 0;
  return ParseNumber(key.substr(base.size() + 1), code);
}

// "<code> <description>", "<code>", or a description alone (code 1).
Failure ParseFailure(const std::string& value) {
  Failure f;
  const std::string first = WordOf(value, 0);
  if (ParseNumber(std::string_view(first), f.code)) {
    f.description = Trim(std::string_view(value).substr(first.size()));
  } else {
    f.code = 1;
    f.description = value;
  }
  return f;
}

// Applies one "key = value" line; false with a reason for a bad one.
bool Apply(Config& c, const std::string& key, const std::string& value,
           const std::filesystem::path& folder, std::string& error) {
  const auto path = [&](const std::string& v) { return (folder / v).string(); };
  const std::size_t dot = key.find('.');
  const std::string base = key.substr(0, dot);
  const std::string arg = dot == std::string::npos ? "" : key.substr(dot + 1);
  if (key == "version") {
    if (!ParseNumber(std::string_view(value), c.version)) error = "version must be 0 to 4294967295";
  } else if (key == "version_description") {
    c.versionDescription = value;
  } else if (key == "handle") {
    if (!ParseNumber(std::string_view(value), c.firstHandle) || c.firstHandle == 0)
      error = "handle must be a non-zero 32-bit number";
  } else if (IsTextKey(key)) {
    c.texts[key] = base == "receipt" ? Utf8ToCp866(value) : value;
  } else if ((base == "fail" || base == "throw" || base == "throw_int" || base == "finally") &&
             IsFunctionName(arg)) {
    if (base == "fail") {
      c.failures[arg] = ParseFailure(value);
    } else if (base == "throw" || base == "finally") {
      c.raises[arg] = Raise{value, std::nullopt, base == "finally"};
    } else {
      std::int32_t v = 0;
      if (!ParseNumber(std::string_view(value), v)) error = "throw_int needs a 32-bit number";
      c.raises[arg] = Raise{"", v};
    }
  } else if (base == "fault" && IsFunctionName(arg)) {
    if (!ParseFaultKind(value, c.faults[arg]))
      error = "fault needs null_write, divide_by_zero or illegal_instruction";
  } else if (base == "caught" && IsFunctionName(arg)) {
    if (!ParseHandledKind(value, c.caught[arg])) error = "caught needs delphi or msvc";
  } else if (base == "error" && dot != std::string::npos) {
    std::int32_t code = 0;
    if (!ParseNumber(std::string_view(arg), code)) error = "error.<code> needs a 32-bit code";
    c.errorTexts[code] = value;
  } else if (key == "delay_ms") {
    if (!ParseNumber(std::string_view(value), c.delayMs)) error = "delay_ms must be a number";
  } else if (key == "gate") {
    c.gate = path(value);
  } else if (key == "journal") {
    c.journal = path(value);
  } else if (key == "calls") {
    c.calls = path(value);
  } else {
    error = "unknown key " + key;
  }
  return error.empty();
}

// The configuration in the text of the file in `folder`.
Config Parse(std::string_view text, const std::filesystem::path& folder) {
  Config c;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string trimmed = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const std::size_t eq = trimmed.find('=');
    std::string value, error;
    if (eq == std::string::npos) {
      error = "no \"=\"";
    } else if (Unescape(Trim(std::string_view(trimmed).substr(eq + 1)), value, error)) {
      Apply(c, Trim(std::string_view(trimmed).substr(0, eq)), value, folder, error);
    }
    if (!error.empty()) {
      Config refused;
      refused.error = "line " + std::to_string(number) + ": " + error;
      return refused;
    }
  }
  return c;
}

// Every call consults the configuration, so the last parse of each file is
// kept. A file whose identity is unchanged may still have been rewritten
// within one tick of the file system's clock (the same size, the same time
// stamps): while its last change is not well before the moment it was
// last read, its bytes are read again and compared.
struct CachedConfig {
  platform::FileIdentity identity;
  std::int64_t readAtNs = 0;
  std::string text;
  std::shared_ptr<const Config> config;
};

// Above the coarsest time stamps of the file systems in use (one second).
constexpr std::int64_t kStampMarginNs = 2'000'000'000;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct ConfigCache {
  std::mutex lock;
  std::map<std::string, CachedConfig> byPath;  // guarded by lock
};

// Made at its first use: the library's load trace, a static initialiser of
// another file, reads the configuration before this file's own statics may
// exist. Never destroyed: a call may still run while the process ends.
ConfigCache& TheCache() {
  static ConfigCache* cache = new ConfigCache;
  return *cache;
}

}  // namespace

std::shared_ptr<const Config> LoadConfig(const std::string& path) {
  static const auto* const kNoFile = new std::shared_ptr<const Config>(std::make_shared<Config>());
  const std::optional<platform::FileIdentity> identity = platform::IdentityOf(path);
  if (!identity) return *kNoFile;
  const std::int64_t readAtNs = NowNs();
  ConfigCache& cache = TheCache();
  {
    const std::lock_guard lock(cache.lock);
    const auto it = cache.byPath.find(path);
    if (it != cache.byPath.end() && it->second.identity == *identity &&
        std::max(identity->modifiedNs, identity->changedNs) + kStampMarginNs < it->second.readAtNs)
      return it->second.config;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return *kNoFile;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::lock_guard lock(cache.lock);
  CachedConfig& entry = cache.byPath[path];
  if (!entry.config || entry.text != text) {
    entry.config =
        std::make_shared<const Config>(Parse(text, std::filesystem::path(path).parent_path()));
    entry.text = std::move(text);
  }
  entry.identity = *identity;
  entry.readAtNs = readAtNs;
  return entry.config;
}

std::string TextFor(const Config& config, const std::string& key, const std::string& opCode) {
  auto it = config.texts.find(key + "." + opCode);
  if (it == config.texts.end()) it = config.texts.find(key);
  if (it != config.texts.end()) return it->second;
  if (key == "reply") return kDefaultReply;
  if (key == "result") return kDefaultResult;
  return Utf8ToCp866(kDefaultReceipt);
}

}  // namespace tarnex::sim
