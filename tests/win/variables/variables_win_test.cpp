// Windows side of the variables area, run under Wine (64-bit prefix):
// 64-bit mode with file-system redirection and the registry view, USERNAME
// from the registry, DATE and TIME in the user locale's formats.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/Wow64.h"
#include "variables/PredefinedVariables.h"
#include "variables/VariableManager.h"
#include "platform/win32/WinSystemInfo.h"
#include "TestProcess.h"

using namespace tarn;

namespace {

// Installs the Win32 Wow64 platform for one test. The destructor calls ResetPlatform, so a test
// that switched to 64-bit mode does not leave it set for the next test.
struct Wow64Scope {
  Wow64Scope() : scope(TPlatform{.wow64 = &Win32Wow64Platform()}) {}
  ~Wow64Scope() { ResetPlatform(); }
  tarn::test::TPlatformScope scope;
};

std::string WindowsDir() {
  char buf[MAX_PATH];
  // The returned count is the length without the NUL, so the string holds only the path.
  UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
  return std::string(buf, n);
}

std::string Wow64SystemDir() {
  char buf[MAX_PATH];
  UINT n = GetSystemWow64DirectoryA(buf, MAX_PATH);
  // Empty when the call fails and returns 0.
  return n ? std::string(buf, n) : std::string();
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// True only when all 5 bytes were written. CREATE_ALWAYS replaces a probe left behind by an
// earlier run.
bool WriteProbe(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(h, "probe", 5, &written, nullptr);
  CloseHandle(h);
  return written == 5;
}

// The process id in the name keeps concurrent runs from touching each other's probe.
std::string ProbeName() { return "tarn_variables_probe_" + std::to_string(GetCurrentProcessId()) + ".tmp"; }

// Deletes the probe from both system folders whatever happens in the test.
struct ProbeCleanup {
  std::string name;
  // The inner block turns 64-bit mode on and redirection off, so system32 means the 64-bit folder.
  // After the guard ends, the second delete targets the 32-bit folder by its own name. A delete of
  // a file that is already gone just fails quietly.
  ~ProbeCleanup() {
    {
      Set64BitModeCommand({"", "", "TRUE"});
      TRedirectionOff off;
      DeleteFileA((WindowsDir() + "\\system32\\" + name).c_str());
    }
    DeleteFileA((Wow64SystemDir() + "\\" + name).c_str());
  }
};

}  // namespace

TEST(Wow64Win, PrefixIs64Bit) {
  Wow64Scope scope;
  ASSERT_TRUE(IsWow64()) << "the tests need a 64-bit Wine prefix";
  // Even in a 64-bit prefix, the default view access is the 32-bit one until a view guard is used
  // in 64-bit mode.
  EXPECT_EQ(RegistryViewAccess(), kKeyWow64_32Key);
}

TEST(Wow64Win, FileWriteWithRedirectionOffLandsIn64BitSystemFolder) {
  Wow64Scope scope;
  ASSERT_TRUE(IsWow64());
  const std::string name = ProbeName();
  ProbeCleanup cleanup{name};
  const std::string sys32 = WindowsDir() + "\\system32\\" + name;
  const std::string syswow = Wow64SystemDir() + "\\" + name;
  ASSERT_FALSE(syswow.empty());

  // Switches the platform into 64-bit mode; only then do the redirection guard and PlatformString
  // act as 64-bit.
  Set64BitModeCommand({"", "", "TRUE"});
  ASSERT_EQ(PlatformString(), "x64");
  {
    TRedirectionOff off;
    ASSERT_TRUE(off.Active());
    ASSERT_TRUE(WriteProbe(sys32));
    {
      TRedirectionOff nested;  // a nested guard must not switch redirection back on
    }
    EXPECT_TRUE(FileExists(sys32));
  }
  // Redirection is back on: system32 means syswow64 again, and the file is not there.
  EXPECT_FALSE(FileExists(sys32));
  // The write landed in the real system32, not in syswow64, which proves redirection was truly
  // off.
  EXPECT_FALSE(FileExists(syswow));
  {
    TRedirectionOff off;
    EXPECT_TRUE(FileExists(sys32));
    EXPECT_TRUE(DeleteFileA(sys32.c_str()));
  }

  // 32-bit mode: the guard does nothing and the write is redirected.
  ResetPlatform();
  {
    TRedirectionOff off;
    // After ResetPlatform the guard reports itself inactive, so the same system32 path is
    // redirected into syswow64.
    EXPECT_FALSE(off.Active());
    ASSERT_TRUE(WriteProbe(sys32));
  }
  EXPECT_TRUE(FileExists(syswow));
  EXPECT_TRUE(DeleteFileA(syswow.c_str()));
}

// Redirection is switched per thread. The worker never turned it off, so its system32 lookup goes
// to syswow64 and misses the file.
TEST(Wow64Win, RedirectionIsPerThread) {
  Wow64Scope scope;
  ASSERT_TRUE(IsWow64());
  const std::string name = ProbeName() + ".thread";
  ProbeCleanup cleanup{name};
  const std::string sys32 = WindowsDir() + "\\system32\\" + name;
  Set64BitModeCommand({"", "", "TRUE"});
  TRedirectionOff off;
  ASSERT_TRUE(WriteProbe(sys32));  // in the 64-bit folder
  // Starts true, so the expectation fails unless the worker actually reports false.
  bool seenByWorker = true;
  std::thread([&] { seenByWorker = FileExists(sys32); }).join();  // redirected: looks in syswow64
  EXPECT_FALSE(seenByWorker);
  EXPECT_TRUE(FileExists(sys32));
}

TEST(Wow64Win, RegistryWriteIn64BitViewIsVisibleOnlyThere) {
  Wow64Scope scope;
  ASSERT_TRUE(IsWow64());
  const char* parent = "Software\\TarnwickdaleTests";
  const char* key = "Software\\TarnwickdaleTests\\Variables64";
  // Deletes the key from both views so that leftovers from an earlier run in either view cannot
  // make the checks pass. It runs before the test as well as after it.
  auto cleanup = [&] {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key, view, 0);
      RegDeleteKeyExA(HKEY_LOCAL_MACHINE, parent, view, 0);  // only when empty
    }
  };
  cleanup();

  Set64BitModeCommand({"", "", "TRUE"});
  {
    TRegistryViewOn view;
    // Inside the guard in 64-bit mode the access flag is KEY_WOW64_64KEY, so the key below is
    // created in the 64-bit view.
    ASSERT_EQ(RegistryViewAccess(), static_cast<uint32_t>(KEY_WOW64_64KEY));
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS | RegistryViewAccess(), nullptr,
                              &h, nullptr),
              ERROR_SUCCESS);
    // The size of 3 is the two characters plus the NUL that REG_SZ data carries.
    ASSERT_EQ(RegSetValueExA(h, "Probe", 0, REG_SZ, reinterpret_cast<const BYTE*>("64"), 3), ERROR_SUCCESS);
    RegCloseKey(h);
  }
  EXPECT_EQ(RegistryViewAccess(), static_cast<uint32_t>(KEY_WOW64_32KEY));  // default again

  auto visible = [&](REGSAM view) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  };
  EXPECT_TRUE(visible(KEY_WOW64_64KEY));
  EXPECT_FALSE(visible(KEY_WOW64_32KEY));
  // Outside the guard the default view is the 32-bit one again, so the key is not found through it
  // either.
  EXPECT_FALSE(visible(RegistryViewAccess()));

  // In 32-bit mode the command view is the 32-bit one.
  ResetPlatform();
  {
    TRegistryViewOn view;
    EXPECT_EQ(RegistryViewAccess(), static_cast<uint32_t>(KEY_WOW64_32KEY));
  }
  cleanup();
  // Confirms the cleanup removed the key from the 64-bit view too.
  EXPECT_FALSE(visible(KEY_WOW64_64KEY));
}

