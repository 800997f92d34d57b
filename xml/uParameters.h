// The driver's settings: the fixed table of the seven settings it knows, one
// setting's value (TParameter) and the set read once from the first
// request's settings block (TParameters), with defaults for settings the
// block leaves out and a check of every integer setting.
//
// Thread safety: none of its own. A TParameters is built while its driver
// instance initialises and only read afterwards, by one call at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/uXmlDom.h"

namespace tarnex {

class TAuthTransactionResult;

// Positions of the settings in the tables below and in TParameters.
enum TParamIndex : std::size_t {
  piLogLevel,
  piLogRotateSize,
  piLogRotateCount,
  piMsgLanguage,
  piZorbsslPath,
  piKKMnumber,
  piSendNumOfGuests,
};

inline constexpr std::size_t ParamCount = 7;

inline constexpr std::array<std::string_view, ParamCount> ParamNames = {
    "LogLevel",    "LogRotateSize", "LogRotateCount", "MsgLanguage",
    "ZorbsslPath", "KKMnumber",     "SendNumOfGuests"};

inline constexpr std::array<bool, ParamCount> ParamIsInteger = {true,  true, true, false,
                                                                false, true, true};

inline constexpr std::array<std::string_view, ParamCount> ParamDefaults = {
    "5", "1", "10", "RU", "c:\\Nolt\\ZORBSSL\\", "1", "0"};

// One setting's value.
class TParameter {
 public:
  // Stores the four texts; FIntValid and FIntValue from the integer text by
  // the 32-bit integer syntax (FIntValue 0 when it is not an integer).
  TParameter(std::string name, std::string integerValue, std::string stringValue,
             std::string elementText);

  // From a Parameter element: its attributes Name, IntegerValue and
  // StringValue (each empty when absent) and its text.
  static std::unique_ptr<TParameter> CreateFromNode(const XmlElement& element);

  // FIntValue when FIntValid, else the default.
  std::int32_t IntValueDef(std::int32_t def) const { return FIntValid ? FIntValue : def; }

  std::string FName;
  std::string FIntegerValue;
  std::string FStringValue;
  std::string FElementText;  // empty when the table's default was used
  std::int32_t FIntValue = 0;
  bool FIntValid = false;
};

// The form of a settings block.
enum class TParamsFormat : std::uint8_t {
  pfDriverParameters,  // Parameter elements with Name, IntegerValue, StringValue
  pfXmlConfig,         // one element per setting, named after it, the value as text
};

// The seven settings of one driver instance.
class TParameters {
 public:
  // Reads the settings from the block in table order and records the outcome
  // in the answer with SetError: success (0, 0, ""), or, at the first
  // integer setting that is not an integer, (0, 1, "Parameter %s value %s is
  // not integer value") with its name and text; reading stops there, the
  // failed entry stays and the later ones are absent.
  TParameters(const XmlElement& block, TParamsFormat format, TAuthTransactionResult& answer);

  // The entry at the index; null when it is absent or the index is not 0-6.
  const TParameter* Get(std::size_t index) const;

  // The first present entry whose name equals `name` byte for byte; null
  // when there is none.
  const TParameter* Find(std::string_view name) const;

  // Replaces the entry at the index (0-6; any other index drops the entry).
  void Put(std::size_t index, std::unique_ptr<TParameter> entry);

 private:
  std::array<std::unique_ptr<TParameter>, ParamCount> FEntries;
};

}  // namespace tarnex
