// The component commands, run line by line from setup-project script text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestFolder.h"
#include "ScriptFixture.h"
#include "commands/DataCommands.h"
#include "platform/Wow64.h"
#include "installer/ComponentTable.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/VariableManager.h"
#include "TestProcess.h"

using namespace tarn;
using V = std::vector<std::string>;

namespace {

void ResetAll() { tarn::test::ResetProcessState(); }

class ComponentCommands : public ::testing::Test {
 protected:
  // Each test gets its own command table that holds only the component commands.
  void SetUp() override { RegisterComponentCommands(table_); }

  tarn::test::TTestProcess process_;

  // Runs every line of `script` in order, as the execution loop dispatches them.
  // The stub data's component sizes fill the size list first, as at start-up.
  void Run(const std::string& script, const std::string& setup = "") {
    TStubData stub = StubFromScript(script, setup);
    // The size list is filled only while it is empty. A second Run in the same test therefore
    // keeps the sizes already loaded and any Set Component Space changes. After ResetAll the list
    // is empty again and takes the new stub's sizes.
    if (ComponentTable().SizeList().empty()) ComponentTable().SetSizeList(stub.ComponentSizeList.Items());
    for (size_t i = 0; i < stub.LineCount(); ++i) {
      const TCommandInfo* info = table_.Find(stub.CommandList[i]);
      // An ASSERT in a void helper leaves only Run, so the test body goes on and its later checks
      // still report.
      ASSERT_TRUE(info) << stub.CommandList[i];
      // The context pairs the stub, the variable manager and the index of the line being
      // dispatched.
      TCommandContext c(stub, Variables(), i);
      info->handler(c);
    }
  }
  std::string Var(const std::string& n) { return Variables().GetVariable(n); }

  TCommandTable table_;
  // A reference to the process-wide table that the command handlers change, so the tests can
  // inspect it directly.
  TComponentTable& t = ComponentTable();
};


}  // namespace

TEST_F(ComponentCommands, AllTenAreRegistered) {
  for (const char* n : {kDefineComponentCommand, kDeleteComponentCommand, kGetComponentStateCommand,
                        kSetComponentStateCommand, kGetComponentSpaceCommand, kSetComponentSpaceCommand,
                        kSetComponentChoiceCommand, kSetComponentVisibilityCommand, kSaveFeatureSelectionsCommand,
                        kLoadFeatureSelectionsCommand})
    EXPECT_TRUE(table_.Find(n)) << n;
}

