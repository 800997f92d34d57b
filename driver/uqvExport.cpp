#include "driver/uqvExport.h"

#include <mutex>
#include <vector>

#include "driver/uqvDevice.h"
#include "support/uCommon.h"
#include "support/uStack32.h"
#include "xml/uXmlWriter.h"

namespace tarnex {

namespace {

// The module's state. Made on first use and never destroyed, so that the
// instances still registered when the process ends are left alone.
struct TInstanceTable {
  std::mutex InstancesLock;
  std::vector<std::shared_ptr<TUQVdevice>> Instances;  // an empty slot is null
  // Held over the lookup and the creation of a missing instance.
  std::mutex CreationLock;
  std::mutex ProgramPathLock;
  std::string LogProgramPath = GetModulePath();
};

TInstanceTable& Table() {
  static TInstanceTable* const table = new TInstanceTable;
  return *table;
}

std::string LogProgramPath() {
  TInstanceTable& table = Table();
  std::lock_guard lock(table.ProgramPathLock);
  return table.LogProgramPath;
}

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// The number's instance; null when there was none and the request has
// created it, with its initialisation answer in `InitAnswer`.
std::shared_ptr<TUQVdevice> FindOrCreate(std::int32_t InstanceNumber, std::string_view Request,
                                         std::string& InitAnswer) {
  if (std::shared_ptr<TUQVdevice> found = FindInstance(InstanceNumber)) return found;
  std::lock_guard creating(Table().CreationLock);
  if (std::shared_ptr<TUQVdevice> found = FindInstance(InstanceNumber)) return found;
  std::shared_ptr<TUQVdevice> instance =
      TUQVdevice::Create(InstanceNumber, Request, LogProgramPath());
  // Taken before the instance is shared: a call may write it from then on.
  InitAnswer = instance->OutXML();
  AddInstance(std::move(instance));
  return nullptr;
}

}  // namespace

std::string MakeFaultAnswer(const std::exception* E) {
  if (!E)
    return R"(<AUTHTRANSACTIONRESULT softErrorCode="666" errorText="TerminalXMLCall Exception"/>)";
  return R"(<AUTHTRANSACTIONRESULT softErrorCode="666" errorText="TerminalXMLCall Exception: )" +
         EscapeXmlAttr(FailureMessageUtf8(*E)) + "\"/>";
}

std::string TerminalXMLCall(std::int32_t InstanceNumber, std::string_view Request,
                            const std::function<bool()>& ClientWaiting) noexcept {
  try {
    const std::string_view text = UpToZero(Request);
    bool waited = false;
    for (;;) {
      std::string answer;
      const std::shared_ptr<TUQVdevice> instance = FindOrCreate(InstanceNumber, text, answer);
      if (!instance) return answer;
      switch (instance->Call(text, answer, ClientWaiting, waited)) {
        case TCallOutcome::Answered:
          return answer;
        case TCallOutcome::Done:
          RemoveInstance(*instance);
          return answer;
        case TCallOutcome::Dropped:
          return {};
        case TCallOutcome::Ended:
          // Ended by an AUTHDONE while this call waited: make sure it is out
          // of the table, then take the number's next instance.
          RemoveInstance(*instance);
          waited = true;
          break;
      }
    }
  } catch (const std::exception& e) {
    DumpStack(e, "TerminalXMLCall");
    try {
      return MakeFaultAnswer(&e);
    } catch (...) {
      return {};
    }
  } catch (...) {
    DumpStack("TerminalXMLCall");
    try {
      return MakeFaultAnswer(nullptr);
    } catch (...) {
      return {};
    }
  }
}

void TerminalXMLAbort(std::int32_t InstanceNumber, std::string_view Request) noexcept {
  try {
    if (const std::shared_ptr<TUQVdevice> instance = FindInstance(InstanceNumber)) {
      instance->Abort(UpToZero(Request));
    }
  } catch (const std::exception& e) {
    DumpStack(e, "TerminalXMLAbort");
  } catch (...) {
    DumpStack("TerminalXMLAbort");
  }
}

bool AnyInstance() {
  TInstanceTable& table = Table();
  std::lock_guard lock(table.InstancesLock);
  for (const auto& slot : table.Instances) {
    if (slot) return true;
  }
  return false;
}

std::shared_ptr<TUQVdevice> FindInstance(std::int32_t InstanceNumber) {
  TInstanceTable& table = Table();
  std::lock_guard lock(table.InstancesLock);
  for (const auto& slot : table.Instances) {
    if (slot && slot->InstanceNumber() == InstanceNumber) return slot;
  }
  return nullptr;
}

void AddInstance(std::shared_ptr<TUQVdevice> Instance) {
  TInstanceTable& table = Table();
  std::lock_guard lock(table.InstancesLock);
  for (auto& slot : table.Instances) {
    if (!slot) {
      slot = std::move(Instance);
      return;
    }
  }
  table.Instances.push_back(std::move(Instance));
}

void RemoveInstance(const TUQVdevice& Instance) {
  TInstanceTable& table = Table();
  std::lock_guard lock(table.InstancesLock);
  for (auto& slot : table.Instances) {
    if (slot.get() == &Instance) {
      const std::shared_ptr<TUQVdevice> removed = std::move(slot);
      slot = nullptr;
      removed->Destroy();
      return;
    }
  }
}

void SetInstanceLogProgramPath(const std::string& ProgramPath) {
  TInstanceTable& table = Table();
  std::lock_guard lock(table.ProgramPathLock);
  table.LogProgramPath = ProgramPath;
}

}  // namespace tarnex
