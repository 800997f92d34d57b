#include "shell/uProgram.h"

#include <cstdlib>
#include <string_view>

#include "platform/main_window.h"
#include "platform/system_log.h"
#include "platform/termination_signal.h"
#include "shell/uApplication.h"
#include "shell/uMainForm.h"
#include "support/uCommon.h"
#include "support/uQueuedWriteFile.h"

namespace tarnex {

namespace {

constexpr std::int32_t kEndLogWaitMs = 3000;

bool ListenOnAllAddresses() {
  const char* value = std::getenv(kListenAllVariable);
  return value != nullptr && std::string_view(value) == "1";
}

// The caption goes to the main window and, as the first line, to the
// debugger output (standard error).
TFormOutput WindowOutput(TApplication& application) {
  TFormOutput output;
  output.SetCaption = [&application](const std::string& caption) {
    application.SetCaption(caption);
    platform::WriteDebugOutput(caption);
  };
  output.ShowError = platform::ShowStartFailure;
  return output;
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, TDriverEntry driver) {
  platform::IgnoreBrokenPipes();
  const std::string programPath = GetModulePath();
  try {
    TApplication application;
    // First, so that every thread started from here on leaves the signals to
    // the watch.
    platform::TerminationSignalWatch signals([&application] { application.PostClose(); });

    TMainFormSetup setup;
    setup.Driver = std::move(driver);
    setup.Output = WindowOutput(application);
    setup.ProgramPath = programPath;
    const bool allAddresses = ListenOnAllAddresses();
    setup.Server.AllAddresses = allAddresses;
    TMainForm form(args, application, std::move(setup));
    if (const std::uint16_t port = form.ListeningPort(); port != 0) {
      platform::WriteDebugOutput(std::string("Listening on ") +
                                 (allAddresses ? "0.0.0.0:" : "127.0.0.1:") + std::to_string(port));
    }
    application.Run();
  } catch (const std::exception& e) {
    // No thread or memory to be had at the start: shown like the server's
    // failure, but there is nothing to run on with.
    platform::ShowStartFailure(ApplicationTitle(programPath), ErrorBoxText(e.what()));
    return EXIT_FAILURE;
  }
  // Driver instances alive now are not destroyed, and their logs' last
  // lines would go with the process.
  TQueuedWriteFile::WaitForAllWritten(kEndLogWaitMs);
  return EXIT_SUCCESS;
}

}  // namespace tarnex
