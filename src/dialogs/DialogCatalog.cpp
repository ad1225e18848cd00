// Catalog of the wizard and message commands (handlers: DialogCommands.cpp; the
// message commands' in win32/WinNotifyCommands.cpp).
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// Check-time validation of `Display Dialog`. It fails when parameter 1 is empty, and when
// parameter 4 is given but the variable name NameIn takes from it is not declared. An empty
// parameter 4 means no skip test and passes.
void CheckDisplayDialog(const TCheckLine& l) {
  if (l.P(1).empty()) l.Fail("Dialog name not specified");
  std::string p4 = l.P(4);
  if (!p4.empty() && !l.Declared(TVariableManager::NameIn(p4))) l.Fail("Variable not defined: " + p4);
}

}  // namespace

// Describes the five commands. `results` lists the parameter indexes that receive values: 2 for
// Display Dialog and 5 for MessageBox. Only Display Dialog carries a check, so the other commands
// are validated only by their parameter count.
void DescribeDialogCommands(TCommandTable& t) {
  t.Describe({
      {.name = "Display Dialog", .parameters = 6,
       .meaning = "1: dialog name (its design is loaded at start-up); 2: result variable; 3: modal; 4: condition "
                  "variable; 5: not read at run time; 6: skip value",
       .results = {2}, .check = CheckDisplayDialog},
      {.name = "Hide Dialog", .parameters = 0, .meaning = "no parameters: hides the dialog shown without waiting"},
      {.name = "MessageBox", .parameters = 5,
       .meaning = "1: title; 2: text; 3: icon code (0 information, 1 question, 2 warning, 3 error); 4: buttons "
                  "code (0 Abort/Retry/Ignore, 1 OK, 2 OK/Cancel, 3 Retry/Cancel, 4 Yes/No, 5 Yes/No/Cancel); "
                  "5: result variable (OK, CANCEL, ABORT, RETRY, IGNORE, YES, NO; ERROR when no box was shown)",
       .results = {5}},
      {.name = "MessageBalloon", .parameters = 4,
       .meaning = "1: title; 2: text; 3: icon code (0 information, 1 warning, 2 error); 4: time-out in seconds "
                  "(10 to 30)"},
      {.name = "System Tray", .parameters = 4,
       .meaning = "1: minimize to tray; 2: show icon; 3: restore; 4: remove icon and restore (each only when "
                  "exactly TRUE)"},
  });
}

}  // namespace tarn