namespace {
// Sets a string value for the test's duration and puts back what was there.
class TSeededValue {
 public:
  // If the key cannot be opened or created, h_ stays null, ok() is false and the destructor does
  // nothing. Otherwise the old value's type and bytes are saved before the new string is written.
  TSeededValue(HKEY root, const char* key, const char* name, const std::string& value) : key_(key), name_(name) {
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &h_, nullptr) !=
        ERROR_SUCCESS) {
      h_ = nullptr;
      return;
    }
    DWORD size = 0;
    // The first query passes no buffer, so it only learns whether the value exists, its type and
    // its size.
    had_ = RegQueryValueExA(h_, name, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS;
    if (had_) {
      old_.resize(size);
      RegQueryValueExA(h_, name, nullptr, &type_, reinterpret_cast<BYTE*>(old_.data()), &size);
      // Shrinks the buffer to the size the read actually returned.
      old_.resize(size);
    }
    // The size includes the NUL terminator that REG_SZ data carries.
    ok_ = RegSetValueExA(h_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  }
  // Puts the old bytes back with their original type, or deletes the value if it did not exist
  // before.
  ~TSeededValue() {
    if (!h_) return;
    if (had_)
      RegSetValueExA(h_, name_.c_str(), 0, type_, reinterpret_cast<const BYTE*>(old_.data()),
                     static_cast<DWORD>(old_.size()));
    else
      RegDeleteValueA(h_, name_.c_str());
    RegCloseKey(h_);
  }
  bool ok() const { return ok_; }

 private:
  std::string key_, name_;
  HKEY h_ = nullptr;
  bool had_ = false, ok_ = false;
  DWORD type_ = REG_SZ;
  std::string old_;
};
}  // namespace

