// The component state file on Windows (under Wine, 64-bit prefix, 32-bit
// engine): replacing the cache data file in one step, ANSI paths, and the
// feature-selection commands with file-system redirection off in 64-bit mode.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandRunner.h"
#include "TestProcess.h"
#include "WinTestFiles.h"
#include "commands/DataCommands.h"
#include "platform/Wow64.h"
#include "installer/ComponentTable.h"
#include "script/Registrations.h"

using namespace tarn;
using tarn::test::TCommandRunner;
using tarn::test::Var;

namespace {

using tarn::test::FilesIn;
using tarn::test::ReadFileText;

// Each test gets the component commands registered in its own runner and a fresh temporary folder
// that TearDown removes; Fill supplies the shared starting state.
class WinComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterComponentCommands(runner.Table());
    dir = tarn::test::FreshTempFolder("tarn_components_");
  }
  void TearDown() override { tarn::test::RemoveTestFolder(dir); }
  static void Reset() { tarn::test::ResetProcessState(); }
  // The Windows platform record: text files with ANSI paths, WOW64.
  tarn::test::TTestProcess process_;
  // Core starts selected and Docs unselected. KEEP is added to the persisted variables so its name
  // and value are written into the state file, which is why later tests can look for "KEEP".
  void Fill() {
    runner.Run("Define Component", {"Core", "TRUE", "core"});
    runner.Run("Define Component", {"Docs", "FALSE", "docs"});
    Variables().SetValue("TARGETDIR", "C:\\App\\");
    Variables().SetValue("KEEP", "first");
    PersistedVariables().Add("KEEP");
  }

  TCommandRunner runner;
  std::string dir;
};

}  // namespace

TEST_F(WinComponents, UpdateReplacesAHiddenReadOnlyCacheFile) {
  Fill();
  // The folder name is joined directly to the file name, so the tests rely on `dir` ending in a
  // separator.
  const std::string path = dir + "setup.dat";
  ASSERT_TRUE(SaveComponentState(path, "C:\\DATA~1"));
  // The second save covers writing over a file that already exists.
  ASSERT_TRUE(SaveComponentState(path, "C:\\DATA~1"));  // replacing an existing file
  // Hidden and read-only attributes must not stop the update from replacing the file.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  Variables().SetValue("KEEP", "second");
  ASSERT_TRUE(UpdateComponentState(path));
  std::string text = ReadFileText(path);
  // The expected block is the cache path saved earlier, then KEEP with its new value, then the
  // fixed marker line and the "Win32" platform line, each ending in CRLF.
  EXPECT_NE(text.find("C:\\DATA~1\r\nKEEP\r\nsecond\r\nVOXL64WOW\r\nWin32\r\n"), std::string::npos) << text;
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"setup.dat"});
}

TEST_F(WinComponents, AnUpdateThatCannotReplaceLeavesTheOldFile) {
  Fill();
  const std::string path = dir + "setup.dat";
  ASSERT_TRUE(SaveComponentState(path, ""));
  const std::string before = ReadFileText(path);
  // Another process reads the file and does not share deletion: no rename can replace it.
  HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Variables().SetValue("KEEP", "second");
  // The failed update must report false and leave the original bytes in place.
  EXPECT_FALSE(UpdateComponentState(path));
  CloseHandle(lock);
  EXPECT_EQ(ReadFileText(path), before);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"setup.dat"});  // no temporary file stays behind
}

TEST_F(WinComponents, FeatureSelectionsOnAnAnsiPath) {
  Fill();
  // The folder name holds a non-ASCII byte, so the save and load must go through ANSI paths.
  const std::string folder = dir + "Caf\xE9\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  Variables().SetValue("F", folder + "choice.sel");
  runner.Run("Save Feature Selections", {"$F$"});
  ASSERT_NE(ReadFileText(folder + "choice.sel"), "<missing>");
  // These three changes happen after the save; loading must undo them, giving Docs unselected,
  // Core shown again and TARGETDIR back to "C:\App\".
  runner.Run("Set Component State", {"Docs", "TRUE"});
  runner.Run("Set Component Visibility", {"Core", "FALSE"});
  Variables().SetValue("TARGETDIR", "D:\\");
  runner.Run("Load Feature Selections", {"$F$"});
  EXPECT_FALSE(GetComponentState("Docs"));
  EXPECT_FALSE(IsHiddenInTree("Core"));
  EXPECT_EQ(Var("TARGETDIR"), "C:\\App\\");
}

TEST_F(WinComponents, FeatureSelectionsIn64BitModeSeeTheRealSystemFolder) {
  ASSERT_TRUE(IsWow64()) << "the tests expect a 64-bit prefix";
  Fill();
  char sys[MAX_PATH], wow[MAX_PATH];
  GetWindowsDirectoryA(sys, MAX_PATH);
  ASSERT_GT(GetSystemWow64DirectoryA(wow, MAX_PATH), 0u);
  const std::string name = "tarn_selection_" + std::to_string(GetCurrentProcessId()) + ".sel";
  // A 32-bit process under WOW64 normally has system32 paths redirected to the 32-bit system
  // folder.
  const std::string system32 = std::string(sys) + "\\system32\\" + name;
  // With the "x64" platform, the commands must write the real system32 file, and the state file
  // records "x64" in place of "Win32".
  SetPlatformString("x64");
  runner.Run("Save Feature Selections", {system32});
  // Nothing reached the 32-bit system folder.
  EXPECT_EQ(ReadFileText(std::string(wow) + "\\" + name), "<missing>");
  runner.Run("Set Component State", {"Core", "FALSE"});
  runner.Run("Load Feature Selections", {system32});
  EXPECT_TRUE(GetComponentState("Core"));
  // The test's own read also has to bypass redirection to reach the file the command wrote.
  TRedirectionOff off;
  std::string text = ReadFileText(system32);
  EXPECT_NE(text.find("VOXL64WOW\r\nx64\r\n"), std::string::npos) << text;
  // The file is removed so repeated runs do not leave files in the system folder.
  DeleteFileA(system32.c_str());
}
