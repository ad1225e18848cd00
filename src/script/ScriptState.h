// Run state of the script engine that commands share: the line reach marks, the
// installer property queue and property pair list, the localization lists, the
// run-time label table and the end-of-run requests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

// Wizard navigation: from a `Wizard Loop` line until navigation leaves the loop.
struct TWizardNavigation {
  bool mode = false;            // inside a wizard loop
  int direction = +1;           // +1 Next, -1 Back, 0 cancelled
  bool loopEndReached = false;  // the End executed next closes the loop, not an If block
  std::string pendingRelease;   // dialog key to release before the next one is prepared
  uintptr_t nonModalWindow = 0; // window of the dialog shown without waiting (WINDOWHANDLE)
};

struct TScriptState {
  std::vector<std::string> ReachMarks;          // per line: "FALSE", "SKIP" or "TRUE"
  std::vector<std::string> PropertyQueueNames;  // installer property queue (two parallel lists)
  std::vector<std::string> PropertyQueueValues;
  std::vector<std::string> PropertyPairs;       // alternating names and values
  std::vector<std::string> ShortcutList;        // triples for the Shortcut table
  std::vector<std::string> FileTypeList;        // triples for the ProgId table
  std::vector<std::pair<std::string, size_t>> Labels;  // upper-cased name, line index
  bool HeaderTolerance = false;                 // missing command headers yield "" (run start only)
  bool RestartRequested = false;                // made as the engine's last act (or traced with /norestart)
  std::string InstalledPackagePath;             // package the last installation used (Apply Changes)
  TWizardNavigation Wizard;                     // cleared by GoTo Label
  // The last Apply Changes or Apply Patch of the run (the exit code of a silent
  // deployment follows it): outcome -1 error, 0 cancel, 1 complete, 2 reboot.
  bool InstallRan = false;
  int InstallOutcome = 1;
  unsigned InstallerCode = 0;

  void Reset() { *this = TScriptState(); }
};

TScriptState& ScriptState();

// Installer properties of package-bound lines (values keep line breaks as "$NEWLINE$").
void SetInstallerProperty(const std::string& name, const std::string& value);
void AddPropertyPair(const std::string& name, const std::string& value);
// Both of the above: "marking" a property.
void MarkProperty(const std::string& name, const std::string& value);

}  // namespace tarn

namespace tarn {
// Exit-script clean-up steps (close the open text file, free dialogs, hide the tray
// icon, ...), registered by the subsystems that own such state; run in order.
void AddExitCleanup(void (*step)());
void RunExitCleanup();
}  // namespace tarn
