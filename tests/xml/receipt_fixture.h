// The receipt block the payment protocol builds: CutAfter "1", Slip "0" and
// one TextLine per line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "xml/uUnFiscXml_.h"

namespace tarnex::test {

inline std::unique_ptr<TUnfiscal_Tag> Receipt(const std::vector<std::string>& lines) {
  auto block = std::make_unique<TUnfiscal_Tag>();
  block->SetCutAfter("1");
  block->SetSlip("0");
  for (const std::string& line : lines) block->AddLine(std::make_unique<TunfTextLine_Tag>(line));
  return block;
}

}  // namespace tarnex::test
