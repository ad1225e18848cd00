// Data, registry and INI commands under Wine (64-bit prefix, 32-bit engine):
// the registry in both views, text files through the Windows file functions,
// redirection in 64-bit mode, Convert Path, temporary files, the environment.
// Keys live under Software\TarnwickdaleTests\<process id> of HKCU and HKLM and are
// removed afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandRunner.h"
#include "TestProcess.h"
#include "WinTestFiles.h"
#include "WinTestRegistry.h"
#include "commands/DataCommands.h"
#include "commands/win32/RegistryCommands.h"
#include "platform/Wow64.h"
#include "script/LauncherState.h"
#include "script/Registrations.h"

using namespace tarn;
using tarn::test::TCommandRunner;
using tarn::test::Var;

namespace {

using tarn::test::ReadFileText;

// The fatal assertion inside a void helper ends only this helper, not the calling test, so a
// failed write still lets the test run on and fail later.
void WriteFileText(const std::string& path, const std::string& data) {
  ASSERT_TRUE(tarn::test::WriteFileText(path, data)) << path;
}

// Shared parent of every process's test keys; TearDown tries to remove it in both registry views.
const std::string kTestRoot = "Software\\TarnwickdaleTests";

// The process id keeps test runs that happen at the same time in separate keys.
std::string TestKey() { return kTestRoot + "\\" + std::to_string(GetCurrentProcessId()); }

// Seeds a value of any registry type from raw bytes; the size is given explicitly, so embedded
// NULs count.
void Seed(HKEY root, REGSAM view, const std::string& key, const std::string& name, DWORD type, const void* data,
          DWORD size) {
  ASSERT_TRUE(tarn::test::SeedValue(root, view, key, name, type, data, size)) << key << "\\" << name;
}

void SeedText(HKEY root, REGSAM view, const std::string& key, const std::string& name, const std::string& text,
              DWORD type = REG_SZ) {
  ASSERT_TRUE(tarn::test::SeedText(root, view, key, name, text, type)) << key << "\\" << name;
}

using tarn::test::KeyExists;
using tarn::test::ValueExists;

// Cleans up with the engine's own DeleteRegistryTree, in the given view.
void RemoveTree(HKEY root, REGSAM view, const std::string& key) { DeleteRegistryTree(root, key, view); }

class WinCommands : public ::testing::Test {
 protected:
  // The variable store is global, so it is cleared before each test. The runner's table gets the
  // variable, data and registry commands, and every test gets its own fresh folder.
  void SetUp() override {
    Variables().ClearVariables();
    RegisterVariableCommands(runner.Table());
    RegisterDataCommands(runner.Table());
    RegisterRegistryCommands(runner.Table());
    dir = tarn::test::FreshTempFolder("tarn_cmdwin_");
  }
  void TearDown() override {
    // Both views are cleaned because the tests seed HKLM in both, and under a 64-bit prefix these
    // are separate trees.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      RemoveTree(HKEY_CURRENT_USER, view, TestKey());
      RemoveTree(HKEY_LOCAL_MACHINE, view, TestKey());
      // The shared parent goes too once no other test keeps keys below it.
      RegDeleteKeyExA(HKEY_CURRENT_USER, kTestRoot.c_str(), view, 0);
      RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kTestRoot.c_str(), view, 0);
    }
    tarn::test::RemoveTestFolder(dir);
  }
  // R is set to "stale" first, so a command that leaves R unwritten shows up as "stale" instead of
  // passing with an earlier value. The parameters are result variable, root code, key and value
  // name.
  std::string Read(const char* command, const std::string& root, const std::string& key, const std::string& value) {
    Variables().SetValue("R", "stale");
    runner.Run(command, {"R", root, key, value});
    return Var("R");
  }
  // The Windows platform record (WOW64, text files, case mapping); state reset around each test.
  tarn::test::TTestProcess process_;
  TCommandRunner runner;
  std::string dir;
};

// ---- Read Registry / Check Registry ------------------------------------------------------------

