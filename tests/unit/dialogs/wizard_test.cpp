// Wizard navigation and the wizard commands, over a dialog manager that answers
// each display with the next scripted result and records what it was asked.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "ScriptFixture.h"
#include "TestProcess.h"
#include "dialogs/DialogManager.h"
#include "script/CommandTable.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"
#include "variables/VariableManager.h"

using namespace tarn;

namespace {

class TScriptedDialogs : public IDialogManager {
 public:
  // Results in display order: "NEXT", "BACK", "CANCEL", "CUSTOM:btnRepair".
  std::deque<std::string> answers;
  std::vector<std::string> calls;
  // Dialog names by key, for readable call records.
  std::map<std::string, std::string> names;
  bool failPrepare = false;

  std::string Name(std::string_view key) const {
    auto it = names.find(std::string(key));
    return it == names.end() ? std::string(key) : it->second;
  }
  void PrepareDialog(std::string_view key) override {
    calls.push_back("prepare " + Name(key));
    if (failPrepare) throw TScriptError("preparation failed");
  }
  void ReleaseDialog(std::string_view key) override { calls.push_back("release " + Name(key)); }
  TShowResult ShowDialog(std::string_view key, bool modal) override {
    calls.push_back(std::string(modal ? "show " : "show-nonmodal ") + Name(key));
    if (!modal) return {kDialogNotModal, "", 4242};
    if (answers.empty()) throw TScriptError("no scripted answer for " + Name(key));
    std::string a = answers.front();
    answers.pop_front();
    if (a == "NEXT") return {kDialogNext};
    if (a == "BACK") return {kDialogBack};
    if (a == "CANCEL") return {kDialogCancel};
    return {kDialogCustom, a.substr(a.find(':') + 1)};
  }
  void HideDialog(std::string_view key) override { calls.push_back("hide " + std::string(key)); }
  void LockWindowUpdate(uintptr_t window) override { calls.push_back("lock " + std::to_string(window)); }
};

struct TRun {
  std::vector<std::string> shown;  // dialogs shown, in order
  std::vector<std::string> calls;
  std::string error;
};

class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      ComposePortableCommandsOnce();
      Commands().Register("Mark", [](TCommandContext& c) { g_marks.push_back(c.Text(1)); }, "test: records 1");
      return true;
    }();
    (void)registered;
    g_marks.clear();
    platform_.dialogs = &dialogs_;
  }

  // Runs `script`; the dialog manager names each Display Dialog line's key after its
  // dialog name (parameter 1).
  TRun Run(const std::string& script, std::deque<std::string> answers, bool silent = false) {
    test::TTestProcess process(platform_);
    g_marks.clear();
    Variables().SetSilent(silent);
    TStubData stub = StubFromScript(script);
    for (size_t i = 0; i < stub.LineCount(); ++i)
      if (stub.CommandList[i] == "Display Dialog") dialogs_.names[std::to_string(i)] = stub.LineParameter(i, 1);
    dialogs_.answers = std::move(answers);
    dialogs_.calls.clear();
    TCheckResult check = CheckScript(stub, Variables(), &ScriptState().ReachMarks);
    EXPECT_TRUE(check.Ok()) << check.Message;
    Variables().ClearVariables();
    BuildLabelTable(stub);
    TRun r;
    TLoopHooks hooks;
    hooks.showError = [&r](const std::string& m) { r.error = m; };
    RunScriptLoop(stub, Variables(), hooks);
    r.calls = dialogs_.calls;
    for (const auto& c : dialogs_.calls)
      if (c.rfind("show", 0) == 0) r.shown.push_back(c.substr(c.find(' ') + 1));
    marks_ = g_marks;
    EXPECT_TRUE(dialogs_.answers.empty()) << "unused answers";
    return r;
  }

  static inline std::vector<std::string> g_marks;
  std::vector<std::string> marks_;
  TScriptedDialogs dialogs_;
  TPlatform platform_;
};

using Names = std::vector<std::string>;

const char* kThreePages =
    "Wizard Loop:\n"
    "  Display Dialog: A, RES, , , , \n"
    "  Comment: between\n"
    "  Display Dialog: B, RES, , $SKIPB$, , TRUE\n"
    "  Display Dialog: C, RES, , , , \n"
    "End\n"
    "Mark: $RES$\n";

}  // namespace

TEST_F(Wizard, NavigationTable) {
  struct Case {
    const char* name;
    const char* skipB;  // the condition variable of B; B is skipped when it is true
    std::deque<std::string> answers;
    Names shown;
    std::string result;
  } cases[] = {
      {"next through", "FALSE", {"NEXT", "NEXT", "NEXT"}, {"A", "B", "C"}, "NEXT"},
      {"back on B shows A", "FALSE", {"NEXT", "BACK", "NEXT", "NEXT", "NEXT"}, {"A", "B", "A", "B", "C"}, "NEXT"},
      {"back on A leaves", "FALSE", {"NEXT", "BACK", "BACK"}, {"A", "B", "A"}, "BACK"},
      {"cancel on B leaves at once", "FALSE", {"NEXT", "CANCEL"}, {"A", "B"}, "CANCEL"},
      {"skipped page forwards and back", "TRUE", {"NEXT", "BACK", "NEXT", "NEXT"}, {"A", "C", "A", "C"}, "NEXT"},
      {"custom keeps the direction", "FALSE", {"NEXT", "CUSTOM:btnRepair", "NEXT"}, {"A", "B", "C"}, "NEXT"},
      {"custom after back goes on back", "FALSE", {"NEXT", "NEXT", "BACK", "CUSTOM:btnRepair", "NEXT", "NEXT", "NEXT"},
       {"A", "B", "C", "B", "A", "B", "C"}, "NEXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = std::string("Set Variable: SKIPB, ") + c.skipB + "\n" + kThreePages;
    TRun r = Run(script, c.answers);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.shown, c.shown);
    EXPECT_EQ(marks_, Names{c.result}) << "the lines after the loop see the last result";
  }
}

