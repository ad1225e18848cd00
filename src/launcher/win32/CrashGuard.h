// The last line of defence: whatever goes wrong inside the engine or a library it
// loads (an access violation, a C++ exception nobody catches), the process ends
// with an exit code instead of a system error box that would hang a silent
// deployment. Win32 layer.
#pragma once

namespace tarn {

// Installs the guard: no system fault box, an unhandled-exception filter and a
// terminate handler. Call once, first thing in the program.
void InstallCrashGuard();

// Where the run is: a crash during start-up ends with 11, during the script with 1603.
enum class TRunPhase { StartUp, Script };
void SetRunPhase(TRunPhase phase);

// Ends the process as a crash does: the trace entry "  <UnhandledException .../>",
// the support folder removed where it still can be, exit code by phase.
[[noreturn]] void EndAfterCrash(unsigned long code, const void* address);

}  // namespace tarn
