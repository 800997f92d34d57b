/*
 * Matches the value exactly, case included; any other text returns false and leaves `kind`
 * untouched.
 */
#include "sim/sim_handled.h"

namespace tarnex::sim {

bool ParseHandledKind(std::string_view name, HandledKind& kind) {
  if (name == "delphi") {
    kind = HandledKind::Delphi;
  } else if (name == "msvc") {
    kind = HandledKind::Msvc;
  } else {
    return false;
  }
  return true;
}

}  // namespace tarnex::sim
