// Catalog of the script engine's own commands: blocks and jumps (carried out by the
// execution loop), termination, the commands over the variable store, and the
// sixteen package-bound kinds. Each entry says what the command's parameters mean,
// how many a line must have, which name result variables, and the script check's
// rule for it. Handlers are attached elsewhere (PackageBound.cpp,
// VariableCommands.cpp, Termination.cpp).
#include "common/Strings.h"
#include "script/StubData.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/VariableManager.h"
#include "variables/mEval.h"

namespace tarn {

namespace {

// "If" and "Else If": a variable to compare, and a value that may name another.
void CheckCondition(const TCheckLine& l) {
  std::string p1 = l.P(1), p3 = l.P(3);
  if (p1.empty()) l.Fail("Variable required");
  std::string ref3 = TVariableManager::ReferenceName(p3);
  if (!ref3.empty() && !l.Declared(ref3)) l.Fail("Variable not defined: " + p3);
  if (!l.Declared(TVariableManager::NameIn(p1))) l.Fail("Variable not defined: " + p1);
}

void CheckGoTo(const TCheckLine& l) {
  const TStubData& stub = l.Stub();
  for (size_t k = 0; k < stub.LineCount(); ++k)
    if (stub.CommandList[k] == "Label" && SameText(stub.LineParameter(k, 1), l.P(1))) return;
  l.Fail("LABEL undefined: " + l.P(1));
}

void CheckExpression(const TCheckLine& l) {
  if (!IsValidExpression(l.P(1)))
    l.Fail("Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax.");
}

void CheckDeleteFiles(const TCheckLine& l) {
  if (!IsTrue(l.P(3)) && !IsTrue(l.P(4))) l.Fail("At least one delete mode must be selected");
}

void CheckInstallFiles(const TCheckLine& l) {
  if (l.P(3).empty())
    l.Fail("A target folder must be specified for files that are being installed.\r"
           "The value $TARGETDIR$ represents the destination folder chosen by the user.");
}

}  // namespace

void DescribeScriptCommands(TCommandTable& t) {
  // Blocks and jumps: the execution loop carries them out itself.
  t.Describe({
      {.name = "If", .parameters = 4,
       .meaning = "1: variable, bare or $NAME$ (localized); 2: comparison code 0 equal, 1 equal ignoring case, "
                  "2 greater, 3 contains, 4 equal (numbers), 5 exists; 3: value (localized); 4: negate",
       .check = CheckCondition, .loop = true},
      {.name = "Else If", .parameters = 4, .meaning = "as If", .check = CheckCondition, .loop = true},
      {.name = "Else", .parameters = 0, .meaning = "no parameters", .loop = true},
      {.name = "End", .parameters = 0, .meaning = "no parameters: ends If and Wizard Loop blocks", .loop = true},
      {.name = "Label", .parameters = 1, .meaning = "1: label name (unique, ignoring case)", .loop = true},
      {.name = "GoTo Label", .parameters = 1, .meaning = "1: label name", .check = CheckGoTo, .loop = true},
      {.name = "Comment", .parameters = -1, .meaning = "1: text; never executed", .loop = true},
      {.name = "Ignore", .parameters = -1, .meaning = "never executed", .loop = true},
      {.name = "Code Folding Region", .parameters = -1, .meaning = "an editor's marker; does nothing", .loop = true},
      {.name = "Wizard Loop", .parameters = 0,
       .meaning = "no parameters: the Display Dialog lines up to its End form one wizard", .loop = true},
  });
  // Termination (handlers in the Win32 layer).
  t.Describe({
      {.name = "Terminate Install", .parameters = 0, .meaning = "no parameters: ends the script"},
      {.name = "Terminate with Exit Code", .parameters = 1,
       .meaning = "1: exit code (expanded; text that is not an integer gives 0); ends the script"},
      {.name = "Reboot Computer", .parameters = 0,
       .meaning = "no parameters: requests a system restart and ends the script"},
      {.name = "Reboot and Resume", .parameters = 0,
       .meaning = "no parameters: writes the Run entry that resumes the setup, requests a restart, ends the script"},
  });
  // The variable store itself.
  t.Describe({
      {.name = "Evaluate Expression", .parameters = 2,
       .meaning = "1: expression (references substituted in quotes); 2: result variable (TRUE, FALSE or ERROR)",
       .results = {2}, .check = CheckExpression},
      {.name = "Set 64 Bit Mode", .parameters = 3,
       .meaning = "1: \"TRUE\" selects Win32; 2: \"TRUE\" selects ia64; 3: \"TRUE\" selects x64 (the last TRUE wins)"},
  });
  // Package-bound: carried out by the installer package; a line marks itself reached
  // and exports its run-time values (PackageBound.cpp).
  auto bound = [](const char* name, int parameters, const char* meaning, TCheckRule check = nullptr) {
    return TCommandDescriptor{.name = name, .parameters = parameters, .meaning = meaning, .check = check,
                              .packageBound = true};
  };
  t.Describe({
      bound("Write Registry", 5,
            "exports 1: parameter 3, 2: parameter 4, 3: parameter 5, each only when it holds \"$\""),
      bound("Create File Type", 5, "exports parameters 1 (localized), 2, 3 (localized), 4, 5"),
      bound("Advertised File Type", 3,
            "exports nothing; records (raw 1, 1 localized, 3 localized) for the ProgId table"),
      bound("Create Folder", 1, "exports 1: parameter 1"),
      bound("Create Shortcut", 6,
            "exports 1: parameter 3, 2: parameter 1, 3: parameter 5, 4: parameter 6; records the shortcut name (2) "
            "and description (4) for translation"),
      bound("Advertised Shortcut", 6, "as Create Shortcut"),
      bound("Copy/Move Local Files", 3, "exports 1: parameter 1, 2: parameter 3"),
      bound("Delete Files", 4, "exports 1: parameter 1; 3, 4: the delete modes (one must be TRUE)",
            CheckDeleteFiles),
      bound("Edit INI File", 6, "exports parameters 1, 4, 5, 6"),
      bound("Set Environment", 2, "exports 1: parameter 2"),
      bound("Install Files", 3, "exports 1: parameter 3 (target folder, required); fetches web media",
            CheckInstallFiles),
      bound("Install Assembly", 3, "exports 1: parameter 3; fetches web media"),
      bound("Control Service", 2, "exports 1: parameter 1 (localized), 2: parameter 2"),
      bound("Create ODBC DSN", 0, "exports nothing"),
      bound("Install ODBC Driver", 4, "exports 1: parameter 4; fetches web media"),
      bound("Install Service", 15,
            "exports parameters 2, 4, 5, 9, 10 (\"~\" as \"$NULL$\"), 13, 14, 15, 6; fetches web media"),
  });
}

}  // namespace tarn
