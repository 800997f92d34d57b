// The texts that the fault trap gives for the simulator's faults and for its
// exception without a message, as patterns of std::regex; POSIX names the
// signal, Windows the structured exception.
#pragma once

#include <string>

namespace tarnex::test {

// A write through the null pointer inside zorbixssl.dll.
extern const std::string kNullWriteFault;
// An integer division by zero inside zorbixssl.dll.
extern const std::string kDivisionFault;
// An illegal instruction inside zorbixssl.dll.
extern const std::string kIllegalInstructionFault;

// The binding's error text for the library's exception without a message:
// on Windows a structured exception, which names its code.
extern const std::string kRaisedWithoutMessageError;

}  // namespace tarnex::test
