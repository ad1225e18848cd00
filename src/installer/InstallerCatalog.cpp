// Catalog of the Windows Installer commands: the component commands (handlers in
// ComponentCommands.cpp) and the package commands still to come.
#include "installer/ComponentTable.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"

namespace tarn {

namespace {

void CheckInstalledVariable(const TCheckLine& l) {
  if (l.P(2).empty()) l.Fail("Variable required");
}

}  // namespace

void DescribeInstallerCommands(TCommandTable& t) {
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
  t.Describe({
      PlannedCommand("Apply Changes", 4, {2}),
      PlannedCommand("Apply Patch", 1, {1}),
      PlannedCommand("Transform Instance", 0),
      PlannedCommand("Is MSI Setup Installed", 2, {2}, CheckInstalledVariable),
  });
}

}  // namespace tarn
