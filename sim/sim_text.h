// Text helpers of the gateway simulator: the escapes of its configuration
// values, the code page 866 of its receipts and the placeholders that
// repeat parts of the last request.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace tarnex::sim {

// The value with its escapes replaced: \\ \s (blank) \t \r \n \xHH. False
// with a reason in `error` for any other backslash sequence.
bool Unescape(std::string_view value, std::string& out, std::string& error);

// UTF-8 text in code page 866: ASCII, the Cyrillic letters with Ё and ё,
// and №; every other character, and every byte that is not UTF-8, becomes
// "?".
std::string Utf8ToCp866(std::string_view text);

// The text with {kkm}, {op}, {amount} and {trn} replaced by the first four
// numbers of the request text (empty when the request has fewer).
std::string FillPlaceholders(std::string_view text, std::string_view request);

// The n-th blank-separated word of the text, counted from 0; empty when
// there is none.
std::string WordOf(std::string_view text, int n);

}  // namespace tarnex::sim
