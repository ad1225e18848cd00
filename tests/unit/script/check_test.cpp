/*
 * Tests CheckScript on single scripts: the result is -1 with "Script compiled successfully" when
 * the check passes, kUnbalancedBlocks when Ends do not balance, and otherwise the zero-based index
 * of the first failing line together with its message. Variables must be set above their first use
 * unless they are persisted; labels match regardless of letter case, and a disabled line still
 * defines one. Wizard loops accept only dialogs, comments and disabled lines, and several commands
 * check their own parameters. The marks record, one per line, whether the run must reach it.
 */
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "script/mscriptexec.h"
#include "variables/VariableManager.h"

using namespace tarn;

// Index examples: "Label: A\nLabel: a ; disabled" fails at 1 because the disabled second line
// redefines A, while "GoTo Label: Nowhere" fails at 0. A disabled End takes no part in the block
// count.
TEST(ScriptCheck, Table) {
  struct Case {
    const char* script;
    int64_t result;
    const char* message;
  } cases[] = {
      {"", -1, "Script compiled successfully"},
      {"If: TITLE, 0, x, FALSE\nEnd\nEnd\n", kUnbalancedBlocks, "Too many END statements"},
      {"If: TITLE, 0, x, FALSE\nEnd\nEnd ; disabled\n", -1, "Script compiled successfully"},
      {"If: TITLE, 0, x, FALSE\nWizard Loop:\nEnd\n", kUnbalancedBlocks, "Insufficient END statements"},
      {"If: TITLE, 0, x, FALSE\nLabel: A\nEnd\n", 1, "LABEL statements cannot be nested inside loops/conditionals"},
      {"Label: A\nLabel: a ; disabled\n", 1, "LABEL re-defined: a"},
      {"GoTo Label: Nowhere\n", 0, "LABEL undefined: Nowhere"},
      {"GoTo Label: later\nLabel: LATER\n", -1, "Script compiled successfully"},
      {"Comment: x\nIf: X, 0, 1, FALSE\nEnd\nSet Variable: X, , 1\n", 1, "Variable not defined: X"},
      {"Set Variable: X, , 1\nIf: $x$, 0, 1, FALSE\nEnd\n", -1, "Script compiled successfully"},
      {"If: , 0, 1, FALSE\nEnd\n", 0, "Variable required"},
      {"If: TITLE, 0, $NOPE$, FALSE\nEnd\n", 0, "Variable not defined: $NOPE$"},
      {"If: NOPE, 0, $NOPE2$, FALSE\nEnd\n", 0, "Variable not defined: $NOPE2$"},
      {"If: TITLE, 0, plain, FALSE\nEnd\n", -1, "Script compiled successfully"},
      {"If: VOXL_DISABLE_ROLLBACK, 0, x, FALSE\nEnd\n", 0, "Variable not defined: VOXL_DISABLE_ROLLBACK"},
      {"If: VOXL_DISABLEROLLBACK, 0, x, FALSE\nEnd\n", -1, "Script compiled successfully"},
      // Persisted variables count as declared from the top.
      {"If: KEEP, 0, x, FALSE\nEnd\nSet Variable: KEEP$VOXL$VOXL$TRUE, , 1\n", -1, "Script compiled successfully"},
      {"If: KEEP, 0, x, FALSE\nEnd\nSet Variable: KEEP$VOXL$VOXL$FALSE, , 1\n", 0, "Variable not defined: KEEP"},
      {"Convert Case: LATER, TRUE\nSet Variable: LATER, , x\n", 0, "Variable not defined: LATER"},
      {"Wizard Loop:\n  Display Dialog: Welcome, , , \n  Comment: fine\n  Set Variable: A ; disabled\nEnd\n", -1,
       "Script compiled successfully"},
      {"Wizard Loop:\n  Set Variable: A, , 1\nEnd\n", 1,
       "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP"},
      {"Web Media Block: what?, http://x\n", 0, "Web Media Block name must be a legal file name"},
      {"Web Media Block: C:\\x\\ok, \n", 0, "Web Media Block must have at least one download URL"},
      {"Web Media Block: bad?, \n", 0, "Web Media Block must have at least one download URL"},
      {"Web Media Block: , \n", -1, "Script compiled successfully"},
      {"Delete Files: x, y, FALSE, no\n", 0, "At least one delete mode must be selected"},
      {"Delete Files: x, y, FALSE, true\n", -1, "Script compiled successfully"},
      {"Install Files: a, b, \n", 0,
       "A target folder must be specified for files that are being installed.\rThe value $TARGETDIR$ represents "
       "the destination folder chosen by the user."},
      {"Is MSI Setup Installed: x\n", 0, "Variable required"},
      {"Display Dialog: \n", 0, "Dialog name not specified"},
      {"Display Dialog: Welcome, RESULT, x, $RESULT$\n", 0, "Variable not defined: $RESULT$"},
      {"Display Dialog: Welcome, RESULT, , \nIf: RESULT, 0, x, FALSE\nEnd\n", -1, "Script compiled successfully"},
      {"Evaluate Expression: \"\"\"a\"\" = \"\"b\"\")\", R\n", 0,
       "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax."},
      {"Evaluate Expression: \"$A$ = \"\"x\"\"\", R\nIf: R, 0, TRUE, FALSE\nEnd\n", -1, "Script compiled successfully"},
  };
  // Scripts give every parameter of a command: a fetch past a command's own
  // parameters reads into the next line's group, as the stub layout defines.
  for (const auto& c : cases) {
    TVariableManager store(false);
    std::vector<std::string> marks;
    // The marks are collected but not compared here; the other test checks them.
    TCheckResult r = CheckScript(StubFromScript(c.script), store, &marks);
    EXPECT_EQ(r.Result, c.result) << c.script;
    EXPECT_EQ(r.Message, c.message) << c.script;
  }
}

// Package-bound lines are marked FALSE, and every other line, a disabled package-bound line among
// them, SKIP.
TEST(ScriptCheck, ReachMarksForPackageBoundLines) {
  TVariableManager store(false);
  std::vector<std::string> marks;
  auto stub = StubFromScript(
      "Install Files: a, b, $TARGETDIR$\nComment: x\nWrite Registry: a ; disabled\nWrite Registry: b\n");
  ASSERT_TRUE(CheckScript(stub, store, &marks).Ok());
  EXPECT_EQ(marks, (std::vector<std::string>{"FALSE", "SKIP", "SKIP", "FALSE"}));
}
