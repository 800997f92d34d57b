#include "support/uStack32.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <typeinfo>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/module_info.h"
#include "platform/program.h"
#include "platform/stack_walk.h"
#include "platform/system_log.h"
#include "platform/type_name.h"
#include "support/uCommon.h"
#include "support/uExceptions.h"
#include "support/uFileNames.h"
#include "support/uTimeStamp.h"

namespace tarnex {
namespace {

constexpr std::size_t kModulePathLimit = 255;
// Lines are collected and appended in pieces of about this size.
constexpr std::size_t kWriteChunk = 65536;
// The drivers of all ports lie beside one program file and share its report
// file, each holding it alone for one entry: a report waits this long for
// the others before it takes the fallback.
constexpr std::chrono::milliseconds kReportFilePatience{2000};
constexpr std::string_view kStartLine = "-------------------Start STACK------------------";
constexpr std::string_view kEndLine = "-------------------END STACK------------------";

struct StkState {
  std::mutex StkLock;
  std::string StkFile;
  std::string StkModuleName;
};

void SetPaths(StkState& state, const std::string& programPath) {
  state.StkFile = ChangeFileExt(programPath, ".stk");
  state.StkModuleName = ExtractFileName(programPath);
}

// Never destroyed, so that a report made while the process ends still finds
// its lock. The path is the program's uncut one, as the report file must lie
// beside the program whatever the length of its path.
StkState& State() {
  static StkState* const state = [] {
    auto* made = new StkState;
    SetPaths(*made, platform::ProgramFilePath());
    return made;
  }();
  return *state;
}

// The module values are set when the module starts, as every module's are.
[[maybe_unused]] const StkState& gStarted = State();

// A write that the system refused; it ends the part of the entry in which it
// happened.
struct WriteFailed {};

class EntryWriter {
 public:
  explicit EntryWriter(platform::AppendFile& file) : FFile(file) {}

  // The text's bytes and CR LF.
  void WriteStackLine(std::string_view text) {
    FPending.append(text);
    FPending.append("\r\n");
    if (FPending.size() >= kWriteChunk) Flush();
  }

  void Flush() {
    const std::string bytes = std::move(FPending);
    FPending.clear();
    const auto count = static_cast<std::int32_t>(bytes.size());
    if (FFile.Write(bytes.data(), count) != count) throw WriteFailed{};
  }

 private:
  platform::AppendFile& FFile;
  std::string FPending;
};

// Reads the frame records of a walk. A walk that starts where one of our
// exceptions was raised reads that stack as it stood then: unwinding and the
// trap's own calls have since reused it. Records beyond those come from the
// live stack.
class FrameSource {
 public:
  explicit FrameSource(const Exception* raised) : FRaised(raised) {}

  bool Read(std::uintptr_t at, platform::FrameRecord& out) const {
    return (FRaised != nullptr && FRaised->ThrowFrameRecord(at, out)) ||
           platform::ReadFrameRecord(at, out);
  }

