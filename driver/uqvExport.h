// The driver core's front door: the table of live driver instances, one per
// instance number, and the entry functions through which the HTTP front end
// hands over every request. TerminalXMLCall creates the instance of a number
// from its first request and runs every later request through it;
// TerminalXMLAbort passes an abort to it; AnyInstance says whether any
// instance is left. No failure leaves the entry functions: each is written
// as an exception report, and a failed call is answered with the fault
// answer of soft error 666.
//
// Thread safety: every function may be called from any number of threads at
// once. The table's lock is held only while the table is searched or
// changed (a removal destroys the instance under it), never while an
// instance is created or runs a call or an abort. A found instance is shared
// by its finder until it is done with it, so a removal never leaves a call
// or an abort holding a destroyed object. The lookup and the creation of a
// missing instance are one step (a second lookup under a creation lock,
// which only first requests take), so two first requests of one number make
// one instance. Instances still in
// the table when the process ends are not destroyed.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarnex {

class TUQVdevice;

// The answer to the request (its text taken up to its first zero byte) for
// the instance number; the caller's own copy. The first request of a number
// creates its instance, whatever the request is; AUTHDONE ends it, and the
// next request of the number creates a fresh one. A request that waited for
// an instance that AUTHDONE ended meanwhile goes to the number's next
// instance. A failure gives the fault answer (and an exception report with
// the context text "TerminalXMLCall"); when even that cannot be made, the
// empty text.
//
// ClientWaiting (empty: always true) says whether the caller still waits
// for the answer; it is called on this thread. A request that had to wait
// for its instance behind another call, and whose caller has gone by the
// time its turn comes, is not run: the instance logs it as dropped (see
// TUQVdevice::Call) and the answer is the empty text. A request that
// creates its instance, or that found its instance free without having
// waited for an earlier one of its number, always runs.
[[nodiscard]] std::string TerminalXMLCall(std::int32_t InstanceNumber, std::string_view Request,
                                          const std::function<bool()>& ClientWaiting = {}) noexcept;

// Passes the abort (its text taken up to its first zero byte) to the
// number's instance; nothing happens when there is none. A failure is
// written as an exception report with the context text "TerminalXMLAbort"
// and dropped.
void TerminalXMLAbort(std::int32_t InstanceNumber, std::string_view Request) noexcept;

// True when the table holds at least one instance.
[[nodiscard]] bool AnyInstance();

// The fault answer of TerminalXMLCall: with an exception, its message
// (converted from the system's ANSI code page) in the error text; without
// one (null), the bare text.
[[nodiscard]] std::string MakeFaultAnswer(const std::exception* E);

// The table's operations, for the entry functions (and tests).
// The first registered instance with the number, or null.
[[nodiscard]] std::shared_ptr<TUQVdevice> FindInstance(std::int32_t InstanceNumber);
// Registers the instance in the lowest empty slot, or in a new last one.
void AddInstance(std::shared_ptr<TUQVdevice> Instance);
// Empties the slot that holds this very instance, then destroys it, both
// under the table's lock; nothing when it is not registered.
void RemoveInstance(const TUQVdevice& Instance);

// Points the logs of the instances created from now on at the log names of
// another program file path (see TLog). They start with the running
// program's path. For tests and for hosts that keep their logs elsewhere.
void SetInstanceLogProgramPath(const std::string& ProgramPath);

}  // namespace tarnex