TEST_F(WinCommands, ReadAndCheckRegistryByValueType) {
  const std::string key = TestKey() + "\\Types";
  SeedText(HKEY_CURRENT_USER, 0, key, "Text", "hello world");
  SeedText(HKEY_CURRENT_USER, 0, key, "Expand", "%SystemRoot%\\x", REG_EXPAND_SZ);
  SeedText(HKEY_CURRENT_USER, 0, key, "", "default value");
  SeedText(HKEY_CURRENT_USER, 0, key, "Marker", "NO$KEY");
  // 0xFFFFFFFF is expected back as "-1": the DWORD is shown as a signed 32-bit number.
  DWORD minusOne = 0xFFFFFFFF, answer = 42;
  Seed(HKEY_CURRENT_USER, 0, key, "Dword", REG_DWORD, &minusOne, 4);
  Seed(HKEY_CURRENT_USER, 0, key, "Answer", REG_DWORD, &answer, 4);
  const char bin[] = {1, 2, 3};
  Seed(HKEY_CURRENT_USER, 0, key, "Binary", REG_BINARY, bin, 3);
  // sizeof counts the implicit terminator: a, NUL, b, NUL, NUL is 5 bytes, the double NUL that
  // ends a REG_MULTI_SZ.
  const char multi[] = "a\0b\0";
  Seed(HKEY_CURRENT_USER, 0, key, "Multi", REG_MULTI_SZ, multi, sizeof multi);
  unsigned long long q = 7;
  Seed(HKEY_CURRENT_USER, 0, key, "Qword", REG_QWORD, &q, 8);

  // The columns are root code, key, value name, then the results of Check Registry and Read
  // Registry. Read gives an empty text wherever Check gives a marker, and that includes a text
  // value that is literally "NO$KEY". Root "2" finds nothing, because only HKCU was seeded.
  // Unknown root "9" is also reported as NO$KEY. A leading backslash on the key is accepted, and
  // an empty value name reads the default value.
  struct Case {
    std::string root, key, value, check, read;
  } cases[] = {
      {"1", key, "Text", "hello world", "hello world"},
      {"1", key, "Expand", "%SystemRoot%\\x", "%SystemRoot%\\x"},
      {"1", key, "", "default value", "default value"},
      {"1", key, "Dword", "-1", "-1"},
      {"1", key, "Answer", "42", "42"},
      {"1", key, "Binary", "BINARY$VALUE", ""},
      {"1", key, "Multi", "UNKNOWN$TYPE", ""},
      {"1", key, "Qword", "UNKNOWN$TYPE", ""},
      {"1", key, "Marker", "NO$KEY", ""},
      {"1", key, "Missing", "NO$VALUE", ""},
      {"1", key + "\\Nope", "Text", "NO$KEY", ""},
      {"1", "\\" + key, "Text", "hello world", "hello world"},
      {"2", key, "Text", "NO$KEY", ""},
      {"9", key, "Text", "NO$KEY", ""},
  };
  // Each case runs both commands through the stale-reset helper, so an empty expected result
  // proves the command wrote an empty value.
  for (const Case& c : cases) {
    EXPECT_EQ(Read("Check Registry", c.root, c.key, c.value), c.check) << c.root << " " << c.key << " " << c.value;
    EXPECT_EQ(Read("Read Registry", c.root, c.key, c.value), c.read) << c.root << " " << c.key << " " << c.value;
  }
}

// SetUp cleared the store, so the two exported entries belong to the result alone, and the first
// of them is its name in upper case.
TEST_F(WinCommands, ResultVariableIsDefinedUpperCase) {
  runner.Run("Read Registry", {"newresult", "1", TestKey() + "\\None", "x"});
  std::vector<std::string> pairs;
  Variables().ExportPairs(pairs);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], "NEWRESULT");
}

// The root code must parse as an integer. A key name such as "HKCU" and an empty text are both
// run-time errors that name the parameter position.
TEST_F(WinCommands, RootCodeThatIsNotAnIntegerIsARunTimeError) {
  EXPECT_EQ(runner.ErrorOf("Read Registry", {"R", "HKCU", TestKey(), "x"}),
            "Parameter 2 of \"Read Registry\" is not an integer: \"HKCU\"");
  EXPECT_EQ(runner.ErrorOf("Delete Registry", {"", TestKey(), "x", "FALSE"}),
            "Parameter 1 of \"Delete Registry\" is not an integer: \"\"");
}

TEST_F(WinCommands, RegistryViewFollowsThe64BitMode) {
  ASSERT_TRUE(IsWow64()) << "the tests expect a 64-bit prefix";
  const std::string key = TestKey() + "\\View";
  SeedText(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key, "Bits", "32");
  SeedText(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, key, "Bits", "64");
  EXPECT_EQ(Read("Read Registry", "2", key, "Bits"), "32");
  runner.Run("Set 64 Bit Mode", {"", "", "TRUE"});
  EXPECT_EQ(Read("Read Registry", "2", key, "Bits"), "64");
  EXPECT_EQ(RegistryViewAccess(), kKeyWow64_32Key);  // back to the default after the command
  // These parameters leave 64-bit mode, so Check reads the 32-bit view again.
  runner.Run("Set 64 Bit Mode", {"TRUE", "", ""});
  EXPECT_EQ(Read("Check Registry", "2", key, "Bits"), "32");
  // Without the WOW64 test (older Windows) no view flag is added: the process's own view.
  TPlatform noWow64 = Platform();
  noWow64.wow64 = nullptr;
  tarn::test::TPlatformScope scope(noWow64);
  runner.Run("Set 64 Bit Mode", {"", "", "TRUE"});
  EXPECT_EQ(Read("Read Registry", "2", key, "Bits"), "32");
}

