// Registration functions of the command subsystems. Each lives in the source file
// of its commands; the composition root (launcher/Composition.cpp) calls them.
#pragma once

namespace tarn {

class TCommandTable;

// The command catalog: each subsystem describes its commands (meaning of the
// parameters, how many a line needs, result variables, the script check's rule,
// package-bound or not) in one portable file, whether their handlers are portable,
// Win32 or still to come. Each Register function below describes its subsystem too.
void DescribeScriptCommands(TCommandTable& t);     // script/ScriptCatalog.cpp
void DescribeSystemCommands(TCommandTable& t);     // commands/CommandsCatalog.cpp
void DescribeInstallerCommands(TCommandTable& t);  // installer/InstallerCatalog.cpp
void DescribeDialogCommands(TCommandTable& t);     // dialogs/DialogCatalog.cpp
void DescribeMediaCommands(TCommandTable& t);      // media/MediaCatalog.cpp
void DescribeAllCommands(TCommandTable& t);        // all of them (launcher/Composition.cpp)

// Portable core.
void RegisterVariableCommands(TCommandTable& t);      // Evaluate Expression, Set 64 Bit Mode
void RegisterPackageBoundCommands(TCommandTable& t);  // the sixteen package-bound kinds
void RegisterDataCommands(TCommandTable& t);          // data and text-file commands (commands/DataCommands.cpp)
void RegisterComponentCommands(TCommandTable& t);     // component commands (installer/ComponentCommands.cpp)
void RegisterDialogCommands(TCommandTable& t);        // Display Dialog, Hide Dialog (dialogs/DialogCommands.cpp)

// Win32 layer.
void RegisterTerminationCommands(TCommandTable& t);   // Terminate Install, Reboot Computer, ...
void RegisterRegistryCommands(TCommandTable& t);
void RegisterInstallerCommands(TCommandTable& t);     // Apply Changes, Apply Patch, ... (installer/win32)
void RegisterNotifyCommands(TCommandTable& t);        // MessageBox, MessageBalloon, System Tray (dialogs/win32)      // Read/Check/Delete Registry, Get INI File Settings
void RegisterWindowsCommands(TCommandTable& t);       // all of the above (launcher/win32/ScriptStartup.cpp)

}  // namespace tarn
