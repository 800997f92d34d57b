// The attribute readers through which every value of a request enters the
// driver, and the money format in both directions.
//
// Each reader first empties `error`. On success it returns true with the
// value stored and `error` empty. On failure it returns false and `error`
// holds "<name> - attribute <reason> : <text>", the text being the
// attribute's as received (empty when absent). Attributes are found by the
// received-document name rule (support/uXmlDom.h); an absent attribute reads
// as the empty text. No reader raises for bad input; the one exception that
// leaves a reader is the EIntOverflow of an amount whose hundredths do not
// fit in 64 bits.
//
// Amounts are signed 64-bit counts of hundredths of the currency unit.
//
// Thread safety: no state; the readers may run in any thread, each on an
// element of a document that the calling thread reads alone or shares only
// with other readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/uXmlDom.h"
#include "xml/uqvXMLenums.h"

namespace tarnex {

// The text, which must not be empty ("must be non-empty"). `value` takes
// the text in every case.
bool ReadStrAttr(const XmlElement& node, std::string_view name, std::string& value,
                 std::string& error);

// A signed 32-bit integer by the integer syntax ("have not integer value").
// `value` is 0 on failure.
bool ReadIntAttr(const XmlElement& node, std::string_view name, std::int32_t& value,
                 std::string& error);

// A signed 64-bit integer by the integer syntax ("have not integer value").
// `value` is 0 on failure.
bool ReadInt64Attr(const XmlElement& node, std::string_view name, std::int64_t& value,
                   std::string& error);

// The amount of the attribute "value" ("have not amount value"); `value`
// is unchanged on failure. Raises EIntOverflow when the amount's hundredths
// lie outside the signed 64-bit range.
bool ReadAmountAttr(const XmlElement& node, std::int64_t& value, std::string& error);

// A flag "0" or "1" ("have unknow (not 0/1) value"); `value` is unchanged
// on failure, so callers preset it to their default.
bool ReadBoolAttr(const XmlElement& node, std::string_view name, bool& value, std::string& error);

// A name of the enumeration's table, matched with the letters a-z folded
// ("have unknow value"); `value` is unchanged on failure.
bool ReadTaskAttr(const XmlElement& node, TAuthTask& value, std::string& error);
bool ReadInputTypeAttr(const XmlElement& node, TInputType& value, std::string& error);
bool ReadTransactionStatusAttr(const XmlElement& node, TTransactionStatus& value,
                               std::string& error);
bool ReadPayTransTypeAttr(const XmlElement& node, TPayTransType& value, std::string& error);

// Reads an amount text: at most two characters after the first "." are
// kept (the rest is cut unread), the point is removed, the rest is read by
// the 64-bit integer syntax and scaled by 100, 10 or 1 for none, one or two
// kept characters. False with `amount` unchanged when the text is no amount;
// raises EIntOverflow when the scaled amount does not fit.
bool TryStrToAmount(std::string_view text, std::int64_t& amount);

// The amount in the money format: decimal units with "." before the
// hundredths, trailing zeros after the point and a bare point dropped
// (1250 "12.5", 1200 "12", 5 "0.05", -5 "-0.05", 0 "0").
std::string FormatAmount(std::int64_t amount);

}  // namespace tarnex
