#pragma once
// Debugger presence, break-ins and deliberate fatal stops.

namespace platform {

// True when a tracer (a debugger) is attached to this process.
bool debuggerAttached();

// Stops in the attached debugger; without one it does nothing, so that a break
// left in engine code never kills an ordinary run.
void breakIntoDebugger();

// Kind of fatal stop a crash report shows.
enum class FaultKind { InvalidAccess, DivideByZero };

// Ends the process at once with the signal of that fault: no unwinding, no exit
// handlers, no installed fault handler.
[[noreturn]] void terminateWithFault(FaultKind kind);

} // namespace platform
