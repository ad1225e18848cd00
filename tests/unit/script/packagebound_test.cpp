/*
 * Runs small scripts through the script check and the run loop, then compares the property pairs,
 * reach marks and shortcut list that the run leaves in the shared script state. Pairs builds a
 * fresh stub and store and resets the shared state. It runs CheckScript to record reach marks,
 * then seeds the variables again, resets reached properties, builds the label table and runs the
 * loop. A reported error replaces the result with "ERROR" and the message. Tests read
 * ScriptState() after calling Pairs, so they depend on it keeping the last run's state.
 */
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "script/CommandTable.h"
#include "script/PackageBound.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"
#include "variables/VariableManager.h"

using namespace tarn;

namespace {
// Variables are seeded again between CheckScript and the run, and MULTI with its CRLF is added
// only for the run; setTitle gives the value a $TITLE$ reference expands to.
std::vector<std::string> Pairs(const std::string& script, const std::string& setTitle = "Title") {
  TStubData stub = StubFromScript(script);
  TVariableManager store(false);
  store.SetValue("TITLE", setTitle);
  // The stored value holds doubled backslashes, so the first test can show that the exported path
  // is normalized to single ones.
  store.SetValue("TARGETDIR", "C:\\\\Program Files\\\\App\\\\");
  ScriptState().Reset();
  CheckScript(stub, store, &ScriptState().ReachMarks);
  store.SetValue("TITLE", setTitle);
  store.SetValue("TARGETDIR", "C:\\\\Program Files\\\\App\\\\");
  store.SetValue("MULTI", "a\r\nb");
  ResetReachedProperties(stub);
  BuildLabelTable(stub);
  TLoopHooks hooks;
  std::string error;
  hooks.showError = [&error](const std::string& m) { error = m; };
  RunScriptLoop(stub, store, hooks);
  // An error wins over any pairs: the result becomes exactly two items, and
  // ShortcutListAndMissingHeader relies on that.
  if (!error.empty()) return {"ERROR", error};
  return ScriptState().PropertyPairs;
}
using V = std::vector<std::string>;
}  // namespace

TEST(PackageBound, MarksAndExports) {
  // Reaching an Install Files line exports the expanded, normalized target folder.
  EXPECT_EQ(Pairs("Install Files: a, b, $TARGETDIR$ ; header=2D3A897B\n"),
            (V{"A2D3A897B", "FALSE", "A2D3A897B", "TRUE", "P2D3A897B_1", "C:\\Program Files\\App\\"}));
  // CheckScript recorded one mark for the single line, and the line was reached.
  EXPECT_EQ(ScriptState().ReachMarks, V{"TRUE"});
  // A line never reached stays FALSE.
  EXPECT_EQ(Pairs("GoTo Label: L\nInstall Files: a, b, c ; header=00000001\nLabel: L\n"),
            (V{"A00000001", "FALSE"}));
  // The GoTo and Label lines get SKIP; only the Install Files line that the jump passes over is
  // FALSE.
  EXPECT_EQ(ScriptState().ReachMarks, (V{"SKIP", "FALSE", "SKIP"}));
  // Write Registry exports only values that hold a reference.
  EXPECT_EQ(Pairs("Write Registry: HKLM, Software\\X, name, 1, literal ; header=0000000A\n"),
            (V{"A0000000A", "FALSE", "A0000000A", "TRUE"}));
  // With $TITLE$ in ordinal 3, the pair P0000000A_3 carries the expanded "My App"; the literal
  // value above exports no P pair.
  EXPECT_EQ(Pairs("Write Registry: HKLM, Software\\X, name, 1, $TITLE$ ; header=0000000A\n", "My App"),
            (V{"A0000000A", "FALSE", "A0000000A", "TRUE", "P0000000A_3", "My App"}));
  // Line breaks travel as $NEWLINE$.
  EXPECT_EQ(Pairs("Create Folder: $MULTI$ ; header=0000000B\n"),
            (V{"A0000000B", "FALSE", "A0000000B", "TRUE", "P0000000B_1", "a$NEWLINE$b"}));
  // Install Service: "~" becomes "$NULL$" in ordinal 5.
  V svc = Pairs("Install Service: 1, 2, 3, 4, 5, 6, 7, 8, 9, a~b, 11, 12, 13, 14, 15 ; header=0000000C\n");
  // Four leading items are the two A pairs, then 18 items form nine name/value pairs, so entry
  // 4+2k names the (k+1)th pair and 4+2k+1 holds its value.
  ASSERT_EQ(svc.size(), 4u + 18u);
  EXPECT_EQ(svc[4 + 8], "P0000000C_5");
  EXPECT_EQ(svc[4 + 9], "a$NULL$b");
  // Ordinal 9 carries the script's sixth argument, so ordinals do not follow argument positions.
  EXPECT_EQ(svc[4 + 16], "P0000000C_9");
  EXPECT_EQ(svc[4 + 17], "6");
}

TEST(PackageBound, ShortcutListAndMissingHeader) {
  Pairs("Create Shortcut: target, Application Help, folder, the description, args, icon ; header=0000000D\n");
  // The list holds the property name, the short and full names joined by "|", and the description.
  EXPECT_EQ(ScriptState().ShortcutList, (V{"P0000000D_1", "Applic~1|Application Help", "the description"}));
  V r = Pairs("Comment: x\nInstall Files: a, b, c\n");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1], "Runtime error in setup script:\r\rLine 2: Unable to obtain command headers. Please rebuild your "
                  "project.");
}
