#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "script/CommandTable.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"
#include "variables/VariableManager.h"

using namespace tarn;

namespace {

std::vector<std::string> g_marks;

struct RunResult {
  std::vector<std::string> marks;
  TLoopEnd end;
  std::string error;
  std::vector<std::string> traces;
};

RunResult RunScript(const std::string& script, const std::vector<std::pair<std::string, std::string>>& vars = {}) {
  static bool registered = [] {
    ComposePortableCommandsOnce();
    Commands().Register("Mark", [](TCommandContext& c) { g_marks.push_back(c.Text(1)); }, "test: records 1");
    Commands().Register("Fail", [](TCommandContext& c) { c.Fail("broken: " + c.Text(1)); }, "test: raises");
    Commands().Register("Stop", [](TCommandContext&) { throw TScriptEnd(); }, "test: ends");
    return true;
  }();
  (void)registered;
  g_marks.clear();
  TStubData stub = StubFromScript(script);
  TVariableManager store(false);
  for (auto& [k, v] : vars) store.SetValue(k, v);
  ScriptState().Reset();
  BuildLabelTable(stub);
  RunResult r;
  TLoopHooks hooks;
  hooks.showError = [&r](const std::string& m) { r.error = m; };
  hooks.trace = [&r](const std::string& t) { r.traces.push_back(t); };
  r.end = RunScriptLoop(stub, store, hooks);
  r.marks = g_marks;
  return r;
}

using Marks = std::vector<std::string>;

}  // namespace

