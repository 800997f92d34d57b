#include "common/gateway_fault_texts.h"

namespace tarnex::test {

const std::string kNullWriteFault =
    "Access violation at address 0x[0-9A-F]{8,} in module 'zorbixssl\\.dll'\\. "
    "Write of address 0x00000000";
const std::string kDivisionFault =
    "Division by zero \\(0xC0000094\\) at address 0x[0-9A-F]{8,} in module 'zorbixssl\\.dll'";
const std::string kIllegalInstructionFault =
    "Illegal instruction \\(0xC000001D\\) at address 0x[0-9A-F]{8,} in module "
    "'zorbixssl\\.dll'";

const std::string kRaisedWithoutMessageError = "EXCEPTION: External exception 0xE05A5802";

}  // namespace tarnex::test