TEST_F(ComponentCommands, StateSpaceChoiceAndVisibility) {
  // Core's state comes through a variable. Lower-case "true" still counts as selected, as ST1
  // shows.
  Variables().SetValue("SEL", "true");
  Run("Define Component: Core, $SEL$, \"Core files\"\n"
      "Define Component: Tools, -1, Tools\n"
      "Define Component: Tools\\Viewer, 1, Viewer\n"   // "1" is not true
      "Get Component State: core, st1\n"
      "Get Component State: Tools\\Viewer, $ST2$\n"
      "Get Component State: Nobody, ST3\n"
      "Set Component State: Tools\\Viewer, TRUE\n"
      "Get Component State: Tools\\Viewer, ST4\n"
      "Delete Component: Tools\n"
      "Get Component State: Tools, ST5\n"
      "Set Component Space: Core, \" 77 \"\n"
      "Set Component Space: Tools\\Viewer, 12x\n"
      "Set Component Space: Nobody, 5\n"
      "Get Component Space: Core, SP1\n"
      "Get Component Space: Tools\\Viewer, SP2\n"
      "Get Component Space: Nobody, SP3\n"
      "Get Component Space: , SP4\n"
      "Set Component Choice: Tools, FALSE\n"
      "Set Component Choice: Tools, FALSE\n"
      "Set Component Visibility: Tools, FALSE\n"
      "Set Component Visibility: Tools\\Viewer, TRUE\n",
      "component: Tools\\Viewer, 300\n");
  // Traced: Core is TRUE and found as "core". Viewer starts FALSE and is then set TRUE. Deleting
  // Tools makes ST5 FALSE. " 77 " loses its blanks. "12x" is refused, so Viewer keeps the stub's
  // 300. An unknown name reads 0. An empty name gives the selected total: 77 + 300 = 377, with the
  // child of the deleted Tools still counted.
  const std::pair<const char*, const char*> expected[] = {
      {"ST1", "TRUE"}, {"ST2", "FALSE"}, {"ST3", "FALSE"}, {"ST4", "TRUE"}, {"ST5", "FALSE"},
      {"SP1", "77"},   {"SP2", "300"},   {"SP3", "0"},     {"SP4", "377"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(Var(name), value) << name;
  // Setting the choice of Tools twice lists it once.
  EXPECT_EQ(t.Fixed(), V{"Tools"});
  // Viewer was made visible, but it still counts as hidden through its parent Tools. Likewise it
  // counts as fixed because Tools is fixed.
  EXPECT_TRUE(t.IsHiddenInTree("Tools\\Viewer"));
  EXPECT_TRUE(t.IsFixedInTree("Tools\\Viewer"));
  EXPECT_EQ(t.Description("Core"), "Core files");

  // Maintenance: the selected total minus the installed total may be negative.
  t.SetInstalledSizeTotal(1000);
  Run("Get Component Space: , SP5\n");
  // With an installed total of 1000 the empty-name query gives 377 - 1000 = -623.
  EXPECT_EQ(Var("SP5"), "-623");
}

TEST_F(ComponentCommands, LocalizedNamesAndTheTranslatedSize) {
  // German translation of the name (slot 1) and the description (slot 2).
  SetLocalizer([](const std::string& text, const std::string&, int slot) -> std::string {
    // The translated name still holds $SUFFIX$, which is expanded afterwards. $NAME$ in the script
    // was expanded before translation, so the localizer sees "Tools".
    if (slot == 1 && text == "Tools") return "Werkzeuge $SUFFIX$";
    if (slot == 2 && text == "Tool files") return "Werkzeugdateien";
    return text;
  });
  Variables().SetValue("SUFFIX", "(de)");
  Variables().SetValue("NAME", "Tools");
  Run("Define Component: $NAME$, TRUE, Tool files\n"
      "Get Component Space: Tools, SP\n"
      "Set Component State: Tools, FALSE\n",
      "component: Tools, 500\n");
  EXPECT_EQ(t.Names(), V{"Werkzeuge (de)"});
  EXPECT_EQ(t.Description("Werkzeuge (de)"), "Werkzeugdateien");
  // The size 500 is found under the translated name, although the stub lists only "Tools".
  EXPECT_EQ(t.Size("Werkzeuge (de)"), 500);
  EXPECT_EQ(Var("SP"), "500");
  EXPECT_FALSE(t.State("Werkzeuge (de)"));

  // Without a language the name stays and no pair is added.
  ResetAll();
  Run("Define Component: Tools, TRUE, Tool files\n", "component: Tools, 500\n");
  EXPECT_EQ(t.SizeList(), (V{"Tools", "500"}));
}

TEST_F(ComponentCommands, SaveAndLoadFeatureSelections) {
  test::TTestFolder folder("tarn-compcmd");
  const std::string path = folder.Path("choice.sel");
  // Removes a file left by an earlier run, so the save starts from nothing.
  std::remove(path.c_str());
  Variables().SetValue("FILE", path);
  Variables().SetValue("TARGETDIR", "C:\\App\\");
  Variables().SetValue("ALLUSERS", "TRUE");
  Variables().SetValue("STARTMENU", "App");
  Run("Define Component: Core, TRUE, core\n"
      "Define Component: Docs, FALSE, docs\n"
      "Define Component: Extra, TRUE, extra\n"
      "Delete Component: Extra\n"
      "Set Component Visibility: Docs, FALSE\n"
      "Set Component Choice: Core, FALSE\n"
      "Save Feature Selections: $FILE$\n",
      "component: Core, 100\n");
  std::ifstream in(path, std::ios::binary);
  std::stringstream saved;
  // Reads the whole saved file, so its raw bytes can be searched for the values block.
  saved << in.rdbuf();
  // The cache line of a selections file is empty.
  EXPECT_NE(saved.str().find("C:\\App\\\r\nTRUE\r\nApp\r\n\r\nVOXL64WOW\r\n"), std::string::npos) << saved.str();

  // The user changes everything, the script changes descriptions and sizes, and
  // a component of the saved file no longer exists.
  Variables().SetValue("TARGETDIR", "D:\\Else\\");
  Variables().SetValue("ALLUSERS", "FALSE");
  Variables().SetValue("STARTMENU", "Else");
  ResetAll();
  Variables().SetValue("FILE", path);
  Run("Define Component: Core, FALSE, core 2\n"
      "Define Component: Docs, TRUE, docs 2\n"
      "Set Component Space: Docs, 5\n"
      "Set Component Visibility: Core, FALSE\n"
      "Load Feature Selections: $FILE$\n",
      "component: Core, 100\n");
  // Load Feature Selections replaces the script's states and its deleted, hidden and fixed lists
  // with the file's. Extra stays deleted although this run never defined it. The script's
  // descriptions and sizes are kept.
  EXPECT_EQ(t.Names(), (V{"Core", "Docs"}));
  EXPECT_EQ(t.States(), (V{"TRUE", "FALSE"}));
  EXPECT_EQ(t.Deleted(), V{"Extra"});
  EXPECT_EQ(t.Hidden(), V{"Docs"});
  EXPECT_EQ(t.Fixed(), V{"Core"});
  EXPECT_EQ(t.Description("Docs"), "docs 2");
  EXPECT_EQ(t.Size("Docs"), 5);
  // The saved target folder, all-users flag and start menu override the values set before the
  // second run.
  EXPECT_EQ(Var("TARGETDIR"), "C:\\App\\");
  EXPECT_EQ(Var("ALLUSERS"), "TRUE");
  EXPECT_EQ(Var("STARTMENU"), "App");

  // A missing file changes nothing.
  std::remove(path.c_str());
  // Docs is selected before the load; with no file the load keeps that selection and the current
  // hidden list.
  Run("Set Component State: Docs, TRUE\nLoad Feature Selections: $FILE$\n");
  EXPECT_TRUE(t.State("Docs"));
  EXPECT_EQ(t.Hidden(), V{"Docs"});
}