TEST(Loop, ControlFlowTable) {
  const std::vector<std::pair<std::string, std::string>> vars = {
      {"T", "TRUE"}, {"F", "FALSE"}, {"LOW", "true"}};
  struct Case {
    const char* script;
    Marks want;
  } cases[] = {
      {"If: T, 0, TRUE, FALSE\n Mark: a\nEnd\nMark: b\n", {"a", "b"}},
      {"If: LOW, 0, TRUE, FALSE\n Mark: a\nEnd\nMark: b\n", {"b"}},
      {"If: LOW, 4, TRUE, FALSE\n Mark: a\nEnd\n", {"a"}},
      {"If: T, 0, TRUE, TRUE\n Mark: a\nElse\n Mark: b\nEnd\n", {"b"}},
      // If A false / Else If B true / Else If C true / Else / End: only B's branch.
      {"If: F, 0, TRUE, FALSE\n Mark: a\nElse If: T, 0, TRUE, FALSE\n Mark: b\nElse If: T, 0, TRUE, FALSE\n"
       " Mark: c\nElse\n Mark: d\nEnd\nMark: z\n",
       {"b", "z"}},
      {"If: T, 0, TRUE, FALSE\n Mark: a\nElse If: T, 0, TRUE, FALSE\n Mark: b\nElse\n Mark: d\nEnd\n", {"a"}},
      {"If: F, 0, TRUE, FALSE\n Mark: a\nElse If: F, 0, TRUE, FALSE\n Mark: b\nElse\n Mark: d\nEnd\n", {"d"}},
      // A false block leaves no trace in the open-block count.
      {"If: F, 0, TRUE, FALSE\n Mark: a\nEnd\nIf: T, 0, TRUE, FALSE\n Mark: d\nElse If: T, 0, TRUE, FALSE\n"
       " Mark: e\nEnd\nMark: z\n",
       {"d", "z"}},
      // A false If whose branch holds a nested block and a disabled End skips to its own Else.
      {"If: F, 0, TRUE, FALSE\n If: T, 0, TRUE, FALSE\n  Mark: a\n End\n End ; disabled\n Mark: b\nElse\n"
       " Mark: c\nEnd\n",
       {"c"}},
      // Disabled and Ignore lines neither run nor stop a scan.
      {"If: F, 0, TRUE, FALSE\n Else ; disabled\n Ignore: x\n Mark: a\nElse\n Mark: b ; disabled\n Mark: c\nEnd\n",
       {"c"}},
      // GoTo out of an open block continues at the label with no block open.
      {"If: T, 0, TRUE, FALSE\n GoTo Label: L\n Mark: no\nEnd\nMark: no2\nLabel: L\nMark: at\n", {"at"}},
      {"Mark: 1\nGoTo Label: skip\nMark: no\nLabel: SKIP\nIf: T, 0, TRUE, FALSE\nMark: 2\nEnd\n", {"1", "2"}},
      {"Mark: a\nStop\nMark: b\n", {"a"}},
      {"If: T, 0, TRUE, FALSE\n Stop\nEnd\nMark: b\n", {}},
      {"Unknown Command: x\nCode Folding Region\nLabel: x\nMark: a\n", {"a"}},
      {"Mark: a ; disabled\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunScript(c.script, vars).marks, c.want) << c.script;
}

TEST(Loop, ConditionsEvaluateOnlyWhatTheyMust) {
  // An Else If whose branch is not reached is never evaluated: a condition on a
  // variable holding a reference to a failing value would not matter, so observe
  // evaluation through the Mark side effects of the taken branch only.
  RunResult r = RunScript("If: T, 0, TRUE, FALSE\nMark: a\nElse If: T, 0, TRUE, FALSE\nFail: b\nEnd\n", {{"T", "TRUE"}});
  EXPECT_EQ(r.end, TLoopEnd::Normal);
  EXPECT_EQ(r.marks, Marks{"a"});
}

TEST(Loop, RunTimeErrorsNameTheLine) {
  RunResult r = RunScript("Mark: a\nComment: x\nFail: $WHAT$\nMark: never\n", {{"WHAT", "disk"}});
  EXPECT_EQ(r.end, TLoopEnd::Error);
  EXPECT_EQ(r.marks, Marks{"a"});
  EXPECT_EQ(r.error, "Runtime error in setup script:\r\rLine 3: broken: disk");
  EXPECT_TRUE(r.traces.empty());
  RunResult ok = RunScript("Mark: a\n");
  EXPECT_EQ(ok.traces, (std::vector<std::string>{"    </voxl>", "    <ExitScript>", "    </ExitScript>"}));
  // Ends before their openers make the scan run off the script: a run-time error.
  RunResult off = RunScript("If: F, 0, TRUE, FALSE\nMark: x\n", {{"F", "FALSE"}});
  EXPECT_EQ(off.end, TLoopEnd::Error);
  EXPECT_NE(off.error.find("Line 1: "), std::string::npos) << off.error;
}

TEST(Loop, IfComparison) {
  struct Case {
    const char* left;
    const char* code;
    const char* right;
    bool want;
  } cases[] = {
      {"TRUE", "0", "TRUE", true},  {"true", "0", "TRUE", false}, {"true", "4", "TRUE", true},
      {"10", "2", "9", true},       {"10", "2", "9a", false},     {"007", "0", "7", true},
      {"$1F", "0", "31", true},     {"0x10", "0", "16", true},    {" -5", "0", "-5", true},
      {"10", "1", "1", false},      {"abc", "1", "b", true},      {"abc", "1", "", false},
      {"abc", "3", "B", true},      {"abc", "3", "", false},      {"b", "2", "a", true},
      {"B", "2", "a", false},       {"x", "7", "x", false},       {"2147483648", "0", "2147483648", true},
      {"2147483648", "2", "3", false},
  };
  for (const auto& c : cases) {
    TVariableManager store(false);
    store.SetValue("X", c.left);
    EXPECT_EQ(EvaluateCondition(store, "X", c.code, c.right, "FALSE", ""), c.want)
        << c.left << " " << c.code << " " << c.right;
    EXPECT_EQ(EvaluateCondition(store, "$X$", c.code, c.right, "TRUE", ""), !c.want);
  }
  TVariableManager store(false);
  store.SetValue("Exact", "");
  EXPECT_TRUE(EvaluateCondition(store, "Exact", "5", "", "", ""));
  EXPECT_FALSE(EvaluateCondition(store, "$Exact$", "5", "", "", ""));
  EXPECT_FALSE(EvaluateCondition(store, "Missing", "5", "", "", ""));
  // The right side is expanded; the left variable's value is expanded too.
  store.SetValue("A", "$B$");
  store.SetValue("B", "hello");
  EXPECT_TRUE(EvaluateCondition(store, "A", "0", "$B$", "", ""));
}

// Window messages are processed every 314 executed lines, whatever positions the
// lines stand at: a GoTo loop over lines 3 to 5 never stands at a multiple of 314,
// yet its window must stay alive.
TEST(Loop, MessagesFollowExecutedLinesNotPositions) {
  static bool registered = [] {
    ComposePortableCommandsOnce();
    return true;
  }();
  (void)registered;
  struct Case {
    const char* name;
    const char* script;
    size_t lines;  // executed lines before the per-line callback stops the run
    int pumps;
  } cases[] = {
      {"a loop away from position 0", "Comment: a\nComment: b\nComment: c\nLabel: spin\nComment: d\nGoTo Label: spin\n",
       1000, 4},  // before lines 1, 315, 629 and 943
      {"a loop at position 0", "Label: spin\nComment: d\nGoTo Label: spin\n", 1000, 4},
      {"straight lines", "Comment: a\nComment: b\n", 2, 1},
  };
  for (const Case& c : cases) {
    TStubData stub = StubFromScript(c.script);
    TVariableManager store(false);
    ScriptState().Reset();
    BuildLabelTable(stub);
    int pumps = 0;
    size_t ran = 0;
    TLoopHooks hooks;
    hooks.processMessages = [&pumps] { ++pumps; };
    hooks.perLine = [&ran, &c](size_t) { return ++ran <= c.lines; };
    RunScriptLoop(stub, store, hooks);
    EXPECT_EQ(pumps, c.pumps) << c.name;
  }
}
