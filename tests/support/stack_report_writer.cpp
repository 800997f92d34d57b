// A process that appends exception reports, as the driver of one port does:
//   stack_report_writer PROGRAM TAG COUNT
// writes COUNT reports with the contexts TAG#0, TAG#1 ... to the report file
// of the program PROGRAM (its path with ".stk"). It begins when a line comes
// on its standard input, so that the processes of a test write at once, and
// says "done" when it has finished.
#include <cstdlib>
#include <iostream>
#include <string>

#include "support/uStack32.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  tarnex::SetStkProgramPath(argv[1]);
  const std::string tag = argv[2];
  const int count = std::atoi(argv[3]);
  std::string go;
  std::getline(std::cin, go);
  for (int i = 0; i < count; ++i) tarnex::DumpStack(tag + "#" + std::to_string(i));
  std::cout << "done" << std::endl;
  return 0;
}