// ---- Delete Registry ---------------------------------------------------------------------------------------

TEST_F(WinCommands, DeleteRegistryValueAndKeyWithSubkeys) {
  const std::string key = TestKey() + "\\Del";
  SeedText(HKEY_CURRENT_USER, 0, key, "Keep", "1");
  SeedText(HKEY_CURRENT_USER, 0, key, "Gone", "1");
  SeedText(HKEY_CURRENT_USER, 0, key + "\\Sub\\Deeper", "x", "1");
  runner.Run("Delete Registry", {"1", key, "Gone", "FALSE"});
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, 0, key, "Gone"));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, 0, key, "Keep"));
  // Deleting a value below a missing key is expected to raise no error.
  runner.Run("Delete Registry", {"1", key + "\\Missing", "Gone", "FALSE"});  // silent
  // With the flag TRUE the whole key, including its nested subkeys, goes; the trailing backslash
  // is accepted, and the parent TestKey() is kept.
  runner.Run("Delete Registry", {"1", key + "\\", "", "TRUE"});
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, 0, key));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, 0, TestKey()));
  runner.Run("Delete Registry", {"1", key, "", "TRUE"});  // already gone: silent
}

// In 64-bit mode only the 64-bit view's subtree is deleted and the 32-bit copy survives. Leaving
// the mode then lets the same command delete the 32-bit copy.
TEST_F(WinCommands, DeleteRegistryIn64BitModeDeletesTheSubtreeInThe64BitView) {
  ASSERT_TRUE(IsWow64());
  const std::string key = TestKey() + "\\Del64";
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) SeedText(HKEY_LOCAL_MACHINE, view, key + "\\A\\B", "x", "1");
  runner.Run("Set 64 Bit Mode", {"", "", "TRUE"});
  runner.Run("Delete Registry", {"2", key, "", "TRUE"});
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, key));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key + "\\A\\B"));
  runner.Run("Set 64 Bit Mode", {"TRUE", "", ""});
  runner.Run("Delete Registry", {"2", key, "", "TRUE"});
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key));
}

// Each path is empty after expansion or made only of backslashes, so it would name the root
// itself. All of them are refused with both flag values.
TEST_F(WinCommands, DeleteRegistryRefusesAnEmptyKeyPath) {
  SeedText(HKEY_CURRENT_USER, 0, TestKey() + "\\Guard", "x", "1");
  Variables().SetValue("EMPTY", "");
  for (const std::string& path : {std::string("$EMPTY$"), std::string(""), std::string("\\"), std::string("\\\\\\")}) {
    for (const char* flag : {"TRUE", "FALSE"}) {
      std::string err = runner.ErrorOf("Delete Registry", {"1", path, "x", flag});
      EXPECT_NE(err.find("refused"), std::string::npos) << "path \"" << path << "\": " << err;
    }
  }
  // Software under HKCU and the guard value both survive, so none of the refused calls deleted
  // anything.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, 0, "Software"));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, 0, TestKey() + "\\Guard", "x"));
}

// ---- Get INI File Settings -------------------------------------------------------------------------------

TEST_F(WinCommands, GetIniFileSettings) {
  // Section and key names match regardless of case. A missing key, an empty key name and an empty
  // section name all give an empty result, written over the stale value.
  std::string ini = dir + "settings.ini";
  WriteFileText(ini, "[Main]\r\nName=Acme Tool\r\nEmpty=\r\n[Other]\r\nName=x\r\n");
  Variables().SetValue("INI", ini);
  struct Case {
    std::string section, key, expected;
  } cases[] = {{"Main", "Name", "Acme Tool"}, {"main", "name", "Acme Tool"}, {"Other", "Name", "x"},
               {"Main", "Empty", ""},         {"Main", "Missing", ""},       {"Main", "", ""},
               {"", "Name", ""}};
  for (const Case& c : cases) {
    Variables().SetValue("R", "stale");
    runner.Run("Get INI File Settings", {"R", "$INI$", c.section, c.key});
    EXPECT_EQ(Var("R"), c.expected) << c.section << "/" << c.key;
  }
}

// ---- text files ------------------------------------------------------------------------------------------------

