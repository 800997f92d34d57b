/*
 * Runs the child on Windows with CreateProcessA and two anonymous pipes. Arguments are quoted into
 * one command line, since Windows passes no argument array. A null process handle marks a child
 * that did not start, and Wait stores the exit code that later calls return. RequestEnd looks for
 * the child's windows to post the close message to, and Kill is the forced end that WaitFor and
 * the destructor use.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "common/child_process.h"

namespace tarnex::test {
namespace {

// One argument as the C runtime's command-line parser reads it back.
std::string Quoted(const std::string& arg) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  // Backslashes are held back until the next character shows whether they stand before a quote.
  // For a\"b one is pending at the quote, so three are written and then the quote: a\\\"b.
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes now stand before the closing quote; undoubled, the last one would escape
  // it.
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

struct WindowSearch {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOfProcess(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search.processId) search.found.push_back(window);
  // TRUE keeps EnumWindows going, so that every window of the process is collected.
  return TRUE;
}

// The windows of the process: its top-level ones and its message-only ones.
std::vector<HWND> WindowsOf(DWORD processId) {
  WindowSearch search{processId, {}};
  // EnumWindows leaves out message-only windows, so these are walked separately under
  // HWND_MESSAGE, each search starting after the window found before.
  EnumWindows(CollectWindowOfProcess, reinterpret_cast<LPARAM>(&search));
  for (HWND window = nullptr;
       (window = FindWindowExA(HWND_MESSAGE, window, nullptr, nullptr)) != nullptr;) {
    CollectWindowOfProcess(window, reinterpret_cast<LPARAM>(&search));
  }
  return search.found;
}

// The same value that the POSIX side gives for a killed child: 128 + 9.
constexpr UINT kKilledExitCode = 137;

}  // namespace

struct ChildProcess::System {
  PROCESS_INFORMATION process{};
  HANDLE input = nullptr;
  HANDLE output = nullptr;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           ChildStdErr stdErr)
    : system_(std::make_unique<System>()) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE childInput = nullptr;
  HANDLE childOutput = nullptr;
  if (!CreatePipe(&childInput, &system_->input, &inheritable, 0) ||
      !CreatePipe(&system_->output, &childOutput, &inheritable, 0)) {
    ADD_FAILURE() << "CreatePipe: " << GetLastError();
    return;
  }
  // The test's ends stay out of the child.
  SetHandleInformation(system_->input, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(system_->output, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childInput;
  startup.hStdOutput = childOutput;
  startup.hStdError =
      stdErr == ChildStdErr::ToOutput ? childOutput : GetStdHandle(STD_ERROR_HANDLE);
  std::string commandLine = Quoted(program);
  for (const std::string& a : args) commandLine += " " + Quoted(a);
  // Handle inheritance must be TRUE for the child to receive the pipe ends set in startup.
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &system_->process)) {
    ADD_FAILURE() << "cannot start " << program << ": " << GetLastError();
    system_->process = {};
  }
  // With the test's copies of the child's ends closed, ReadFile fails once the last writer is
  // gone, which ReadMore reports as the end.
  CloseHandle(childInput);
  CloseHandle(childOutput);
}

ChildProcess::~ChildProcess() {
  if (system_->process.hProcess != nullptr && status_ < 0) {
    Kill();
    Wait();
  }
  for (HANDLE h :
       {system_->input, system_->output, system_->process.hProcess, system_->process.hThread}) {
    if (h != nullptr) CloseHandle(h);
  }
}

void ChildProcess::WriteLine(const std::string& line) {
  const std::string bytes = line + "\n";
  std::size_t done = 0;
  while (system_->input != nullptr && done < bytes.size()) {
    DWORD n = 0;
    if (!WriteFile(system_->input, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                   nullptr) ||
        n == 0) {
      return;
    }
    done += n;
  }
}

void ChildProcess::CloseInput() {
  if (system_->input != nullptr) CloseHandle(system_->input);
  // Null keeps WriteLine and the destructor off the closed handle.
  system_->input = nullptr;
}

bool ChildProcess::ReadMore() {
  char buffer[256];
  DWORD n = 0;
  if (system_->output == nullptr ||
      !ReadFile(system_->output, buffer, sizeof buffer, &n, nullptr) || n == 0) {
    return false;
  }
  pending_.append(buffer, n);
  return true;
}

int ChildProcess::Wait() {
  if (system_->process.hProcess == nullptr) return -1;
  if (status_ >= 0) return status_;
  WaitForSingleObject(system_->process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(system_->process.hProcess, &code);
  status_ = static_cast<int>(code);
  return status_;
}

int ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  if (system_->process.hProcess == nullptr || status_ >= 0) return Wait();
  // A zero limit only checks the state and returns at once.
  if (WaitForSingleObject(system_->process.hProcess, static_cast<DWORD>(limit.count())) ==
      WAIT_TIMEOUT) {
    ADD_FAILURE() << "the child is still running after " << limit.count() << " ms";
    Kill();
    // Termination completes asynchronously, so the child is waited for before the handles are
    // closed or the test goes on.
    Wait();
    return -1;
  }
  return Wait();
}

void ChildProcess::RequestEnd() {
  if (system_->process.hProcess == nullptr || status_ >= 0) return;
  // To its windows; where the system gives none (Wine without a display),
  // to its main thread's queue. The child may have neither yet: look again
  // for a while.
  for (int attempt = 0; attempt < 500; ++attempt) {
    const std::vector<HWND> windows = WindowsOf(system_->process.dwProcessId);
    for (HWND window : windows) PostMessageA(window, WM_CLOSE, 0, 0);
    // The thread message is tried only if no window was found, and it fails while the thread has
    // no message queue. A child that has already ended also finishes the loop, without a test
    // failure.
    if (!windows.empty() || PostThreadMessageA(system_->process.dwThreadId, WM_CLOSE, 0, 0) ||
        WaitForSingleObject(system_->process.hProcess, 0) == WAIT_OBJECT_0) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the child takes no close request";
}

void ChildProcess::Kill() {
  if (system_->process.hProcess != nullptr && status_ < 0) {
    TerminateProcess(system_->process.hProcess, kKilledExitCode);
  }
}

}  // namespace tarnex::test
