/*
 * Sends an error line to syslog under the caller's name, or plain text to standard error.
 */
#include <syslog.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/system_log.h"

namespace tarnex::platform {

void WriteSystemLogError(const std::string& source, const std::string& line) {
  // openlog keeps the identity pointer and is process-wide: one guarded copy.
  static std::mutex mutex;
  static std::string ident;
  std::lock_guard<std::mutex> lock(mutex);
  ident = source;
  openlog(ident.c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
  // The fixed format keeps percent signs in the line from being read as conversions.
  syslog(LOG_ERR, "%s", line.c_str());
  closelog();
}

void WriteDebugOutput(const std::string& text) {
  std::string out = text + "\n";
  const char* p = out.data();
  size_t left = out.size();
  // One write may take only part of the text; the loop goes on from there.
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace tarnex::platform