TEST(SystemInfoWin, UserNameAndCompanyFromRegistry) {
  const char* key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  TSeededValue owner(HKEY_LOCAL_MACHINE, key, "RegisteredOwner", "Tarn Test Owner");
  // The organisation contains a comma, and the test expects it back whole in USERCOMPANY.
  TSeededValue org(HKEY_LOCAL_MACHINE, key, "RegisteredOrganization", "Tarn, Test Org");
  ASSERT_TRUE(owner.ok());
  ASSERT_TRUE(org.ok());

  TWin32SystemInfo sys;
  TVariableManager store;
  // The user name and company come from the initialisation definitions, built here with default
  // launcher facts.
  ApplyDefinitions(store, InitializationDefinitions(TLauncherFacts{}, sys));
  EXPECT_EQ(store.GetVariable("USERNAME"), "Tarn Test Owner");
  EXPECT_EQ(store.GetVariable("USERCOMPANY"), "Tarn, Test Org");
}

TEST(SystemInfoWin, DateAndTimeFollowTheUserLocale) {
  TWin32SystemInfo sys;
  TVariableManager store;
  // Formats today's date or the current time through the user-locale API directly, as the
  // reference for the variables.
  auto api = [](bool date) {
    char buf[256] = {0};
    if (date)
      GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, sizeof(buf));
    else
      GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buf, sizeof(buf));
    return std::string(buf);
  };
  // Reading the API before and after the refresh lets the check pass when the minute changes in
  // between. For example, 23:59 before and 0:00 after both count.
  std::string d1 = api(true), t1 = api(false);
  RefreshDateTime(store, sys);
  std::string d2 = api(true), t2 = api(false);
  std::string date = store.GetVariable("DATE"), time = store.GetVariable("TIME");
  EXPECT_FALSE(date.empty());
  EXPECT_TRUE(date == d1 || date == d2) << date << " vs " << d1;
  EXPECT_TRUE(time == t1 || time == t2) << time << " vs " << t1;
}

TEST(SystemInfoWin, AllUsersUnderWine) {
  // Wine reports every user as an elevated member of Administrators.
  TWin32SystemInfo sys;
  // Wine reports every user as an administrator, so ALLUSERS below is expected to be TRUE.
  EXPECT_FALSE(sys.IsWindows9x());
  EXPECT_TRUE(sys.InstallsForAllUsers());
  TVariableManager store;
  ApplyDefinitions(store, PreInitializationDefinitions(TLauncherFacts{}, sys));
  EXPECT_EQ(store.GetVariable("ALLUSERS"), "TRUE");
}

TEST(SystemInfoWin, DefaultTargetDirIsUnderProgramFiles) {
  TWin32SystemInfo sys;
  char buf[MAX_PATH] = {0};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, buf)));
  EXPECT_EQ(sys.ProgramFilesFolder(), buf);
  // The default target folder is Program Files plus the name, ending in a backslash.
  EXPECT_EQ(DefaultTargetDir(sys, "Acme"), std::string(buf) + "\\Acme\\");
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, buf)));
  EXPECT_EQ(sys.PersonalFolder(), buf);
}
