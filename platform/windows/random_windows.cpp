/*
 * Fills a buffer with the system's random bytes and returns an empty string, or the failing status
 * as text.
 */
#include <windows.h>
// bcrypt.h needs the types of windows.h before it.
#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "platform/random.h"

namespace tarnex::platform {

std::string FillRandom(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // The call takes a 32-bit length, so a larger buffer is filled in pieces; an empty one makes
    // no call.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(buffer.size() - done, ULONG_MAX));
    const NTSTATUS status =
        BCryptGenRandom(nullptr, buffer.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      char text[64];
      wsprintfA(text, "BCryptGenRandom failed: 0x%08lX", static_cast<unsigned long>(status));
      return text;
    }
    done += chunk;
  }
  return {};
}

}  // namespace tarnex::platform
