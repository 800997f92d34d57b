// Feeds arbitrary bytes through the request road that runs before the
// driver core: parsing, the transaction and menu documents, the Order
// copy, and the number syntaxes on the raw bytes. Any crash, hang, leak or
// sanitizer report is a fault; the amount overflow is the one error that
// may leave the readers. It also checks that the money format reads back,
// that every text read from a document is UTF-8 of characters XML allows
// (whatever encoding the document declares) and that the answer's escape
// makes such text of any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/uExceptions.h"
#include "support/uIntSyntax.h"
#include "support/uUtf8.h"
#include "support/uXmlDom.h"
#include "xml/uXMLcommon.h"
#include "xml/uXmlWriter.h"
#include "xml/uqvXMLrequest.h"

namespace {

using namespace tarnex;

// Well-formed UTF-8 of characters that XML allows.
void CheckUtf8(std::string_view text) {
  if (FindXmlCharFault(text).fault != XmlCharFault::kNone) __builtin_trap();
}

void CheckMoneyRoundTrip(std::int64_t amount) {
  std::int64_t back = 0;
  if (!TryStrToAmount(FormatAmount(amount), back) || back != amount) __builtin_trap();
}

void ReadTransaction(const XmlElement& root) {
  try {
    TAuthTransaction transaction(root);
    CheckUtf8(transaction.FOrderId);
    for (const auto& operation : transaction.FOperations) CheckMoneyRoundTrip(operation->FValue);
    // What the payment protocol reads from the copy.
    std::int64_t guests = 0;
    (void)transaction.FOrder.Element().Child("Guests").AttrInt64("count", 0, guests);
  } catch (const EIntOverflow&) {
  }
}

void ReadNumbers(std::string_view text) {
  std::int32_t v32 = 0;
  std::int64_t v64 = 0;
  (void)TryStrToInt32(text, v32);
  (void)TryStrToInt64(text, v64);
  try {
    if (TryStrToAmount(text, v64)) CheckMoneyRoundTrip(v64);
  } catch (const EIntOverflow&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadNumbers(text);
  CheckUtf8(EscapeXmlAttr(text));
  XmlDocument document;
  if (!document.Parse(text).empty()) return 0;
  const XmlElement root = document.Root();
  CheckUtf8(root.Text());
  ReadTransaction(root);
  TMenuOperation menu(root);
  return 0;
}
