/*
 * Fills the fixed set of settings by walking the name table and taking each value from the block
 * or, where the block lacks it, from the default table. TParameter parses its integer text once,
 * on construction, and the TParameters constructor uses that result to stop at a bad integer
 * setting. The verdict goes into the answer rather than an exception, so it has to be read there.
 */
#include "xml/uParameters.h"

#include <utility>

#include "support/uIntSyntax.h"
#include "xml/uqvXMLdata.h"

namespace tarnex {

TParameter::TParameter(std::string name, std::string integerValue, std::string stringValue,
                       std::string elementText)
    : FName(std::move(name)),
      FIntegerValue(std::move(integerValue)),
      FStringValue(std::move(stringValue)),
      FElementText(std::move(elementText)) {
  FIntValid = TryStrToInt32(FIntegerValue, FIntValue);  // FIntValue 0 when not
}

std::unique_ptr<TParameter> TParameter::CreateFromNode(const XmlElement& element) {
  return std::make_unique<TParameter>(element.Attr("Name"), element.Attr("IntegerValue"),
                                      element.Attr("StringValue"), element.Text());
}

namespace {

// The entry for setting `index` from the block, or from the table when the
// block does not give the setting.
std::unique_ptr<TParameter> ReadEntry(const XmlElement& block, TParamsFormat format,
                                      std::size_t index) {
  const std::string name(ParamNames[index]);
  if (format == TParamsFormat::pfDriverParameters) {
    // An element that is found wins even when its attributes are empty; the default applies only
    // when there is no such element.
    if (XmlElement element = block.ChildByAttr("Parameter", "Name", name)) {
      return TParameter::CreateFromNode(element);
    }
  } else if (XmlElement element = block.Child(name)) {
    const std::string text = element.Text();
    // The single text fills all three value fields, so a LogLevel element holding 7 gives
    // FIntValue 7 and also the string 7.
    return std::make_unique<TParameter>(name, text, text, text);
  }
  const std::string def(ParamDefaults[index]);
  // LogRotateCount gets the integer text 10; MsgLanguage gets the string RU and an empty integer
  // text, which the constructor's check ignores for non-integer settings.
  return ParamIsInteger[index] ? std::make_unique<TParameter>(name, def, "", "")
                               : std::make_unique<TParameter>(name, "", def, "");
}

}  // namespace

TParameters::TParameters(const XmlElement& block, TParamsFormat format,
                         TAuthTransactionResult& answer) {
  for (std::size_t index = 0; index < ParamCount; ++index) {
    Put(index, ReadEntry(block, format, index));
    const TParameter& entry = *FEntries[index];
    if (ParamIsInteger[index] && !entry.FIntValid) {
      answer.SetError(0, 1,
                      "Parameter " + std::string(ParamNames[index]) + " value " +
                          entry.FIntegerValue + " is not integer value");
      return;
    }
  }
  answer.SetError(0, 0, "");
}

const TParameter* TParameters::Get(std::size_t index) const {
  return index < ParamCount ? FEntries[index].get() : nullptr;
}

const TParameter* TParameters::Find(std::string_view name) const {
  for (const auto& entry : FEntries) {
    // Entries after a rejected setting are null, hence the test before the name.
    if (entry && entry->FName == name) return entry.get();
  }
  return nullptr;
}

void TParameters::Put(std::size_t index, std::unique_ptr<TParameter> entry) {
  if (index < ParamCount) FEntries[index] = std::move(entry);
}

}  // namespace tarnex
