/*
 * Converts attribute texts into typed values and amounts into text and back. The readers share one
 * pattern: clear the error, fetch the text, try the conversion and, only if that fails, let Fail
 * compose the message and supply the false result. Amount reading goes through TryStrToAmount,
 * which works on the decimal text and scales an integer, so no floating point is involved.
 * FormatAmount does the opposite by inserting a point into the integer's digits.
 */
#include "xml/uXMLcommon.h"

#include <algorithm>

#include "support/uExceptions.h"
#include "support/uIntSyntax.h"

namespace tarnex {
namespace {

constexpr std::string_view kAttribute = " - attribute ";
constexpr std::string_view kSeparator = " : ";
constexpr std::string_view kNonEmpty = "must be non-empty";
constexpr std::string_view kNotInteger = "have not integer value";
constexpr std::string_view kNotAmount = "have not amount value";
constexpr std::string_view kNotBool = "have unknow (not 0/1) value";
constexpr std::string_view kUnknownName = "have unknow value";

constexpr std::string_view kValueAttr = "value";
constexpr std::string_view kTaskAttr = "task";
constexpr std::string_view kInputTypeAttr = "inputType";
constexpr std::string_view kTransactionStatusAttr = "transactionStatus";
constexpr std::string_view kPayTransTypeAttr = "payTransType";

// Records the failure text and returns false, for the readers' last line.
bool Fail(std::string_view name, std::string_view reason, const std::string& text,
          std::string& error) {
  // For the attribute value with the text abc, the amount reader's message is "value - attribute
  // have not amount value : abc".
  error.assign(name);
  error.append(kAttribute).append(reason).append(kSeparator).append(text);
  return false;
}

// The type of `value` decides which ValueOfName is called, so one body serves the flag and the
// four enumerations.
template <class E>
bool ReadNameAttr(const XmlElement& node, std::string_view name, std::string_view reason, E& value,
                  std::string& error) {
  error.clear();
  const std::string text = node.Attr(name);
  return ValueOfName(text, value) || Fail(name, reason, text, error);
}

}  // namespace

bool ReadStrAttr(const XmlElement& node, std::string_view name, std::string& value,
                 std::string& error) {
  error.clear();
  value = node.Attr(name);
  return !value.empty() || Fail(name, kNonEmpty, value, error);
}

bool ReadIntAttr(const XmlElement& node, std::string_view name, std::int32_t& value,
                 std::string& error) {
  error.clear();
  const std::string text = node.Attr(name);
  return TryStrToInt32(text, value) || Fail(name, kNotInteger, text, error);
}

bool ReadInt64Attr(const XmlElement& node, std::string_view name, std::int64_t& value,
                   std::string& error) {
  error.clear();
  const std::string text = node.Attr(name);
  return TryStrToInt64(text, value) || Fail(name, kNotInteger, text, error);
}

bool ReadAmountAttr(const XmlElement& node, std::int64_t& value, std::string& error) {
  error.clear();
  const std::string text = node.Attr(kValueAttr);
  return TryStrToAmount(text, value) || Fail(kValueAttr, kNotAmount, text, error);
}

bool ReadBoolAttr(const XmlElement& node, std::string_view name, bool& value, std::string& error) {
  return ReadNameAttr(node, name, kNotBool, value, error);
}

bool ReadTaskAttr(const XmlElement& node, TAuthTask& value, std::string& error) {
  return ReadNameAttr(node, kTaskAttr, kUnknownName, value, error);
}

bool ReadInputTypeAttr(const XmlElement& node, TInputType& value, std::string& error) {
  return ReadNameAttr(node, kInputTypeAttr, kUnknownName, value, error);
}

bool ReadTransactionStatusAttr(const XmlElement& node, TTransactionStatus& value,
                               std::string& error) {
  return ReadNameAttr(node, kTransactionStatusAttr, kUnknownName, value, error);
}

bool ReadPayTransTypeAttr(const XmlElement& node, TPayTransType& value, std::string& error) {
  return ReadNameAttr(node, kPayTransTypeAttr, kUnknownName, value, error);
}

// Dropping the point leaves an integer whose scale depends on the decimals kept: "12.5" becomes
// 125 times 10, "12.345" is cut to "12.34" and becomes 1234 times 1, and "12." or "12" becomes 12
// times 100.
bool TryStrToAmount(std::string_view text, std::int64_t& amount) {
  std::string digits(text);
  std::int64_t multiplier = 100;
  const std::size_t point = digits.find('.');
  if (point != std::string::npos) {
    // A cut, not a rounding: a third decimal never changes the second.
    digits.resize(std::min(digits.size(), point + 3));
    const std::size_t kept = digits.size() - point - 1;
    multiplier = kept == 0 ? 100 : kept == 1 ? 10 : 1;
    digits.erase(point, 1);
  }
  std::int64_t number = 0;
  if (!TryStrToInt64(digits, number)) return false;
  std::int64_t product = 0;
  // A number may fit in 64 bits while its hundredths do not: 92233720368547759 times 100 exceeds
  // the maximum. `amount` is assigned only after this check, so it is untouched when the exception
  // leaves.
  if (__builtin_mul_overflow(number, multiplier, &product)) throw EIntOverflow();
  amount = product;
  return true;
}

// The sign is skipped by position in the text instead of negating the amount, because the smallest
// 64-bit value has no positive counterpart. For -5 the insertion goes after the minus and gives
// "-0.05".
std::string FormatAmount(std::int64_t amount) {
  std::string text = std::to_string(amount);
  const std::size_t sign = amount < 0 ? 1 : 0;
  const std::size_t digits = text.size() - sign;
  if (digits >= 3) {
    text.insert(text.size() - 2, ".");
  } else if (digits == 2) {
    text.insert(sign, "0.");
  } else {
    text.insert(sign, "0.0");
  }
  // Two decimals are present at this point, so the loop ends at the point at the latest and whole
  // units keep their zeros: 1000 goes from "10.00" to "10." and then "10".
  for (int i = 0; i < 2 && text.back() == '0'; ++i) text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace tarnex