 private:
  const Exception* FRaised;
};

// Neither in the lowest nor in the highest 64 KiB of the address space.
bool IsPlausiblePointer(std::uintptr_t p) {
  constexpr std::uintptr_t kHigh = ~std::uintptr_t{0xFFFF};
  return (p & kHigh) != 0 && (p & kHigh) != kHigh;
}

bool IsValidStackFrame(const FrameSource& source, std::uintptr_t p, platform::FrameRecord& out) {
  return IsPlausiblePointer(p) && source.Read(p, out);
}

// "%.8X.%s": the offset from the start of the memory region that holds the
// address and the path of the module loaded there (empty when none); an
// address in no region is written whole, with no path. Writes nothing, and
// gives false, for an address that equals the start of its region while no
// path is known (the address 0 above all).
bool WriteCodeAddress(EntryWriter& writer, std::uintptr_t address) {
  std::uintptr_t start = 0;
  std::string path;
  platform::ModuleRegion region;
  if (platform::FindCodeRegion(address, region)) {
    start = region.base;
    path = region.path.substr(0, kModulePathLimit);
  }
  if (path.empty() && address == start) return false;
  char offset[2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(offset, sizeof offset, "%.8" PRIXPTR, address - start);
  writer.WriteStackLine(std::string(offset) + "." + path);
  return true;
}

std::string ClassName(const std::exception& e) { return platform::TypeName(typeid(e)); }

// The entry; each of its three parts ends silently on a failure of its own,
// and the next part still runs.
void WriteExceptionReport(EntryWriter& writer, std::uintptr_t address, std::uintptr_t frame,
                          const std::exception* e, std::string_view context,
                          const FrameSource& source) {
  if (frame == 0) frame = platform::CurrentFrameRecord();
  try {
    std::string header = "[" + NowTimeStamp() + "] ";
    if (e != nullptr) header += "[EXC:" + ClassName(*e) + ":" + e->what() + "] ";
    header.append(context);
    writer.WriteStackLine(header);
  } catch (...) {
  }
  try {
    if (address != 0) WriteCodeAddress(writer, address);
  } catch (...) {
  }
  try {
    platform::FrameRecord record;
    if (IsValidStackFrame(source, frame, record)) {
      writer.WriteStackLine(kStartLine);
      // The chain must climb strictly towards higher addresses; that ends it.
      while (frame % 4 == 0 && WriteCodeAddress(writer, record.returnAddress) &&
             record.caller > frame) {
        frame = record.caller;
        if (!IsValidStackFrame(source, frame, record)) break;
      }
      writer.WriteStackLine(kEndLine);
    }
  } catch (...) {
  }
  try {
    writer.Flush();
  } catch (...) {
  }
}

[[noreturn]] void ThrowFileError(const char* what, const std::string& path, std::uint32_t code) {
  throw EFileError(std::string(what) + " \"" + path + "\". " + SysErrorMessageAnsi(code));
}

void OpenAppending(platform::AppendFile& file, const std::string& path) {
  bool created = false;
  if (std::uint32_t code = file.OpenExclusive(path, created, kReportFilePatience)) {
    ThrowFileError(created ? "Cannot create file" : "Cannot open file", path, code);
  }
}

// Opens the report file at its end, first moving a full one aside. The move
// happens while the file is held, so that no other process appends to it
// meanwhile or moves the generation it has just made. A report file that
// cannot be moved keeps its content and takes this entry too; the next
// report tries the move again.
void OpenReportFile(const StkState& state, platform::AppendFile& file) {
  OpenAppending(file, state.StkFile);
  const std::int64_t size = file.Size();
  if (size < 0) throw EFileError("Cannot read the size of file \"" + state.StkFile + "\"");
  if (size < MaxStkFileSize) return;
  const std::string older = ChangeFileExt(state.StkFile, ".tx1");
  platform::RemoveFile(older);
  if (!platform::RenameFile(state.StkFile, older)) return;
  // Missing after the move, the report file is created afresh; never emptied.
  OpenAppending(file, state.StkFile);
}

void ReportToEventLog(const StkState& state, const Exception* failure, std::string_view context) {
  try {
    std::string text = "StackDump [" + state.StkModuleName + "] [" + NowTimeStamp() + "] ";
    text += failure != nullptr ? "[EXC:" + ClassName(*failure) + ":" + failure->Message() + "] "
                               : std::string("[EXC] ");
    text.append(context);
    platform::WriteDebugOutput(text);
    platform::WriteSystemLogError(state.StkModuleName, text);
  } catch (...) {
  }
}

}  // namespace

void DumpStack(std::uintptr_t Frame, std::uintptr_t Address, const std::exception* E,
               std::string_view Context) noexcept {
  StkState& state = State();
  std::lock_guard<std::mutex> lock(state.StkLock);
  try {
    platform::AppendFile file;
    OpenReportFile(state, file);
    const auto* raised = dynamic_cast<const Exception*>(E);
    const bool fromRaise = raised != nullptr && Frame != 0 && Frame == raised->ThrowFrame();
    EntryWriter writer(file);
    WriteExceptionReport(writer, Address, Frame, E, Context,
                         FrameSource(fromRaise ? raised : nullptr));
  } catch (const Exception& failure) {
    ReportToEventLog(state, &failure, Context);
  } catch (...) {
    ReportToEventLog(state, nullptr, Context);
  }
}

// The walk from the trap starts at this function's own frame record, whose
// return address lies in the trap.
void DumpStack(const std::exception& E, std::string_view Context) noexcept {
  if (const auto* raised = dynamic_cast<const Exception*>(&E)) {
    DumpStack(raised->ThrowFrame(), raised->ThrowAddress(), &E, Context);
  } else {
    DumpStack(platform::CurrentFrameRecord(), 0, &E, Context);
  }
}

void DumpStack(std::string_view Context) noexcept {
  DumpStack(platform::CurrentFrameRecord(), 0, nullptr, Context);
}

void SetStkProgramPath(const std::string& ProgramPath) {
  StkState& state = State();
  std::lock_guard<std::mutex> lock(state.StkLock);
  SetPaths(state, ProgramPath);
}

}  // namespace tarnex
