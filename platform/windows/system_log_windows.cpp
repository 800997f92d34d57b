#include <windows.h>

#include "platform/system_log.h"

namespace tarnex::platform {
namespace {

// The program registers no message file: category 1 and event 1 are its
// one kind of entry, the line itself the entry's only string.
constexpr WORD kCategory = 1;
constexpr DWORD kEventId = 1;

}  // namespace

void WriteSystemLogError(const std::string& source, const std::string& line) {
  HANDLE log = RegisterEventSourceA(nullptr, source.c_str());
  if (log == nullptr) return;
  const char* strings[] = {line.c_str()};
  ReportEventA(log, EVENTLOG_ERROR_TYPE, kCategory, kEventId, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

// Also to standard error when the program has one (a host that starts the
// driver with a pipe there reads the start messages from it).
void WriteDebugOutput(const std::string& text) {
  OutputDebugStringA(text.c_str());
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  const std::string out = text + "\n";
  const char* p = out.data();
  DWORD left = static_cast<DWORD>(out.size());
  while (left > 0) {
    DWORD n = 0;
    if (!WriteFile(err, p, left, &n, nullptr) || n == 0) return;
    p += n;
    left -= n;
  }
}

}  // namespace tarnex::platform
