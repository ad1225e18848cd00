// The engine cache and product registration under Wine: the after-installation step
// through its own interface, in a cache base of the test's own (OVERRIDECACHE).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/win32/WinFiles.h"
#include "script/LauncherState.h"
#include "installer/win32/EngineCache.h"
#include "variables/VariableManager.h"
#include "WinTestFiles.h"
#include "WinTestRegistry.h"

using namespace tarn;

namespace {

const char* kProduct = "{7E57CACE-0000-4000-8000-000000000001}";
const char* kRevision = "{7E57CACE-0000-4000-8000-0000000000AA}";
const char* kTitle = "Tarnwickdale Cache Test";
const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// ASSERT_TRUE in a void helper ends only this helper on failure, so the calling SetUp goes on and
// the test still runs with the file missing.
void Write(const std::string& path, const std::string& text) { ASSERT_TRUE(WriteWholeFile(path, text)); }

// Reads through the 32-bit registry view. The tests compare its result with "<no key>" when the
// key is absent and with "<no value>" when only the value is absent.
std::string RegValue(HKEY root, const std::string& key, const char* value) {
  return tarn::test::ValueText(root, KEY_WOW64_32KEY, key, value);
}

class EngineCacheTest : public ::testing::Test {
 protected:
  // Each test gets new setup and cache-base folders. The four files written below are the ones the
  // install step is expected to copy into the cache folder.
  void SetUp() override {
    setup_ = tarn::test::FreshTempFolder("tarn-setup");
    base_ = tarn::test::FreshTempFolder("tarn-cachebase");
    TLauncherState& st = Launcher();
    st.SetupFolder = setup_;
    st.BaseName = "setup";
    st.ExePath = setup_ + "setup.exe";
    st.Stub = TStubData();
    st.Stub.Company = "Test Company";
    st.Stub.Contact = "Test Contact";
    Write(setup_ + "setup.exe", "engine");
    Write(setup_ + "setup.msi", "package");
    Write(setup_ + "setup.res", "archive");
    Write(setup_ + "oru.lib", "library");
    // EngineCache() hands out shared state, so it is reset whole here; otherwise a flag such as
    // NoCache set by one test's removal would carry into the next.
    TEngineCacheState& c = EngineCache();
    c = TEngineCacheState();
    c.ProductGuid = kProduct;
    c.RevisionGuid = kRevision;
    c.Title = kTitle;
    TVariableManager& v = Variables();
    v.ClearVariables();
    // Points the cache base at the test's own folder, so the cache folder becomes base_ + revision
    // GUID + "\\", as the first test checks.
    v.SetValue("OVERRIDECACHE", base_);
    v.SetValue("ALLUSERS", "FALSE");  // current-user registration: nothing machine-wide
    v.SetValue("TITLE", kTitle);
    // The C++ literal puts doubled backslashes into the variable's value, and the first test
    // expects InstallLocation with single ones, so the value is unescaped on its way to the
    // registry.
    v.SetValue("TARGETDIR", "C:\\\\Program Files\\\\Cache Test\\\\");
    v.SetValue("VOXL_COMPRESS_INSTALLER_CACHE", "TRUE");
  }
  // Removes the entries under both roots even after a failed check, so a leftover registration
  // cannot make a later test pass or fail.
  void TearDown() override {
    RemoveFolderTree(setup_);
    RemoveFolderTree(base_);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      RegDeleteTreeA(root, (std::string(kUninstall) + "\\" + kTitle).c_str());
      RegDeleteTreeA(root, (std::string(kUninstall) + "\\" + kProduct).c_str());
      RegDeleteTreeA(root, (std::string("SOFTWARE\\Corvalotte\\Tarnwickdale\\Ident.Cache\\") + kProduct).c_str());
    }
  }
  std::string setup_, base_;
};

}  // namespace

