// Registration functions of the command subsystems. Each lives in the source file
// of its commands; RegisterPortableCommands (core) and the engine's platform
// registrar (Win32 layer) call them.
#pragma once

namespace tarn {

class TCommandTable;

// Portable core.
void RegisterVariableCommands(TCommandTable& t);      // Evaluate Expression, Set 64 Bit Mode
void RegisterPackageBoundCommands(TCommandTable& t);  // the sixteen package-bound kinds
void RegisterDataCommands(TCommandTable& t);          // data and text-file commands (commands/DataCommands.cpp)
void RegisterComponentCommands(TCommandTable& t);     // component commands (installer/ComponentCommands.cpp)

// Win32 layer.
void RegisterTerminationCommands(TCommandTable& t);   // Terminate Install, Reboot Computer, ...
void RegisterRegistryCommands(TCommandTable& t);      // Read/Check/Delete Registry, Get INI File Settings
void RegisterWindowsCommands(TCommandTable& t);       // calls the Win32 registrations above

}  // namespace tarn
