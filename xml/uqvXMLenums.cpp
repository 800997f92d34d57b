/*
 * Turns received XML names into enumeration values and values back into their written names, both
 * through the constant tables of the header. Reading goes from a ValueOfName overload through
 * ValueFromTable to FindName, which ignores ASCII letter case; writing indexes a table directly.
 * Both directions depend on enumerators being numbered in table order.
 */
#include "xml/uqvXMLenums.h"

namespace tarnex {
namespace {

// Folds ASCII letters alone, whatever the locale, so the bytes of other characters must match
// exactly.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// The index is cast straight to the value: "tip" at index 2 becomes TPayTransType::Tip. Reordering
// a table without its enumeration would change meanings silently.
template <class E>
bool ValueFromTable(std::span<const std::string_view> table, std::string_view text, E& value) {
  std::size_t index = 0;
  if (!FindName(table, text, index)) return false;
  value = static_cast<E>(index);
  return true;
}

// Every stored value lies in its table's range (values enter only through
// ValueOfName or the code's own constants), so indexing is safe.
template <class E, std::size_t N>
std::string_view TableName(const std::array<std::string_view, N>& table, E value) {
  return table[static_cast<std::size_t>(value)];
}

}  // namespace

bool FindName(std::span<const std::string_view> table, std::string_view text, std::size_t& index) {
  // PayTransTypeNames starts with an empty name, so without this test an empty text would match
  // index 0 and yield None.
  if (text.empty()) return false;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (SameFolded(table[i], text)) {
      index = i;
      return true;
    }
  }
  return false;
}

bool ValueOfName(std::string_view text, TAuthTask& value) {
  return ValueFromTable(TaskNames, text, value);
}
bool ValueOfName(std::string_view text, TTransactionStatus& value) {
  return ValueFromTable(TransactionStatusNames, text, value);
}
bool ValueOfName(std::string_view text, TPayTransType& value) {
  return ValueFromTable(PayTransTypeNames, text, value);
}
bool ValueOfName(std::string_view text, TInputType& value) {
  return ValueFromTable(InputTypeNames, text, value);
}
// Index 0 casts to false and 1 to true; a word such as "true" is refused.
bool ValueOfName(std::string_view text, bool& value) {
  return ValueFromTable(BoolNames, text, value);
}

std::string_view NameOf(TAuthTask value) { return TableName(TaskNames, value); }
std::string_view NameOf(TTransactionStatus value) {
  return TableName(TransactionStatusNames, value);
}
std::string_view NameOf(TPayTransType value) { return TableName(PayTransTypeNames, value); }
std::string_view NameOf(TInputType value) { return TableName(InputTypeNames, value); }
std::string_view NameOf(TDriverOption value) { return TableName(DriverOptionNames, value); }
std::string_view NameOf(TDialogType value) { return TableName(DialogTypeNames, value); }
std::string_view NameOf(bool value) { return BoolNames[value ? 1 : 0]; }

}  // namespace tarnex
