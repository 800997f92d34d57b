/*
 * Expected texts for faults raised inside the gateway library, as POSIX reports them. The fault
 * texts are regular expressions that leave the address open; the last one holds no pattern and is
 * compared literally.
 */
#include "common/gateway_fault_texts.h"

namespace tarnex::test {

const std::string kNullWriteFault =
    "Segmentation fault \\(SIGSEGV\\) at address 0x[0-9A-F]{8,} in module 'zorbixssl\\.dll'\\. "
    "Write of address 0x00000000";
const std::string kDivisionFault =
    "Integer division by zero \\(SIGFPE\\) at address 0x[0-9A-F]{8,} in module "
    "'zorbixssl\\.dll'";
const std::string kIllegalInstructionFault =
    "Illegal instruction \\(SIGILL\\) at address 0x[0-9A-F]{8,} in module 'zorbixssl\\.dll'";

const std::string kRaisedWithoutMessageError = "EXCEPTION: an exception without a message";

}  // namespace tarnex::test
