// The enumerated values of the host's XML interface, their name tables and
// the rules that turn a received name into a value and a value into its
// written name. Each enumeration is one unsigned byte numbered in the order
// of its table; each table holds the XML text of every value, case included.
//
// Thread safety: the tables are constants; every function is pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarnex {

// The task of a transaction and of an answer (attribute task).
enum class TAuthTask : std::uint8_t {
  Init,
  Done,
  MenuOperation,
  CloseShift,
  Authorize,
  Confirm,
  RollbackConfirm,
  Void,
  RollbackVoid,
};
inline constexpr std::array<std::string_view, 9> TaskNames = {
    "init",         "done",    "menuOperation",   "closeShift",
    "authorize",    "confirm", "rollbackConfirm", "void",
    "rollbackVoid",
};

// The status of an operation (attribute transactionStatus).
enum class TTransactionStatus : std::uint8_t {
  NoTransaction,
  Canceled,
  Created,
  Authorizing,
  Authorized,
  Confirmed,
  Voided,
  DayClosed,
};
inline constexpr std::array<std::string_view, 8> TransactionStatusNames = {
    "noTransaction", "canceled",  "created", "authorizing",
    "authorized",    "confirmed", "voided",  "dayClosed",
};

// The payment type of an operation (attribute payTransType). None is never
// written and no received text selects it.
enum class TPayTransType : std::uint8_t { None, Pay, Tip, Encashment, Discount };
inline constexpr std::array<std::string_view, 5> PayTransTypeNames = {
    "", "pay", "tip", "encashment", "discount",
};

// How an operation's data were entered (attribute inputType).
enum class TInputType : std::uint8_t { Manual, Inpid, Kbd, Calc, Xml };
inline constexpr std::array<std::string_view, 5> InputTypeNames = {
    "manual", "inpid", "kbd", "calc", "xml",
};

// An option the driver offers (attribute Name of an OPTION element); only
// ever written.
enum class TDriverOption : std::uint8_t {
  Encashment,
  Discount,
  MultiOperations,
  CreateTransaction,
  SeqTransactionID,
};
inline constexpr std::array<std::string_view, 5> DriverOptionNames = {
    "Encashment", "discount", "MultiOperations", "CreateTransaction", "SeqTransactionID",
};

// A set of options: bit n is set when option n is offered; bits 5 to 7 are 0.
using TDriverOptions = std::uint8_t;
inline constexpr TDriverOptions OptionBit(TDriverOption option) {
  return static_cast<TDriverOptions>(1u << static_cast<unsigned>(option));
}

// The type of a dialog of a service-menu item; only ever written.
enum class TDialogType : std::uint8_t { DateInterval, NumberInterval, OneDate, OneNumber };
inline constexpr std::array<std::string_view, 4> DialogTypeNames = {
    "DateInterval", "NumberInterval", "OneDate", "OneNumber"};

// The flag texts: index 0 false, index 1 true.
inline constexpr std::array<std::string_view, 2> BoolNames = {"0", "1"};

// The index of the first table name that equals `text` once the letters
// a-z of both are turned into A-Z (nothing else folded, nothing trimmed).
// False for the empty text, which never yields a value, and when no name
// matches; `index` is then unchanged.
bool FindName(std::span<const std::string_view> table, std::string_view text, std::size_t& index);

// The value of a received name by FindName over the enumeration's table;
// false with `value` unchanged when the name selects none.
bool ValueOfName(std::string_view text, TAuthTask& value);
bool ValueOfName(std::string_view text, TTransactionStatus& value);
bool ValueOfName(std::string_view text, TPayTransType& value);
bool ValueOfName(std::string_view text, TInputType& value);
bool ValueOfName(std::string_view text, bool& value);

// The written name of a value: its table entry, exactly as the table has it.
std::string_view NameOf(TAuthTask value);
std::string_view NameOf(TTransactionStatus value);
std::string_view NameOf(TPayTransType value);
std::string_view NameOf(TInputType value);
std::string_view NameOf(TDriverOption value);
std::string_view NameOf(TDialogType value);
std::string_view NameOf(bool value);

}  // namespace tarnex
