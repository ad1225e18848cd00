// Catalog of the wizard and message commands (handlers: DialogCommands.cpp; the
// message commands are still to come).
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

void CheckDisplayDialog(const TCheckLine& l) {
  if (l.P(1).empty()) l.Fail("Dialog name not specified");
  std::string p4 = l.P(4);
  if (!p4.empty() && !l.Declared(TVariableManager::NameIn(p4))) l.Fail("Variable not defined: " + p4);
}

}  // namespace

void DescribeDialogCommands(TCommandTable& t) {
  t.Describe({
      {.name = "Display Dialog", .parameters = 6,
       .meaning = "1: dialog name (its design is loaded at start-up); 2: result variable; 3: modal; 4: condition "
                  "variable; 5: not read at run time; 6: skip value",
       .results = {2}, .check = CheckDisplayDialog},
      {.name = "Hide Dialog", .parameters = 0, .meaning = "no parameters: hides the dialog shown without waiting"},
      {.name = "MessageBox", .parameters = 5, .meaning = "still to come", .results = {5}, .planned = true},
      {.name = "MessageBalloon", .parameters = 4, .meaning = "still to come", .planned = true},
      {.name = "System Tray", .parameters = 4, .meaning = "still to come", .planned = true},
  });
}

}  // namespace tarn
