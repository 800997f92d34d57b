// tarnexdrv: the HTTP service around the driver core.
#include <string>
#include <vector>

#include "shell/uProgram.h"
#include "shell/uRequestHandler.h"

int main(int argc, char** argv) {
  return tarnex::RunProgram(std::vector<std::string>(argv + 1, argv + argc),
                            tarnex::DriverCoreEntry());
}
