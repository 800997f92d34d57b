/*
 * Runs the child on POSIX with posix_spawn and two pipes. A pid above zero together with a
 * negative status_ means a child not yet reaped; Wait stores the status, and from then on no
 * signal is sent and later waits return the stored value. WaitFor puts a time limit before that
 * same Wait.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/child_process.h"

extern char** environ;

namespace tarnex::test {

struct ChildProcess::System {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           ChildStdErr stdErr)
    : system_(std::make_unique<System>()) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << errno;
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lose the close-on-exec flag, while the pipe descriptors themselves
  // keep it and vanish at exec. The child thus holds no spare end that would delay an end of file.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (stdErr == ChildStdErr::ToOutput) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc =
      posix_spawn(&system_->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must be closed here: while the test held out[1] open, its own reads would
  // never see the end of the output.
  close(in[0]);
  close(out[1]);
  system_->input = in[1];
  system_->output = out[0];
  if (rc != 0) {
    system_->pid = -1;
    ADD_FAILURE() << "cannot start " << program << ": " << rc;
  }
}

ChildProcess::~ChildProcess() {
  if (system_->pid > 0 && status_ < 0) {
    Kill();
    Wait();
  }
  if (system_->input >= 0) close(system_->input);
  if (system_->output >= 0) close(system_->output);
}

void ChildProcess::WriteLine(const std::string& line) {
  const std::string bytes = line + "\n";
  std::size_t done = 0;
  while (system_->input >= 0 && done < bytes.size()) {
    const ssize_t n = write(system_->input, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  if (system_->input >= 0) close(system_->input);
  // Marks the input as closed, so that WriteLine does nothing and the destructor does not close a
  // number that may be in use again.
  system_->input = -1;
}

bool ChildProcess::ReadMore() {
  char buffer[256];
  for (;;) {
    const ssize_t n = system_->output >= 0 ? read(system_->output, buffer, sizeof buffer) : 0;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
}

int ChildProcess::Wait() {
  if (system_->pid <= 0) return -1;
  if (status_ >= 0) return status_;
  int raw = 0;
  while (waitpid(system_->pid, &raw, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

int ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  if (system_->pid <= 0 || status_ >= 0) return Wait();
  // Called by its number: glibc 2.36 declares pidfd_open without C linkage.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, system_->pid, 0));
  if (process < 0) {
    ADD_FAILURE() << "pidfd_open: " << errno;
    return Wait();
  }
  // The descriptor turns readable when the child ends, but polling does not reap it, so Wait can
  // still collect the status.
  pollfd ended{process, POLLIN, 0};
  int ready;
  while ((ready = poll(&ended, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
  }
  close(process);
  if (ready == 0) {
    ADD_FAILURE() << "the child is still running after " << limit.count() << " ms";
    Kill();
    Wait();
    return -1;
  }
  return Wait();
}

void ChildProcess::RequestEnd() {
  // Once reaped, the pid may belong to another process, hence the test of status_.
  if (system_->pid > 0 && status_ < 0) kill(system_->pid, SIGTERM);
}

void ChildProcess::Kill() {
  if (system_->pid > 0 && status_ < 0) kill(system_->pid, SIGKILL);
}

}  // namespace tarnex::test
