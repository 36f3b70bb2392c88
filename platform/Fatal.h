#pragma once
// Last stop for conditions the process cannot survive (a lock word overwritten in
// memory, a broken internal invariant). The debug log installs its own handler;
// without one the message goes to stderr and the process aborts.

namespace platform {

using FatalHandler = void (*)(const char* message);

// Installs handler (null restores the default); returns the previous one.
FatalHandler setFatalHandler(FatalHandler handler);

// Calls the installed handler, then aborts whatever the handler did.
[[noreturn]] void fatalError(const char* message);

} // namespace platform
