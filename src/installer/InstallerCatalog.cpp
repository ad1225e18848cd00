// Catalog of the Windows Installer commands: the component commands (handlers in
// ComponentCommands.cpp) and the package commands (handlers in win32/InstallCommands.cpp).
#include "installer/ComponentTable.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"

namespace tarn {

namespace {

// Check hook of "Is MSI Setup Installed": the line fails with "Variable required" when parameter 2
// is empty. Parameter 2 is the one listed in .results, so the answer would otherwise have nowhere
// to go. The product code in parameter 1 is not checked.
void CheckInstalledVariable(const TCheckLine& l) {
  if (l.P(2).empty()) l.Fail("Variable required");
}

}  // namespace

// Registers the installer commands in two Describe batches: first the component commands under
// their shared constant names, then the package commands under literal names. Each entry gives the
// parameter count, the text per parameter, the positions written back as results and, for one
// command, a check run on its line.
void DescribeInstallerCommands(TCommandTable& t) {
  // Entries with .results write their answer into the named parameter; all the other parameters
  // are only read.
  t.Describe({
      {.name = kDefineComponentCommand, .parameters = 3,
       .meaning = "1: component name (localized); 2: selected (TRUE/FALSE); 3: description (localized)"},
      {.name = kDeleteComponentCommand, .parameters = 1, .meaning = "1: component name (localized)"},
      {.name = kGetComponentStateCommand, .parameters = 2,
       .meaning = "1: component name (localized); 2: result variable: TRUE when selected and not deleted",
       .results = {2}},
      {.name = kSetComponentStateCommand, .parameters = 2,
       .meaning = "1: component name (localized); 2: selected (TRUE/FALSE)"},
      {.name = kGetComponentSpaceCommand, .parameters = 2,
       .meaning = "1: component name (localized; empty: the selected total minus the installed total); "
                  "2: result variable (bytes, decimal)",
       .results = {2}},
      {.name = kSetComponentSpaceCommand, .parameters = 2,
       .meaning = "1: component name (localized); 2: size in bytes (a whole number, otherwise nothing happens)"},
      {.name = kSetComponentChoiceCommand, .parameters = 2,
       .meaning = "1: component name (localized); 2: the user may change the selection (TRUE/FALSE)"},
      {.name = kSetComponentVisibilityCommand, .parameters = 2,
       .meaning = "1: component name (localized); 2: shown in the feature tree (TRUE/FALSE)"},
      {.name = kSaveFeatureSelectionsCommand, .parameters = 1,
       .meaning = "1: file: the component state file with an empty cache line"},
      {.name = kLoadFeatureSelectionsCommand, .parameters = 1,
       .meaning = "1: file: selection, deleted, hidden and fixed lists, TARGETDIR, ALLUSERS, STARTMENU and the "
                  "persisted variables from a saved component state file (a missing file changes nothing)"},
  });
  // Of these entries only "Is MSI Setup Installed" carries a check, and only "Transform Instance"
  // takes no parameters.
  t.Describe({
      {.name = "Apply Changes", .parameters = 4,
       .meaning = "1: progress dialog (design name, empty: none); 2: result variable: COMPLETE, REBOOT, CANCEL or "
                  "ERROR; 3: install (TRUE/FALSE); 4: when 3 is FALSE: TRUE removes, FALSE advertises",
       .results = {2}},
      {.name = "Apply Patch", .parameters = 1,
       .meaning = "1: result variable: COMPLETE, REBOOT, CANCEL or ERROR (the .msp package beside the setup)",
       .results = {1}},
      {.name = "Transform Instance", .parameters = 0,
       .meaning = "when NEWINSTANCE is TRUE: the run installs a new instance (fresh product and package codes)"},
      {.name = "Is MSI Setup Installed", .parameters = 2,
       .meaning = "1: product code; 2: result variable: TRUE when the product is installed", .results = {2},
       .check = CheckInstalledVariable},
  });
}

}  // namespace tarn
