/*
 * Tests the plug-in rules as tables: where a plug-in library's path lies, when locating it fetches
 * a media block, reads the installed sources or asks the user, which variables text comes back
 * from a plug-in call, and how that text survives a round trip. World models a file system as a
 * set of paths and logs each hook call in order, so tests compare the log with the calls they
 * expect. LocatePluginLibrary takes the TPluginFolders by reference and may move its data folders,
 * so tests check them after each call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "plugins/PluginRules.h"
#include "variables/VariableManager.h"

using namespace tarn;

namespace {

// Both data folders start equal, so a test can see whether locating moves them together;
// packageFile is the name the patch-build case looks for in the data folder.
TPluginFolders Folders(int buildMode) {
  TPluginFolders f;
  f.supportFolder = "C:\\Temp\\oru1\\";
  f.dataFolder = f.pluginDataFolder = "D:\\setup\\data\\";
  f.packageFile = "setup.msi";
  f.buildMode = buildMode;
  return f;
}

// A file system of the listed files and a log of what locating asked for.
struct World {
  // fileExists matches these strings exactly, so letter case and separators must be written as the
  // code builds them.
  std::set<std::string> files;
  std::string registration;
  // Entries read "fetch <block>", "registration" or "ask", in call order.
  std::vector<std::string> calls;
  // Empty means the user gave no sources; a folder is where locating goes on.
  std::optional<std::string> answer;
  // Each hook captures this, so the World must outlive every hook set it returns.
  TPluginLocateHooks Hooks() {
    TPluginLocateHooks h;
    h.fileExists = [this](const std::string& p) { return files.count(p) > 0; };
    h.fetchMediaBlock = [this](const std::string& b) { calls.push_back("fetch " + b); };
    h.installedSourceFolder = [this] {
      calls.push_back("registration");
      return registration;
    };
    h.askForSources = [this] {
      calls.push_back("ask");
      return answer;
    };
    return h;
  }
};

}  // namespace

// Without a media block only the bare file name counts: an absolute, a relative "..\\" or a
// forward-slash path all become the support folder plus "ex.dll". With a block the file keeps its
// subfolders, so "sub\\ex.dll" under BLOCK1 ends at D:\setup\data\BLOCK1\sub\ex.dll.
TEST(PluginLibraryPath, SupportFolderWithoutMediaBlockDataFolderWithOne) {
  struct Case {
    const char* media;
    const char* file;
    const char* path;
  } cases[] = {
      {"", "ex.dll", "C:\\Temp\\oru1\\ex.dll"},
      {"", "C:\\Authoring\\Plugins\\ex.dll", "C:\\Temp\\oru1\\ex.dll"},
      {"", "..\\other\\ex.dll", "C:\\Temp\\oru1\\ex.dll"},
      {"", "plugins/ex.dll", "C:\\Temp\\oru1\\ex.dll"},
      {"BLOCK1\\", "ex.dll", "D:\\setup\\data\\BLOCK1\\ex.dll"},
      {"BLOCK1\\", "sub\\ex.dll", "D:\\setup\\data\\BLOCK1\\sub\\ex.dll"},
  };
  for (const Case& c : cases) EXPECT_EQ(PluginLibraryPath(c.media, c.file, Folders(0)), c.path) << c.file;
}

// In ordinary (0), web (2) and patch (3) builds alike, no media block means Found in the support
// folder with no hook called and the data folder left as it was.
TEST(LocatePluginLibrary, WithoutMediaBlockNothingIsAskedInAnyBuild) {
  for (int mode : {0, 2, 3}) {
    World w;
    TPluginFolders f = Folders(mode);
    TPluginLocation at = LocatePluginLibrary("", "X:\\far\\ex.dll", f, w.Hooks());
    EXPECT_EQ(at.end, TPluginLocateEnd::Found);
    EXPECT_EQ(at.path, "C:\\Temp\\oru1\\ex.dll");
    EXPECT_TRUE(w.calls.empty()) << mode;
    EXPECT_EQ(f.dataFolder, "D:\\setup\\data\\");
  }
}

// One World serves both builds, so the log must still be empty after the second: finding the file
// needs no fetch, registration read or question.
TEST(LocatePluginLibrary, MediaBlockInTheDataFolder) {
  World w;
  w.files = {"D:\\setup\\data\\B\\ex.dll"};
  for (int mode : {0, 3}) {
    TPluginFolders f = Folders(mode);
    TPluginLocation at = LocatePluginLibrary("B\\", "ex.dll", f, w.Hooks());
    EXPECT_EQ(at.path, "D:\\setup\\data\\B\\ex.dll");
    EXPECT_TRUE(w.calls.empty());
  }
}

// The web build fetches the block once and builds the path from pluginDataFolder rather than
// dataFolder, without asking whether the file exists afterwards.
TEST(LocatePluginLibrary, WebBuildFetchesTheBlockAndNeverAsks) {
  World w;
  TPluginFolders f = Folders(2);
  f.pluginDataFolder = "C:\\Cache\\{R}\\";
  TPluginLocation at = LocatePluginLibrary("WEB1\\", "ex.dll", f, w.Hooks());
  EXPECT_EQ(at.end, TPluginLocateEnd::Found);
  EXPECT_EQ(at.path, "C:\\Cache\\{R}\\WEB1\\ex.dll");
  EXPECT_EQ(w.calls, std::vector<std::string>{"fetch WEB1\\"});
}

// An ordinary build asks exactly once. Declining leaves both folders unchanged and ends
// SourcesMissing; an answer moves both folders there and ends Found at the answer plus
// "B\\ex.dll", although fileExists reports no file at all.
TEST(LocatePluginLibrary, MissingLibraryAsksForTheSources) {
  struct Case {
    std::optional<std::string> answer;
    TPluginLocateEnd end;
    const char* path;
    const char* folder;
  } cases[] = {
      {std::nullopt, TPluginLocateEnd::SourcesMissing, "", "D:\\setup\\data\\"},
      {std::string("E:\\cd\\data\\"), TPluginLocateEnd::Found, "E:\\cd\\data\\B\\ex.dll", "E:\\cd\\data\\"},
  };
  for (const Case& c : cases) {
    World w;
    w.answer = c.answer;
    TPluginFolders f = Folders(0);
    TPluginLocation at = LocatePluginLibrary("B\\", "ex.dll", f, w.Hooks());
    EXPECT_EQ(at.end, c.end);
    if (c.end == TPluginLocateEnd::Found) {
      EXPECT_EQ(at.path, c.path);
    }
    EXPECT_EQ(f.dataFolder, c.folder);
    EXPECT_EQ(f.pluginDataFolder, c.folder);
    EXPECT_EQ(w.calls, std::vector<std::string>{"ask"});  // an ordinary build has no registration to try
  }
}

// A patch build tries the registered sources, or the package-source override when one is set. A
// folder holding B\ex.dll becomes both data folders, and the override G:\src gains a trailing
// backslash. If the package file sits in the current data folder, that folder is kept and the user
// is asked; with nothing found anywhere, the folders end at the registration's folder and the user
// is still asked.
TEST(LocatePluginLibrary, PatchBuildTurnsToTheInstalledSources) {
  struct Case {
    const char* name;
    std::string override;
    std::set<std::string> files;
    const char* folder;      // where the data folder ends
    bool asked;
  } cases[] = {
      {"registration", "", {"F:\\orig\\B\\ex.dll"}, "F:\\orig\\", false},
      {"override", "G:\\src", {"G:\\src\\B\\ex.dll"}, "G:\\src\\", false},
      {"package here keeps the data folder", "", {"D:\\setup\\data\\setup.msi"}, "D:\\setup\\data\\", true},
      {"nothing anywhere", "", {}, "F:\\orig\\", true},
  };
  for (const Case& c : cases) {
    World w;
    w.registration = "F:\\orig\\";
    w.files = c.files;
    TPluginFolders f = Folders(3);
    f.packageSourceOverride = c.override;
    TPluginLocation at = LocatePluginLibrary("B\\", "ex.dll", f, w.Hooks());
    EXPECT_EQ(f.dataFolder, c.folder) << c.name;
    EXPECT_EQ(f.pluginDataFolder, c.folder) << c.name;
    // Only the last logged call is compared, so a registration read before the question does not
    // change the result.
    EXPECT_EQ(w.calls.back() == "ask", c.asked) << c.name;
    EXPECT_EQ(at.end, c.asked ? TPluginLocateEnd::SourcesMissing : TPluginLocateEnd::Found) << c.name;
    if (!c.asked) {
      EXPECT_EQ(at.path, std::string(c.folder) + "B\\ex.dll") << c.name;
    }
  }
}

// The exported text is given back unchanged unless the library loaded, the first call did not
// fail, its result is a length from 0 to the limit and the second call did not fail. Only then
// does the returned text count, and an empty text with length 0 counts too.
TEST(PluginCallOutcome, FailedCallsLeaveTheVariablesAsTheyWere) {
  const std::string exported = "A,1,B,2";
  struct Case {
    const char* name;
    bool loaded, firstFailed;
    int32_t first;
    bool secondFailed;
    const char* returned;
    const char* imported;
  } cases[] = {
      {"not loaded", false, false, -1, false, "", "A,1,B,2"},
      {"crash in the first call", true, true, -1, false, "", "A,1,B,2"},
      {"-1", true, false, -1, false, "", "A,1,B,2"},
      {"other negative length", true, false, -7, false, "", "A,1,B,2"},
      {"length beyond the limit", true, false, INT32_MAX, false, "", "A,1,B,2"},
      {"failed second call (an earlier text must not come back)", true, false, 3, true, "A,9", "A,1,B,2"},
      {"success", true, false, 3, false, "A,9", "A,9"},
      {"empty text given back", true, false, 0, false, "", ""},
  };
  for (const Case& c : cases) {
    TPluginCall call;
    call.loaded = c.loaded;
    call.firstFailed = c.firstFailed;
    call.firstResult = c.first;
    call.secondFailed = c.secondFailed;
    call.returnedText = c.returned;
    EXPECT_EQ(TextToImport(call, exported), c.imported) << c.name;
  }
}

TEST(PluginCallOutcome, BufferSizeAndBoundedText) {
  // A length from 0 to kMaxPluginText needs one extra byte, so 10 gives 11; a negative length or
  // one past the limit gives 0.
  EXPECT_EQ(PluginBufferSize(-1), 0u);
  EXPECT_EQ(PluginBufferSize(-2), 0u);
  EXPECT_EQ(PluginBufferSize(0), 1u);
  EXPECT_EQ(PluginBufferSize(10), 11u);
  EXPECT_EQ(PluginBufferSize(static_cast<int32_t>(kMaxPluginText)), static_cast<size_t>(kMaxPluginText) + 1);
  EXPECT_EQ(PluginBufferSize(static_cast<int32_t>(kMaxPluginText) + 1), 0u);

  // The text ends at the first NUL or after the given count, whichever comes first, and a null
  // buffer gives an empty text.
  const char noNul[4] = {'A', ',', '1', 'X'};
  EXPECT_EQ(BoundedPluginText(noNul, 3), "A,1");  // never past the buffer
  const char early[6] = {'A', ',', '1', '\0', 'Z', 'Z'};
  EXPECT_EQ(BoundedPluginText(early, 6), "A,1");
  EXPECT_EQ(BoundedPluginText(nullptr, 5), "");
}

// The variables text a plug-in receives and gives back: what it does to the items
// survives the way back, whatever the values hold.
TEST(PluginVariablesText, RoundTripThroughAPlugin) {
  // Importing replaces the whole store, so GONE disappears and six remain: five kept plus "NEW,
  // ONE". Quotes, commas, outer blanks, tabs and an empty value all come back as they were set.
  TVariableManager store;
  store.SetValue("TITLE", "My \"best\" product");
  store.SetValue("LIST", "a,b, c");
  store.SetValue("BLANKS", "  two  ");
  store.SetValue("GONE", "x");
  store.SetValue("TAB", "a\tb");
  store.SetValue("LAST", "");
  std::string text = store.ExportVariables();
  // The empty last value leaves the text ending in "LAST," with nothing after the comma.
  ASSERT_EQ(text.substr(text.size() - 5), "LAST,");

  // The plug-in's side: split, change one, remove one, add one, join.
  std::vector<std::string> items = FromCommaText(text);
  std::vector<std::string> back;
  // Items are taken as name/value pairs; a lone trailing item would be dropped.
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (items[i] == "GONE") continue;
    back.push_back(items[i]);
    back.push_back(items[i] == "LIST" ? items[i + 1] + ",d" : items[i + 1]);
  }
  back.push_back("NEW, ONE");
  back.push_back("");
  store.ImportVariables(ToCommaText(back));

  EXPECT_EQ(store.GetValue("TITLE"), "My \"best\" product");
  EXPECT_EQ(store.GetValue("LIST"), "a,b, c,d");
  EXPECT_EQ(store.GetValue("BLANKS"), "  two  ");
  EXPECT_EQ(store.GetValue("TAB"), "a\tb");
  EXPECT_TRUE(store.Exists("LAST"));
  EXPECT_EQ(store.GetValue("LAST"), "");
  EXPECT_FALSE(store.Exists("GONE"));
  EXPECT_TRUE(store.Exists("NEW, ONE"));
  EXPECT_EQ(store.Count(), 6u);
}

// Plug-ins written elsewhere quote differently: every item quoted, or none that need not be.
TEST(PluginVariablesText, TextsQuotedOtherwiseImportAlike) {
  // Fully quoted items, quoting only where needed with doubled quotes, and a trailing empty item
  // all import alike; OLD is gone after each import because importing replaces the store.
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> vars;
  } cases[] = {
      {"\"A\",\"1\",\"B\",\"\"", {{"A", "1"}, {"B", ""}}},
      {"A,\"x,\"\"y\"\"\",B,", {{"A", "x,\"y\""}, {"B", ""}}},
      {"A,1,A,2", {{"A", "2"}}},  // a later item of the same name wins
  };
  for (const Case& c : cases) {
    TVariableManager store;
    store.SetValue("OLD", "1");
    store.ImportVariables(c.text);
    EXPECT_EQ(store.Count(), c.vars.size()) << c.text;
    for (const auto& [n, v] : c.vars) EXPECT_EQ(store.GetValue(n), v) << c.text;
    EXPECT_FALSE(store.Exists("OLD"));
  }
}
