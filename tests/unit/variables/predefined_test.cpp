// Predefined variables as data: the script check's declarations and the
// run-start definitions, with the system facts supplied by the test.
#include <gtest/gtest.h>

#include "variables/PredefinedVariables.h"
#include "variables/VariableManager.h"

using namespace tarn;

namespace {
// Returns fixed system facts so definitions can be checked without the host; allUsers, win9x and
// date are plain fields that a test can change between calls.
class TFixedSystem : public ISystemInfo {
 public:
  std::string RegisteredOwner() override { return "Owner Name"; }
  std::string RegisteredOrganization() override { return "Org, Inc."; }
  bool InstallsForAllUsers() override { return allUsers; }
  std::string ShortDate() override { return date; }
  std::string LongTime() override { return "10:11:12"; }
  bool IsWindows9x() override { return win9x; }
  std::string ProgramFilesFolder() override { return "C:\\Program Files"; }
  std::string PersonalFolder() override { return "C:\\Users\\u\\Documents"; }
  bool allUsers = true;
  bool win9x = false;
  std::string date = "12/12/2026";
};

// Every test uses these launcher facts; the expected values below follow from them, for example
// SFXPATH "d:\media\" and SFXFILE "outer.exe" split from mediaSwitchPath.
TLauncherFacts Launcher() {
  TLauncherFacts f;
  f.exeFile = "C:\\Setups\\setup.exe";
  f.productTitle = "Acme";
  f.productVersion = "1.2.3";
  f.company = "Acme Ltd";
  f.silent = true;
  f.logPath = "c:\\logs\\setup.log";
  f.commandLineTail = "/s /l=c:\\logs\\setup.log";
  f.mediaSwitchPath = "d:\\media\\outer.exe";
  f.tempFolder = "C:\\Temp\\";
  f.supportFolder = "C:\\Temp\\oru1\\";
  f.msiFile = "C:\\Temp\\oru1\\setup.msi";
  return f;
}
}  // namespace

// The declaration list has 57 names in a fixed order, and declaring them into a cleared store
// leaves exactly 57 variables, so LEFTOVER is gone; the absent names show that the check declares
// no thread variables and no GPOPATH.
TEST(Predefined, ScriptCheckDeclarations) {
  const std::vector<std::string>& names = ScriptCheckDeclarations();
  ASSERT_EQ(names.size(), 57u);
  EXPECT_EQ(names.front(), "VOXL_COMPRESSCACHE");
  EXPECT_EQ(names.back(), "LANGUAGE");
  TVariableManager s;
  s.SetValue("LEFTOVER", "x");
  s.ClearVariables();
  DeclareScriptCheckVariables(s);
  EXPECT_EQ(s.Count(), 57u);
  for (const char* n : {"TITLE", "VOXL_DISABLEROLLBACK", "PROGRESSMODE", "NEWINSTANCE"}) EXPECT_TRUE(s.Exists(n)) << n;
  for (const char* n : {"VOXL_DISABLE_ROLLBACK", "GPOPATH", "VOXL_thProgress"}) EXPECT_FALSE(s.Exists(n)) << n;
}

