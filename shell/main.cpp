// tarnexdrv: the HTTP service around the driver core.
#include <string>
#include <vector>

#include "driver/uqvExport.h"
#include "shell/uProgram.h"

int main(int argc, char** argv) {
  tarnex::TDriverEntry driver;
  driver.Call = [](std::int32_t port, const std::string& request, std::string& answer) {
    answer = tarnex::TerminalXMLCall(port, request);
  };
  driver.Abort = [](std::int32_t port, const std::string& request) {
    tarnex::TerminalXMLAbort(port, request);
  };
  driver.AnyInstance = [] { return tarnex::AnyInstance(); };
  return tarnex::RunProgram(std::vector<std::string>(argv + 1, argv + argc), std::move(driver));
}
