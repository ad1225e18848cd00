// The bootstrap's decisions and the cache-folder policy as tables: the Windows side
// only gathers the facts (product state, package code, registry, special folders).
#include <gtest/gtest.h>

#include <map>

#include "script/BootstrapRules.h"

using namespace tarn;

namespace {

// The installed package's code is compared with this revision; the lower-case copy below must
// still match, so letter case does not count.
const char* kRev = "{0E9B8C7D-6F5A-4B3C-2D1E-0F9A8B7C6D5E}";

// The first four inputs go to DecideBootstrap after this revision; the last four are the flags it
// must set.
struct BootCase {
  const char* why;
  bool installed;
  std::optional<std::string> code;
  bool loadOld, instanceFile;
  bool upgrade, maintenance, loadOldData, newInstance;
};

// Not installed sets nothing. An installed product whose code matches means maintenance, one that
// differs means an upgrade, an unread code counts as maintenance, but an empty code read counts as
// another package. Old data loads only on an upgrade that wants it, and an instance file rules out
// a new instance.
TEST(BootstrapRules, MaintenanceAndUpgradeDecisions) {
  const std::string lower = "{0e9b8c7d-6f5a-4b3c-2d1e-0f9a8b7c6d5e}";
  const BootCase cases[] = {
      {"not installed", false, std::nullopt, true, false, false, false, false, false},
      {"not installed, a stale code", false, "{OTHER}", true, false, false, false, false, false},
      {"same package", true, kRev, false, false, false, true, false, true},
      {"same package, letter case aside", true, lower, false, false, false, true, false, true},
      {"same package, a new instance's data", true, kRev, false, true, false, true, false, false},
      {"other package", true, "{11111111-2222-3333-4444-555555555555}", false, false, true, false, false, true},
      {"other package, old data wanted", true, "{11111111-2222-3333-4444-555555555555}", true, false, true, false,
       true, true},
      {"other package, instance.dat", true, "{1}", true, true, true, false, true, false},
      {"code unreadable: maintenance", true, std::nullopt, true, false, false, true, false, true},
      {"empty code read: another package", true, "", false, false, true, false, false, true},
  };
  for (const BootCase& c : cases) {
    TBootstrapDecision d = DecideBootstrap(c.installed, c.code, kRev, c.loadOld, c.instanceFile);
    EXPECT_EQ(d.needsUpgrade, c.upgrade) << c.why;
    EXPECT_EQ(d.maintenance, c.maintenance) << c.why;
    EXPECT_EQ(d.loadOldData, c.loadOldData) << c.why;
    EXPECT_EQ(d.newInstance, c.newInstance) << c.why;
  }
}

// The program is the quoted part without its arguments, or the rest of the text when the quote
// never closes; an unquoted path without spaces is returned whole, and "" or an empty quoted pair
// give "".
TEST(BootstrapRules, UninstallStringProgram) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"C:\\Cache\\{R}\\setup.exe\" /x", "C:\\Cache\\{R}\\setup.exe"},
      {"C:\\Cache\\{R}\\setup.exe", "C:\\Cache\\{R}\\setup.exe"},
      {"\"C:\\Cache\\{R}\\setup.exe", "C:\\Cache\\{R}\\setup.exe"},
      {"", ""},
      {"\"\"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(UninstallStringProgram(in), out) << in;
}

// The override wins first, then this revision's registered folder (the machine's before the
// user's), then Common Files on Win9x, the common data folder when machine-wide, and otherwise
// local, then roaming application data.
TEST(BootstrapRules, CacheBaseFallsBackInOrder) {
  std::map<TCacheFolderKind, std::string> folders = {
      {TCacheFolderKind::ProgramFilesCommon, "C:\\Program Files\\Common Files\\"},
      {TCacheFolderKind::CommonAppData, "C:\\ProgramData\\"},
      {TCacheFolderKind::LocalAppData, "C:\\Users\\u\\AppData\\Local\\"},
      {TCacheFolderKind::AppData, "C:\\Users\\u\\AppData\\Roaming\\"},
      {TCacheFolderKind::DesktopDirectory, "C:\\Users\\u\\Desktop\\"},
  };
  // The key is the machine-wide flag; an absent key means nothing is registered there.
  std::map<bool, std::string> registered;
  TCacheBaseFacts f;
  f.productGuid = "{P}";
  f.revisionGuid = "{R}";
  f.registeredFolder = [&](bool machine) -> std::optional<std::string> {
    auto it = registered.find(machine);
    return it == registered.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  // An empty folder counts as unavailable, so clearing one moves the choice down the list.
  f.folder = [&](TCacheFolderKind k) { return folders[k]; };

  EXPECT_EQ(ChooseCacheBase(f), "C:\\Users\\u\\AppData\\Local\\");
  f.machineWide = true;
  EXPECT_EQ(ChooseCacheBase(f), "C:\\ProgramData\\");
  // The registered folder of this revision wins, the machine's before the user's;
  // one of another revision does not count.
  registered[false] = "D:\\Mine\\{R}\\";
  // The revision folder "{R}" is cut off the registered path, leaving its parent D:\Mine\.
  EXPECT_EQ(ChooseCacheBase(f), "D:\\Mine\\");
  registered[true] = "E:\\Shared\\{R}";
  // The machine's registration wins, and "{R}" without a trailing backslash is cut off as well.
  EXPECT_EQ(ChooseCacheBase(f), "E:\\Shared\\");
  registered[true] = "E:\\Shared\\{OLD}";
  EXPECT_EQ(ChooseCacheBase(f), "D:\\Mine\\");
  f.overrideCache = "F:\\Override";
  // The override gains a trailing backslash.
  EXPECT_EQ(ChooseCacheBase(f), "F:\\Override\\");
  f.overrideCache.clear();
  registered.clear();
  f.win9x = true;
  // machineWide is still set here, so Win9x comes before the common data folder.
  EXPECT_EQ(ChooseCacheBase(f), "C:\\Program Files\\Common Files\\");
  f.win9x = false;
  f.machineWide = false;
  folders[TCacheFolderKind::LocalAppData] = "";
  EXPECT_EQ(ChooseCacheBase(f), "C:\\Users\\u\\AppData\\Roaming\\");
  folders[TCacheFolderKind::AppData] = "";
  // With both application-data folders empty, the expected base is "Application Data" under the
  // folder that holds the desktop.
  EXPECT_EQ(ChooseCacheBase(f), "C:\\Users\\u\\Application Data\\");
}

}  // namespace