// Definitions go in order: thread variables, pre-initialization, an outside value, then
// initialization; OVERRIDECACHE still reads "kept" after initialization is applied.
TEST(Predefined, RunStartDefinitions) {
  TVariableManager s;
  TFixedSystem sys;
  TLauncherFacts launcher = Launcher();
  DefineThreadVariables(s);
  ApplyDefinitions(s, PreInitializationDefinitions(launcher, sys));
  s.SetValue("OVERRIDECACHE", "kept");  // e.g. restored by the bootstrap
  std::vector<TVariableDefinition> init = InitializationDefinitions(launcher, sys);
  ApplyDefinitions(s, init);

  EXPECT_EQ(init.front().name, "VOXL_COMPRESS_INSTALLER_CACHE");
  EXPECT_EQ(init.back().name, "LANGUAGE");
  for (const TVariableDefinition& d : init) EXPECT_EQ(d.origin, "Initialization") << d.name;

  struct Case {
    const char* name;
    const char* value;
  };
  // EXEDIR and ROOTDIR are the folder of exeFile with a trailing backslash, STARTMENU and TITLE
  // come from productTitle, and USERNAME and USERCOMPANY come from the system facts.
  const Case cases[] = {
      {"VOXL_thProgress", "0"},   {"VOXL_thMax", "100"},          {"VOXL_thFinished", "FALSE"},
      {"TARGETDIR", ""},          {"STARTMENU", "Acme"},          {"ALLUSERS", "TRUE"},
      {"OVERRIDECACHE", "kept"},  {"IISHOST", "localhost"},       {"WINDOWHANDLE", "0"},
      {"EXEFILE", "C:\\Setups\\setup.exe"},                       {"EXEDIR", "C:\\Setups\\"},
      {"ROOTDIR", "C:\\Setups\\"}, {"USERNAME", "Owner Name"},    {"USERCOMPANY", "Org, Inc."},
      {"VERSION", "1.2.3"},       {"SILENT", "TRUE"},             {"LOGGED", "c:\\logs\\setup.log"},
      {"CMDLINE", "/s /l=c:\\logs\\setup.log"},                   {"SFXPATH", "d:\\media\\"},
      {"SFXFILE", "outer.exe"},   {"GPOPATH", ""},                {"NEWLINE", "\r\n"},
      {"TITLE", "Acme"},          {"COMPANY", "Acme Ltd"},        {"DATE", "12/12/2026"},
      {"TIME", "10:11:12"},       {"TEMPDIR", "C:\\Temp\\"},      {"SUPPORTDIR", "C:\\Temp\\oru1\\"},
      {"MSIFILE", "C:\\Temp\\oru1\\setup.msi"},                   {"LANGUAGE", ""},
      {"REBOOTNOW", "OK"},        {"WIZARD", "NEXT"},             {"REMOVE", "FALSE"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(s.Exists(c.name)) << c.name;
    EXPECT_EQ(s.GetVariable(c.name), c.value) << c.name;
  }
  std::vector<std::string> pairs;
  s.ExportPairs(pairs);
  // Export follows definition order, so the first thread variable defined comes first, in its
  // mixed-case spelling.
  EXPECT_EQ(pairs[0], "VOXL_thProgress");  // thread variables keep their spelling and come first

  sys.allUsers = false;
  // The third pre-initialization definition follows InstallsForAllUsers, so it turns to FALSE once
  // allUsers is cleared.
  EXPECT_EQ(PreInitializationDefinitions(launcher, sys)[2].value, "FALSE");
}

TEST(Predefined, DateRefreshAndCommandLineInjection) {
  TVariableManager s;
  TFixedSystem sys;
  ApplyDefinitions(s, InitializationDefinitions(Launcher(), sys));
  s.SetVariable("DATE", "fixed", "Set Variable Action");
  sys.date = "13/12/2026";
  // RefreshDateTime overwrites DATE even after a Set Variable Action has changed it.
  RefreshDateTime(s, sys);
  EXPECT_EQ(s.GetVariable("DATE"), "13/12/2026");

  // Silent run with TARGETDIR and a new name on the command line.
  std::vector<std::string> cmd = {"TARGETDIR", "D:\\Given\\", "MYPROP", "Some Value"};
  // The command-line names are recorded and silent mode is set, so the injection overrides the
  // pre-initialization TARGETDIR, and a later Set Variable Action leaves the command-line value in
  // place.
  s.SetCommandLineVariables(cmd);
  s.SetSilent(true);
  s.DefineVariable("TARGETDIR", "C:\\Program Files\\Acme\\", kOriginPreInitialization);
  InjectCommandLineVariables(s, cmd);
  EXPECT_EQ(s.GetVariable("TARGETDIR"), "D:\\Given\\");
  EXPECT_EQ(s.GetVariable("MYPROP"), "Some Value");
  s.SetVariable("TARGETDIR", "E:\\Other\\", "Set Variable Action");
  EXPECT_EQ(s.GetVariable("TARGETDIR"), "D:\\Given\\");
}

TEST(Predefined, DefaultTargetDir) {
  struct Case {
    bool allUsers, win9x;
    const char* expected;
  };
  const Case cases[] = {
      {true, false, "C:\\Program Files\\Acme\\"},
      {false, true, "C:\\Program Files\\Acme\\"},
      {false, false, "C:\\Users\\u\\Acme\\"},
  };
  for (const Case& c : cases) {
    TFixedSystem sys;
    sys.allUsers = c.allUsers;
    sys.win9x = c.win9x;
    EXPECT_EQ(DefaultTargetDir(sys, "Acme"), c.expected);
  }
}
