/*
 * Expected fault texts as Windows words them, with exception codes in place of signal names. The
 * fault texts are built at start-up through AddressPattern() and AddressText(), so static
 * initialisers in other files cannot rely on them being ready.
 */
#include "common/address_text.h"
#include "common/gateway_fault_texts.h"

namespace tarnex::test {

const std::string kNullWriteFault = "Access violation at address " + AddressPattern() +
                                    " in module 'zorbixssl\\.dll'\\. Write of address " +
                                    AddressText(0);
const std::string kDivisionFault = "Division by zero \\(0xC0000094\\) at address " +
                                   AddressPattern() + " in module 'zorbixssl\\.dll'";
const std::string kIllegalInstructionFault = "Illegal instruction \\(0xC000001D\\) at address " +
                                             AddressPattern() + " in module 'zorbixssl\\.dll'";

const std::string kRaisedWithoutMessageError = "EXCEPTION: External exception 0xE05A5802";

}  // namespace tarnex::test