TEST_F(WinCommands, TextFilesRoundTrip) {
  std::string f = dir + "Lines.txt";
  // FALSE appends a line and TRUE puts it first, so "one" lands before "two". Lines end in CRLF.
  runner.Run("Write to Text File", {f, "two", "FALSE"});
  runner.Run("Write to Text File", {f, "one", "TRUE"});
  runner.Run("Write to Text File", {f, "three", "FALSE"});
  EXPECT_EQ(ReadFileText(f), "one\r\ntwo\r\nthree\r\n");
  std::vector<std::string> got;
  // Each read returns the next line, and the second variable becomes TRUE at the last line. The
  // fourth read starts over at "one". Alternating the spelling of the path shows that both
  // spellings share one read position.
  for (int i = 0; i < 4; ++i) {
    // The path is compared ignoring letter case: the upper-cased name is the same open file.
    runner.Run("Read from Text File", {i % 2 ? f : dir + "LINES.TXT", "L", "E"});
    got.push_back(Var("L") + "|" + Var("E"));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"one|FALSE", "two|FALSE", "three|TRUE", "one|FALSE"}));
}

// The read-only and hidden file is still written, keeping its old line and adding the new one, and
// both attributes are cleared afterwards.
TEST_F(WinCommands, WriteReplacesAReadOnlyFileAndClearsItsAttributes) {
  std::string f = dir + "ro.txt";
  WriteFileText(f, "old\r\n");
  SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  runner.Run("Write to Text File", {f, "new", "FALSE"});
  EXPECT_EQ(ReadFileText(f), "old\r\nnew\r\n");
  EXPECT_EQ(GetFileAttributesA(f.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
}

TEST_F(WinCommands, AFailedWriteKeepsTheFile) {
  std::string f = dir + "keep.txt";
  WriteFileText(f, "precious 1\r\nprecious 2\r\n");
  // The temporary sibling cannot be created: the file keeps its content and attributes.
  std::string blocker = f + ".tmp" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
  SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_READONLY);
  runner.Run("Write to Text File", {f, "new", "FALSE"});
  EXPECT_EQ(ReadFileText(f), "precious 1\r\nprecious 2\r\n");
  EXPECT_NE(GetFileAttributesA(f.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // Clears the read-only bit so the locked-file half and the folder cleanup can get at the file.
  SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A file that is open without sharing cannot be read: it is left alone.
  HANDLE lock = CreateFileA(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  runner.Run("Write to Text File", {f, "new", "FALSE"});
  CloseHandle(lock);
  EXPECT_EQ(ReadFileText(f), "precious 1\r\nprecious 2\r\n");
}

// Under WOW64 a 32-bit process's system32 paths are redirected to the SysWOW64 folder. 64-bit mode
// turns that off, so the write and the read reach the real system folder.
TEST_F(WinCommands, TextFilesIn64BitModeSeeTheRealSystemFolder) {
  ASSERT_TRUE(IsWow64());
  char sys[MAX_PATH], wow[MAX_PATH];
  GetWindowsDirectoryA(sys, MAX_PATH);
  ASSERT_GT(GetSystemWow64DirectoryA(wow, MAX_PATH), 0u);
  const std::string name = "tarn_textfile_" + std::to_string(GetCurrentProcessId()) + ".txt";
  const std::string system32 = std::string(sys) + "\\system32\\" + name;
  runner.Run("Set 64 Bit Mode", {"", "", "TRUE"});
  runner.Run("Write to Text File", {system32, "sixty-four", "FALSE"});
  runner.Run("Read from Text File", {system32, "L", "E"});
  EXPECT_EQ(Var("L"), "sixty-four");
  runner.Run("Set 64 Bit Mode", {"TRUE", "", ""});
  // Outside 64-bit mode the same path reaches the 32-bit system folder, where nothing was written.
  EXPECT_EQ(ReadFileText(std::string(wow) + "\\" + name), "<missing>");
  {
    // 64-bit mode is entered again so that the guard is active, which lets the test's own read and
    // delete reach the real folder. The guard ends with the block.
    runner.Run("Set 64 Bit Mode", {"", "", "TRUE"});
    TRedirectionOff off;
    EXPECT_EQ(ReadFileText(system32), "sixty-four\r\n");
    DeleteFileA(system32.c_str());
  }
}

// ---- Convert Path, Get Temporary File, Get Environment, Convert Case ---------------------------------

TEST_F(WinCommands, ConvertPathLongAndShortForms) {
  std::string folder = dir + "Long Folder Name";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  std::string file = folder + "\\Some File.txt";
  WriteFileText(file, "x");
  char shortBuf[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(file.c_str(), shortBuf, MAX_PATH), 0u);
  std::string shortForm = shortBuf;

  Variables().SetValue("P", file);
  // TRUE gives the 8.3 short form and FALSE turns it back into the long form.
  runner.Run("Convert Path", {"P", "TRUE"});
  EXPECT_EQ(Var("P"), shortForm);
  runner.Run("Convert Path", {"P", "FALSE"});
  EXPECT_EQ(Var("P"), file);

  char lower[MAX_PATH];
  strcpy(lower, file.c_str());
  CharLowerA(lower);
  // The lower-case path in quotes with a trailing backslash comes back spelled as on disk. The
  // comparison skips the first two characters, the drive letter and colon, whose case is not
  // checked.
  Variables().SetValue("P", std::string("\"") + lower + "\\\"");  // quotes and a trailing backslash go
  runner.Run("Convert Path", {"P", "FALSE"});
  EXPECT_EQ(Var("P").substr(2), file.substr(2));  // every component spelled as on disk

  // A path with missing components, a wildcard, or a missing file with TRUE comes back unchanged.
  Variables().SetValue("P", folder + "\\not here\\Deeper");
  runner.Run("Convert Path", {"P", "FALSE"});
  EXPECT_EQ(Var("P"), folder + "\\not here\\Deeper");
  Variables().SetValue("P", dir + "*");
  runner.Run("Convert Path", {"P", "FALSE"});
  EXPECT_EQ(Var("P"), dir + "*");
  Variables().SetValue("P", folder + "\\missing.txt");
  runner.Run("Convert Path", {"P", "TRUE"});  // no short form: the path stays as it is
  EXPECT_EQ(Var("P"), folder + "\\missing.txt");
}

TEST_F(WinCommands, GetTemporaryFileInTheEngineTempFolder) {
  // The engine's temp folder is swapped for the test folder and restored straight after the
  // command.
  std::string saved = Launcher().TempFolder;
  Launcher().TempFolder = dir;
  runner.Run("Get Temporary File", {"$TMPF$"});
  Launcher().TempFolder = saved;
  std::string t = Var("TMPF");
  // The name is expected to be the folder followed by "oru", and the file to exist empty. "$TMPF$"
  // and "TMPF2" both name a result variable, and the second call uses the restored folder.
  ASSERT_EQ(t.substr(0, dir.size()), dir);
  EXPECT_EQ(t.substr(dir.size(), 3), "oru");
  EXPECT_EQ(ReadFileText(t), "");
  runner.Run("Get Temporary File", {"TMPF2"});
  EXPECT_NE(Var("TMPF2"), "");
  EXPECT_NE(Var("TMPF2"), t);
  DeleteFileA(Var("TMPF2").c_str());
}

TEST_F(WinCommands, GetEnvironment) {
  SetEnvironmentVariableA("TARN_TEST_ENV", "some value");
  Variables().SetValue("N", "TARN_TEST_ENV");
  // "$N$" expands to the variable's name first. An undefined name comes back wrapped in percent
  // signs.
  runner.Run("Get Environment", {"$N$", "R"});
  EXPECT_EQ(Var("R"), "some value");
  runner.Run("Get Environment", {"TARN_UNDEFINED_NAME_XYZ", "R"});
  EXPECT_EQ(Var("R"), "%TARN_UNDEFINED_NAME_XYZ%");
  // An empty name lists the whole environment, with $NEWLINE$ markers between entries and no NULs.
  // Wrapping the text in markers lets the first and last entries match the search too.
  runner.Run("Get Environment", {"", "ALL"});
  std::string all = "$NEWLINE$" + Var("ALL") + "$NEWLINE$";
  EXPECT_NE(all.find("$NEWLINE$TARN_TEST_ENV=some value$NEWLINE$"), std::string::npos);
  EXPECT_EQ(all.find('\0'), std::string::npos);
  SetEnvironmentVariableA("TARN_TEST_ENV", nullptr);
}

TEST_F(WinCommands, ConvertCaseByTheUserLocale) {
  Variables().SetValue("T", "Acme \xE9t\xE9");
  runner.Run("Convert Case", {"T", "TRUE"});
  // Case conversion follows the ANSI code page. In 1252, 0xE9 becomes 0xC9; in other code pages
  // only the ASCII part is checked.
  if (GetACP() == 1252) {
    EXPECT_EQ(Var("T"), "ACME \xC9T\xC9");
  } else {
    EXPECT_EQ(Var("T").substr(0, 5), "ACME ");
  }
  runner.Run("Convert Case", {"T", "FALSE"});
  EXPECT_EQ(Var("T").substr(0, 5), "acme ");
}

}  // namespace
