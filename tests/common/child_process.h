// A program run by a test as a child process, with its standard input and
// output as pipes to the test; its standard error is the test's, or joins
// the output pipe. Not thread-safe: one thread drives one child.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tarnex::test {

// Where the child's standard error goes.
enum class ChildStdErr { Inherited, ToOutput };

class ChildProcess {
 public:
  // Starts the program (a path) with the arguments; a failure to start it
  // fails the test (ADD_FAILURE) and leaves an object whose reads see the end.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               ChildStdErr stdErr = ChildStdErr::Inherited);
  // Kills a child still running and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes the line and a line break to the child's standard input.
  void WriteLine(const std::string& line);
  // Closes the child's standard input: it reads the end.
  void CloseInput();
  // The next line of the child's standard output, without its line break;
  // empty once the output has ended.
  std::string ReadLine();
  // Waits for the child to end: its exit code, or on POSIX 128 + the signal
  // that ended it.
  int Wait();
  // Waits at most `limit`: what Wait gives, or -1 (the test fails, the child
  // is killed) when the child is still running then.
  int WaitFor(std::chrono::milliseconds limit);
  // Asks a child not yet waited for to end, as the system or a host does:
  // SIGTERM on POSIX, WM_CLOSE to its window on Windows.
  void RequestEnd();

 private:
  // The system's handles of the child and of the pipes' ends.
  struct System;
  // Reads more of the output into pending_; false at its end.
  bool ReadMore();
  void Kill();

  std::unique_ptr<System> system_;
  std::string pending_;
  int status_ = -1;
};

}  // namespace tarnex::test
