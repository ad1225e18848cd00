// The command catalog: every entry is complete enough for the script check and the
// packer, handlers only attach to described commands, and the script check takes
// result variables, rules and package-bound marks from the entries.
#include <gtest/gtest.h>

#include <set>

#include "ScriptFixture.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "script/mscriptexec.h"
#include "variables/VariableManager.h"

using namespace tarn;

TEST(Catalog, EveryEntryIsComplete) {
  TCommandTable t;
  DescribeAllCommands(t);
  EXPECT_GE(t.Count(), 100u);
  for (const TCommandInfo* e : t.Entries()) {
    const TCommandDescriptor& d = e->descriptor;
    EXPECT_EQ(d.name, e->name);
    EXPECT_FALSE(d.meaning.empty()) << d.name;
    EXPECT_GE(d.parameters, -1) << d.name;
    for (int r : d.results) {
      EXPECT_GE(r, 1) << d.name;
      EXPECT_LE(r, d.parameters) << d.name << ": result parameter beyond the line's parameters";
    }
    EXPECT_FALSE(d.loop && d.planned) << d.name;
    EXPECT_FALSE(e->handler) << d.name << ": describing attaches no handler";
  }
}

TEST(Catalog, HandlersAttachOnlyToDescribedCommands) {
  TCommandTable t;
  EXPECT_THROW(t.Attach("Set Variable", [](TCommandContext&) {}), std::logic_error);
  DescribeAllCommands(t);
  t.Attach("Set Variable", [](TCommandContext&) {});
  EXPECT_TRUE(t.Find("Set Variable")->handler);
  // Describing again keeps the handler.
  DescribeSystemCommands(t);
  EXPECT_TRUE(t.Find("Set Variable")->handler);
  EXPECT_EQ(t.Find("Set Variable")->descriptor.parameters, 2);
}

TEST(Catalog, PortableHandlersMatchTheirEntries) {
  TCommandTable t;
  RegisterPortableCommands(t);
  size_t attached = 0;
  for (const TCommandInfo* e : t.Entries()) {
    if (!e->handler) continue;
    ++attached;
    EXPECT_FALSE(e->descriptor.planned) << e->name << " has a handler but is marked planned";
    EXPECT_FALSE(e->descriptor.loop) << e->name << " is carried out by the loop, not by a handler";
  }
  EXPECT_GT(attached, 30u);
}

TEST(Catalog, TheScriptCheckReadsResultsRulesAndPackageBoundMarks) {
  // Results of a command whose handler is still to come are declared all the same.
  TVariableManager store(false);
  std::vector<std::string> marks;
  TCheckResult r = CheckScript(StubFromScript("IIS Anonymous User: SETTING\n"
                                              "If: SETTING, 0, x, FALSE\nEnd\n"
                                              "Install Files: files, *.*, $TARGETDIR$\n"
                                              "Find All Files: a, b, c, \n"),
                               store, &marks);
  EXPECT_EQ(r.Result, 4);
  EXPECT_EQ(r.Message, "Variable required");
  EXPECT_EQ(marks, (std::vector<std::string>{"SKIP", "SKIP", "SKIP", "FALSE", "SKIP"}));
}

TEST(Catalog, ProgramCommandsDeclareTheirResultParameters) {
  // Each script tests the variable the command stores; the wait flag of Run
  // Program (parameter 4) names no variable.
  struct Case {
    const char* script;
    const char* failure;  // nullptr: the check passes
  };
  const Case cases[] = {
      {"Run Program: p.exe, TRUE, , TRUE, CODE\nIf: CODE, 0, 7, FALSE\nEnd\n", nullptr},
      {"Run Program As: p.exe, , , 0, , , , CODE, TRUE, \nIf: CODE, 0, 7, FALSE\nEnd\n", nullptr},
      {"Check Process: p.exe, UP\nIf: UP, 0, TRUE, FALSE\nEnd\n", nullptr},
      {"Run Light Mode Setup: s.exe, CODE, /S, TRUE\nIf: CODE, 0, 42, FALSE\nEnd\n", nullptr},
      {"Run Program: p.exe, TRUE, , WAITED, CODE\nIf: WAITED, 0, x, FALSE\nEnd\n", "Variable not defined: WAITED"},
  };
  for (const Case& c : cases) {
    TVariableManager store(false);
    TCheckResult r = CheckScript(StubFromScript(c.script), store, nullptr);
    if (!c.failure) {
      EXPECT_TRUE(r.Ok()) << c.script << r.Message;
    } else {
      EXPECT_EQ(r.Result, 1) << c.script;
      EXPECT_EQ(r.Message, c.failure) << c.script;
    }
  }
}
