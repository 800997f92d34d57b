/*
 * Cuts the child's output into lines from the bytes that ReadMore gathers in pending_, and hands
 * over an unfinished last line when the output ends.
 */
#include "common/child_process.h"

namespace tarnex::test {

std::string ChildProcess::ReadLine() {
  for (;;) {
    const auto eol = pending_.find('\n');
    if (eol != std::string::npos) {
      std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      // Windows programs end their lines with "\r\n".
      if (line.ends_with('\r')) line.pop_back();
      return line;
    }
    if (!ReadMore()) {
      std::string rest;
      rest.swap(pending_);
      return rest;
    }
  }
}

}  // namespace tarnex::test