TEST_F(Wizard, CustomResultIsStoredUpperCased) {
  // The custom result ends B; the direction is still forwards, so the loop ends.
  TRun r = Run("Wizard Loop:\n  Display Dialog: A, RES, , , , \n  Display Dialog: B, RES2, , , , \nEnd\nMark: $RES$ $RES2$\n",
               {"NEXT", "CUSTOM:btnRepair"});
  EXPECT_EQ(r.shown, (Names{"A", "B"}));
  EXPECT_EQ(marks_, Names{"NEXT BTNREPAIR"});
  Run("Display Dialog: A, RES, TRUE, , , \nMark: $RES$\n", {"CUSTOM:btnRepair"});
  EXPECT_EQ(marks_, Names{"BTNREPAIR"});
}

// Each dialog is released before the next one is prepared; the first has nothing to release.
TEST_F(Wizard, ReleaseBeforeTheNextPreparation) {
  TRun r = Run("Wizard Loop:\n  Display Dialog: A, , , , , \n  Display Dialog: B, , , , , \nEnd\n", {"NEXT", "NEXT"});
  EXPECT_EQ(r.calls, (Names{"prepare A", "show A", "release A", "prepare B", "show B"}));
}

TEST_F(Wizard, NonModalDisplayAndHide) {
  TRun r = Run(
      "Display Dialog: Progress, RES, FALSE, , , \n"
      "Mark: $RES$ $WINDOWHANDLE$\n"
      "Display Dialog: Other, , FALSE, , , \n"
      "Hide Dialog:\n"
      "Mark: $WINDOWHANDLE$\n",
      {});
  EXPECT_EQ(marks_, (Names{"NOTMODAL 4242", "0"}));
  // The second dialog is prepared while the first one's window is locked, and unlocked after.
  EXPECT_EQ(r.calls, (Names{"prepare Progress", "show-nonmodal Progress", "lock 4242", "prepare Other", "lock 0",
                            "show-nonmodal Other", "hide temp"}));
  // A modal display outside a loop clears the window handle.
  Run("Display Dialog: P, , FALSE, , , \nDisplay Dialog: Q, , TRUE, , , \nMark: $WINDOWHANDLE$\n", {"NEXT"});
  EXPECT_EQ(marks_, Names{"0"});
}

TEST_F(Wizard, PreparationFailureUnlocksTheWindow) {
  dialogs_.failPrepare = true;
  TRun r = Run("Display Dialog: P, , FALSE, , , \nDisplay Dialog: Q, , TRUE, , , \n", {});
  EXPECT_NE(r.error.find("preparation failed"), std::string::npos);
  EXPECT_EQ(r.calls, (Names{"prepare P"}));
}

TEST_F(Wizard, SilentRunsWalkForwardsShowingNothing) {
  TRun r = Run(
      "Wizard Loop:\n  Display Dialog: A, R1, , , , \n  Display Dialog: B, R2, , , , \n  Display Dialog: C, R3, , , , \nEnd\n"
      "Display Dialog: P, R4, FALSE, , , \n"
      "Mark: $R1$ $R2$ $R3$ $R4$ $WINDOWHANDLE$\n",
      {}, /*silent=*/true);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(marks_, Names{"NEXT NEXT NEXT NEXT 0"});
}

// The End that closes a wizard loop inside an If block does not close the If.
TEST_F(Wizard, LoopInsideAnIfBlock) {
  Run("Set Variable: T, TRUE\n"
      "If: T, 0, TRUE, FALSE\n"
      "  Wizard Loop:\n    Display Dialog: A, RES, , , , \n  End\n"
      "  Mark: inside\n"
      "Else\n"
      "  Mark: else\n"
      "End\n"
      "Mark: after\n",
      {"BACK"});
  EXPECT_EQ(marks_, (Names{"inside", "after"}));
}

// GoTo Label out of the script's flow clears the wizard state: a loop entered again
// starts forwards.
TEST_F(Wizard, GoToLabelClearsTheNavigation) {
  Run("Set Variable: N, 0\n"
      "Label: again\n"
      "Wizard Loop:\n  Display Dialog: A, RES, , , , \nEnd\n"
      "Mark: $RES$\n"
      "If: N, 0, 0, FALSE\n  Set Variable: N, 1\n  GoTo Label: again\nEnd\n",
      {"CANCEL", "NEXT"});
  EXPECT_EQ(marks_, (Names{"CANCEL", "NEXT"}));
}