TEST_F(EngineCacheTest, InstallWritesCacheAndRegistrationAndRemovalUndoesThem) {
  std::string folder = base_ + kRevision + "\\";
  EXPECT_EQ(EngineCacheFolder(false), folder);
  // (true, false) is the install step and (false, true) the removal step.
  AfterInstallation(true, false);
  // Three of these seven files, setup.dat, setup.par and instance.dat, are not in the setup
  // folder, so the install step itself writes them.
  for (const char* f : {"setup.exe", "setup.msi", "setup.res", "oru.lib", "setup.dat", "setup.par", "instance.dat"})
    EXPECT_TRUE(FileExists(folder + f)) << f;
  std::string instance;
  ASSERT_TRUE(ReadWholeFile(folder + "instance.dat", &instance));
  EXPECT_EQ(instance, std::string(kProduct) + "\r\n" + kRevision + "\r\n" + kTitle + "\r\n");
  std::string key = std::string(kUninstall) + "\\" + kTitle;
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, key, "DisplayName"), kTitle);
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, key, "UninstallString"),
            "\"" + folder + "setup.exe\" REMOVE=TRUE MODIFY=FALSE");
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, key, "ModifyPath"), folder + "setup.exe");
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, key, "Publisher"), "Test Company");
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, key, "InstallLocation"), "C:\\Program Files\\Cache Test\\");
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, std::string(kUninstall) + "\\" + kProduct, "UninstallString"),
            folder + "setup.exe");
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, std::string("SOFTWARE\\Corvalotte\\Tarnwickdale\\Ident.Cache\\") + kProduct,
                     nullptr),
            folder);
  // With ALLUSERS FALSE the title entry must not appear under the machine root.
  EXPECT_FALSE(RegValue(HKEY_LOCAL_MACHINE, key, "DisplayName") == kTitle);

  // A maintenance run of the cached engine: copying onto itself changes nothing.
  Launcher().ExePath = folder + "setup.exe";
  Launcher().SetupFolder = folder;
  AfterInstallation(true, false);
  std::string engine;
  ASSERT_TRUE(ReadWholeFile(folder + "setup.exe", &engine));
  EXPECT_EQ(engine, "engine");

  AfterInstallation(false, true);
  EXPECT_FALSE(DirectoryExists(folder));
  EXPECT_TRUE(EngineCache().NoCache);
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, key, "DisplayName"), "<no key>");
  // The installer did not remove its uninstall entry (here it never made one): the
  // value this engine wrote there goes with the cache, and the key it created too.
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, std::string(kUninstall) + "\\" + kProduct, "UninstallString"), "<no key>");
}

// The product's uninstall key can hold values the engine did not write.
TEST_F(EngineCacheTest, RemovalKeepsWhatElseIsInTheProductUninstallEntry) {
  std::string folder = base_ + kRevision + "\\";
  std::string productKey = std::string(kUninstall) + "\\" + kProduct;
  AfterInstallation(true, false);
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, productKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // 11 bytes are the 10 characters of "Cache Test" and the terminating zero.
  RegSetValueExA(k, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>("Cache Test"), 11);
  RegCloseKey(k);
  AfterInstallation(false, true);
  // "<no value>" rather than "<no key>": the engine's value goes, but the key stays because
  // DisplayName still lives in it.
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, productKey, "UninstallString"), "<no value>");
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, productKey, "DisplayName"), "Cache Test");
}

TEST_F(EngineCacheTest, AllUsersRegistersInTheMachinesThirtyTwoBitView) {
  Variables().SetValue("ALLUSERS", "TRUE");
  AfterInstallation(true, false);
  std::string key = std::string(kUninstall) + "\\" + kTitle;
  EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, key, "DisplayName"), kTitle);
  HKEY h;
  // Opening the same path through the 64-bit view must fail, so the entry exists only in the
  // 32-bit view.
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &h), ERROR_SUCCESS)
      << "the entry must be in the 32-bit view only";
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, key, "DisplayName"), "<no key>");
  AfterInstallation(false, true);
  EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, key, "DisplayName"), "<no key>");
  EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Corvalotte\\Tarnwickdale\\Ident.Cache\\") + kProduct,
                     nullptr),
            "<no key>");
}

TEST_F(EngineCacheTest, RemovalWhileTheCachedEngineRunsRenamesTheFolder) {
  std::string folder = base_ + kRevision + "\\";
  AfterInstallation(true, false);
  // The cached engine is "running": its file is open without delete sharing.
  HANDLE h = CreateFileA((folder + "setup.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  AfterInstallation(false, true);
  CloseHandle(h);
  EXPECT_FALSE(DirectoryExists(folder));
  // The folder under its revision name is gone, and a folder named revision + "~0" exists instead.
  // It stays under base_, where TearDown removes it.
  EXPECT_TRUE(DirectoryExists(base_ + kRevision + "~0"));
}

TEST_F(EngineCacheTest, EmptyNamesNeverReachSharedFoldersOrKeys) {
  // Another product's entry, which an empty title must not touch.
  HKEY h;
  std::string other = std::string(kUninstall) + "\\Tarnwickdale Other Product";
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, other.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                            nullptr, &h, nullptr),
            ERROR_SUCCESS);
  // 6 bytes are "Other" and its terminating zero.
  RegSetValueExA(h, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>("Other"), 6);
  RegCloseKey(h);
  Write(base_ + "keep.txt", "the cache base holds other products");
  // With an empty revision and an empty title, the cache folder would be the cache base itself and
  // the title key would be the Uninstall key itself. So EngineCacheFolder must answer "" and
  // neither step may touch either of them.
  EngineCache().RevisionGuid = "";
  Variables().SetValue("TITLE", "");
  EXPECT_EQ(EngineCacheFolder(false), "");
  AfterInstallation(true, false);
  AfterInstallation(false, true);
  EXPECT_TRUE(FileExists(base_ + "keep.txt"));
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, other, "DisplayName"), "Other");
  // TearDown does not know this key, so the test deletes it itself.
  RegDeleteTreeA(HKEY_CURRENT_USER, other.c_str());
}
