// The component table's rules and the component state file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "TestFolder.h"
#include "commands/DataCommands.h"
#include "platform/Wow64.h"
#include "installer/ComponentTable.h"
#include "variables/VariableManager.h"
#include "TestProcess.h"

using namespace tarn;
using V = std::vector<std::string>;


namespace {

// Resets the process-wide table, variables, persisted names and platform string. The trailer test
// relies on this: each case starts from the Win32 platform and no persisted names.
void ResetAll() { tarn::test::ResetProcessState(); }

class ComponentTest : public ::testing::Test {
 protected:
  // Windows text files under Wine (ANSI paths, replace by MoveFileExA), the C library natively.
  tarn::test::TTestProcess process_;
  // Each test works on the process-wide table that the commands and the state-file functions also
  // use.
  TComponentTable& t = ComponentTable();
};

}  // namespace

// ---- table rules --------------------------------------------------------------------------------

TEST_F(ComponentTest, DefiningTwiceKeepsTheFirstSelectionAndTakesTheNewDescription) {
  t.Define("Docs", "first", false);
  // "DOCS" matches "Docs" regardless of case. The stored spelling, the first selection (false) and
  // the single size pair stay; only the description is replaced.
  t.Define("DOCS", "second", true);
  EXPECT_EQ(t.Names(), V{"Docs"});
  EXPECT_FALSE(t.State("docs"));
  EXPECT_EQ(t.Description("Docs"), "second");
  EXPECT_EQ(t.SizeList(), (V{"Docs", "0"}));  // one pair only
}

TEST_F(ComponentTest, DeletedThenRedefinedComesBack) {
  t.Define("Tools", "", true);
  t.Delete("tools");
  t.Delete("Tools");  // already deleted: not listed twice
  EXPECT_EQ(t.Deleted(), V{"tools"});
  // A deleted name reads as unselected and adds nothing to the sum, but its stored selection is
  // kept for a later redefinition.
  EXPECT_FALSE(t.State("Tools"));
  EXPECT_EQ(t.SelectedSizeSum(), 0);
  // Redefining clears the deletion. The false passed here is ignored because the name already has
  // a selection.
  t.Define("Tools", "", false);
  EXPECT_TRUE(t.Deleted().empty());
  EXPECT_TRUE(t.State("Tools"));  // the earlier selection stays
}

TEST_F(ComponentTest, CommandsOnMissingNamesDoNothing) {
  // Every mutator does nothing for an unknown name: it adds no list entry and no size pair.
  // SetSpace reports false.
  t.Delete("X");
  t.SetChoice("X", false);
  t.SetVisibility("X", false);
  t.SetState("X", true);
  EXPECT_FALSE(t.SetSpace("X", 5));
  EXPECT_TRUE(t.Deleted().empty() && t.Hidden().empty() && t.Fixed().empty() && t.SizeList().empty());
  EXPECT_FALSE(t.State("X"));
  EXPECT_EQ(t.Size("X"), 0);
  EXPECT_EQ(t.Description("X"), "");
}

TEST_F(ComponentTest, HiddenAndFixedThroughAncestors) {
  // "Toolsmith" checks that an ancestor must be followed by a backslash, not just share a prefix.
  for (const char* n : {"Tools", "Tools\\Viewer", "Tools\\Viewer\\Plugins", "Toolsmith", "Docs"}) t.Define(n, "", true);
  t.SetVisibility("Tools", false);
  // The choice is set through a lower-case path, so flags match full paths regardless of case.
  t.SetChoice("tools\\viewer", false);
  // Showing the child alone does not show it while its parent is hidden.
  t.SetVisibility("Tools\\Viewer", true);
  struct Case {
    const char* name;
    bool hidden, fixed;
  } cases[] = {
      {"Tools", true, false},
      {"Tools\\Viewer", true, true},
      {"TOOLS\\VIEWER\\PLUGINS", true, true},
      {"Toolsmith", false, false},  // a common prefix is not an ancestor
      {"Docs", false, false},
  };
  // A name is hidden in the tree when it or any backslash-separated ancestor is on the hidden
  // list. Fixed in the tree works the same way with the fixed list.
  for (const auto& c : cases) {
    EXPECT_EQ(t.IsHiddenInTree(c.name), c.hidden) << c.name;
    EXPECT_EQ(t.IsFixedInTree(c.name), c.fixed) << c.name;
  }
  // IsHidden looks only at the name's own entry, and the child was never listed.
  EXPECT_FALSE(t.IsHidden("Tools\\Viewer"));
}

TEST_F(ComponentTest, ChoiceAndVisibilityListsAddOnceAndRemoveTheFirstMatch) {
  t.Define("A", "", true);
  t.SetChoice("A", false);
  // The second call finds "A" already listed, regardless of case, and adds nothing.
  t.SetChoice("a", false);
  EXPECT_EQ(t.Fixed(), V{"A"});
  // A loaded file may list a name twice: true removes only the first.
  t.ReplaceFlagLists({}, {"A", "a"}, {"A", "a"});
  // Both lists hold "A" and "a". True removes only the first case-insensitive match, "A". The
  // remaining "a" keeps the name fixed in the tree.
  t.SetChoice("A", true);
  t.SetVisibility("A", true);
  EXPECT_EQ(t.Fixed(), V{"a"});
  EXPECT_EQ(t.Hidden(), V{"a"});
  EXPECT_TRUE(t.IsFixedInTree("A"));
}

TEST_F(ComponentTest, SizesFromTheStubDataAndSetSpace) {
  // The size list is flat name/size pairs. A size that is not a number, such as "x12", reads as 0.
  t.SetSizeList({"Core", "1000", "Docs", "250", "Extra", "x12"});
  t.Define("Core", "", true);
  t.Define("Docs", "", true);
  t.Define("Extra", "", true);
  // "New" has no pair, so Define appends "New", "0": the 6 given items plus 2 make 8.
  t.Define("New", "", true);
  EXPECT_EQ(t.Size("core"), 1000);
  EXPECT_EQ(t.Size("Extra"), 0);  // not a number
  EXPECT_EQ(t.SizeList().size(), 8u);  // "New" gained a "0" pair, the others had one
  EXPECT_TRUE(t.SetSpace("docs", 300));
  // SetSpace accepts negative sizes and overwrites the number in the name's pair.
  EXPECT_TRUE(t.SetSpace("New", -5));
  EXPECT_EQ(t.Size("Docs"), 300);
  // 1000 + 300 - 5 = 1295; Extra contributes 0.
  EXPECT_EQ(t.SelectedSizeSum(), 1000 + 300 - 5);
  t.SetState("Core", false);
  // With Core unselected: 300 - 5 = 295. The total subtracts the installed total, which is 0 here.
  EXPECT_EQ(t.TotalSelectedSize(), 295);
  t.SetInstalledSizeTotal(1300);
  // 295 - 1300 = -1005.
  EXPECT_EQ(t.TotalSelectedSize(), -1005);  // maintenance: deselecting gives a negative total
  // Reset clears the installed total but keeps the size list, including the 300 set for Docs.
  t.Reset();
  EXPECT_EQ(t.InstalledSizeTotal(), 0);
  EXPECT_EQ(t.Size("Docs"), 300);  // the size list survives a reset
}

TEST_F(ComponentTest, ASizeIsLookedUpByNameOnly) {
  // A component whose name equals another one's size does not read that size's neighbour.
  t.SetSizeList({"A", "500", "500", "7"});
  t.Define("500", "", true);
  // Only even positions are names. The pair at index 2 matches and yields 7. A plain search would
  // have found the "500" at index 1 and read the next item, "500".
  EXPECT_EQ(t.Size("500"), 7);
}

TEST_F(ComponentTest, NamesFollowTheLocaleCaseMappingInstalledLater) {
  // Names loaded before the locale's mapping is installed still match afterwards.
  t.Define("\xE9t\xE9", "", true);
  t.SetVisibility("\xE9t\xE9", false);
  // The mapping shifts a-z and 0xE0 to 0xFE (except 0xF7) down by 0x20, so 0xE9 becomes 0xC9.
  auto latin1 = [](std::string_view s) {
    std::string r(s);
    for (char& c : r) {
      unsigned char u = static_cast<unsigned char>(c);
      if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = static_cast<char>(u - 0x20);
    }
    return r;
  };
  {
    TPlatform latin1Platform = Platform();
    latin1Platform.upper = latin1;
    // Only the upper mapping is given and the lower one is cleared, so name comparison must work
    // with upper alone.
    latin1Platform.lower = nullptr;
    tarn::test::TPlatformScope scope(latin1Platform);
    // The name stored in lower case before this mapping is found under its upper-case form. Its
    // hidden flag also reaches a child written in mixed case.
    EXPECT_TRUE(t.Exists("\xC9T\xC9"));
    EXPECT_TRUE(t.IsHiddenInTree("\xC9t\xE9\\Sub"));
    // Matches the existing entry, so the name count stays 1 and the description is replaced.
    // Visibility true then removes the hidden entry stored in lower case.
    t.Define("\xC9T\xC9", "again", false);
    t.SetVisibility("\xC9T\xC9", true);
  }
  // Checked after the scope restores the earlier platform; the first stored spelling is still the
  // one listed.
  EXPECT_EQ(t.Names().size(), 1u);
  EXPECT_EQ(t.Description("\xE9t\xE9"), "again");
  EXPECT_TRUE(t.Hidden().empty());
}

TEST_F(ComponentTest, ListEndNameIsRefusedAndDescriptionsPad) {
  // "$" closes each list in the state file, so Define refuses it as a name.
  t.Define("$", "d", true);
  EXPECT_FALSE(t.Exists("$"));
  // One state for two names: the states are padded with "" and the descriptions with "" up to the
  // name count.
  t.AppendLoaded({"A", "B"}, {"TRUE"}, {}, {}, {});
  EXPECT_EQ(t.States(), (V{"TRUE", ""}));
  EXPECT_EQ(t.DescriptionAt(1), "");
  t.Define("B", "b", true);  // an empty state entry takes the selection
  EXPECT_EQ(t.States(), (V{"TRUE", "TRUE"}));
  EXPECT_EQ(t.Description("B"), "b");
  // Define on B did not touch A's empty description.
  EXPECT_EQ(t.Description("A"), "");
}

// ---- the state file -------------------------------------------------------------------------------

namespace {

// Builds the table and variables that kExampleFile describes. Core's size pair comes from
// SetSizeList, so in the size list it precedes the predefined component and Viewer. Each of those
// gets a "0" pair when defined.
void FillExample(TComponentTable& t) {
  t.SetSizeList({"Core", "1000"});
  t.Define(kPredefinedComponent, "", true);
  t.Define("Core", "core files", true);
  t.Define("Tools\\Viewer", "viewer", false);
  // Viewer is defined unselected and then deleted. It therefore appears in the names, as FALSE in
  // the states and in the deleted list.
  t.Delete("Tools\\Viewer");
  t.SetVisibility("Core", false);
  t.SetChoice("Core", false);
  Variables().SetValue("TARGETDIR", "C:\\App\\");
  Variables().SetValue("ALLUSERS", "TRUE");
  Variables().SetValue("STARTMENU", "App");
  // OVERRIDECACHE is defined empty. The trailer writes it as a name followed by an empty line.
  Variables().SetValue("OVERRIDECACHE", "");
  // The CRLF inside NOTES is written as $NEWLINE$ so that the value stays one line.
  Variables().SetValue("NOTES", "line1\r\nline2");
  Variables().SetValue("KEY", "abc");
  PersistedVariables().Add("NOTES");
  PersistedVariables().Add("KEY");
}

// Six lists, each closed by "$": names, states, deleted, hidden, fixed, then name/size pairs. Next
// come the TARGETDIR, ALLUSERS and STARTMENU values, the cache line, and the persisted name/value
// pairs. Last is the trailer: VOXL64WOW with the platform string, then OVERRIDECACHE with its
// value. Every item ends with CRLF.
const char* const kExampleFile =
    "VOXL-PREDEF-COMPONENT\r\nCore\r\nTools\\Viewer\r\n$\r\n"
    "TRUE\r\nTRUE\r\nFALSE\r\n$\r\n"
    "Tools\\Viewer\r\n$\r\n"
    "Core\r\n$\r\n"
    "Core\r\n$\r\n"
    "Core\r\n1000\r\nVOXL-PREDEF-COMPONENT\r\n0\r\nTools\\Viewer\r\n0\r\n$\r\n"
    "C:\\App\\\r\nTRUE\r\nApp\r\n"
    "C:\\DATA~1\r\n"
    "NOTES\r\nline1$NEWLINE$line2\r\nKEY\r\nabc\r\n"
    "VOXL64WOW\r\nx64\r\nOVERRIDECACHE\r\n\r\n";


}  // namespace

TEST_F(ComponentTest, FullFormIsLaidOutItemByItem) {
  FillExample(t);
  // Sets the platform string written after VOXL64WOW.
  SetPlatformString("x64");
  EXPECT_EQ(ComponentStateText(t, CurrentStateExtras(Variables(), PersistedVariables(), "C:\\DATA~1")), kExampleFile);
}

TEST_F(ComponentTest, LineBreaksNeverSplitAnEntry) {
  // A lone LF or CR would shift every later item; every line break becomes the marker.
  t.Define("A\nB", "", true);
  Variables().SetValue("TARGETDIR", "C:\\x\r\ny");
  Variables().SetValue("V", "1\n2\r3\r\n4");
  PersistedVariables().Add("V");
  // A name, a value and a persisted pair each hold a line break of some kind.
  std::string text = ComponentStateText(t, CurrentStateExtras(Variables(), PersistedVariables(), ""));
  auto f = ParseComponentState(text);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->names, V{"A$NEWLINE$B"});
  EXPECT_EQ(f->values[0], "C:\\x$NEWLINE$y");
  ASSERT_EQ(f->pairs.size(), 3u);
  // "1\n2\r3\r\n4": each LF, CR or CRLF becomes one marker, giving four pieces joined by three
  // markers.
  EXPECT_EQ(f->pairs[0], std::make_pair(std::string("V"), std::string("1$NEWLINE$2$NEWLINE$3$NEWLINE$4")));
  EXPECT_EQ(f->pairs[1].first, "VOXL64WOW");
}

TEST_F(ComponentTest, NormalModeRoundTrip) {
  FillExample(t);
  std::string text = ComponentStateText(t, CurrentStateExtras(Variables(), PersistedVariables(), "C:\\DATA~1"));
  // The file is read back into an emptied table whose size list holds only this build's Core pair.
  ResetAll();
  t.SetSizeList({"Core", "1000"});
  auto f = ParseComponentState(text);
  ASSERT_TRUE(f);
  std::string cached;
  // Normal mode takes the names, states and flag lists from the file. It passes the cache line out
  // through cached, and it restores the values and the persisted pairs.
  ApplyComponentState(*f, TLoadMode::Normal, false, t, Variables(), PersistedVariables(), &cached);
  EXPECT_EQ(t.Names(), (V{kPredefinedComponent, "Core", "Tools\\Viewer"}));
  EXPECT_EQ(t.States(), (V{"TRUE", "TRUE", "FALSE"}));
  EXPECT_EQ(t.Deleted(), V{"Tools\\Viewer"});
  EXPECT_EQ(t.Hidden(), V{"Core"});
  EXPECT_EQ(t.Fixed(), V{"Core"});
  // Loaded sizes follow this build's.
  EXPECT_EQ(t.SizeList(), (V{"Core", "1000", "Core", "1000", kPredefinedComponent, "0", "Tools\\Viewer", "0"}));
  EXPECT_EQ(cached, "C:\\DATA~1");
  EXPECT_EQ(Variables().GetVariable("TARGETDIR"), "C:\\App\\");
  EXPECT_EQ(Variables().GetVariable("ALLUSERS"), "TRUE");
  EXPECT_EQ(Variables().GetVariable("STARTMENU"), "App");
  // On load the marker is not turned back into a line break, so the variable holds it literally.
  EXPECT_EQ(Variables().GetVariable("NOTES"), "line1$NEWLINE$line2");  // the marker stays
  EXPECT_EQ(Variables().GetVariable("KEY"), "abc");
  EXPECT_EQ(PersistedVariables().Names(), (V{"NOTES", "KEY"}));
  // OVERRIDECACHE is defined from the trailer but is missing from the persisted names checked
  // above.
  EXPECT_TRUE(Variables().VariableExists("OVERRIDECACHE"));
  // Written again, the value keeps one marker (it is not doubled).
  EXPECT_NE(ComponentStateText(t, CurrentStateExtras(Variables(), PersistedVariables(), ""))
                .find("\r\nNOTES\r\nline1$NEWLINE$line2\r\nKEY\r\nabc\r\nVOXL64WOW\r\n"),
            std::string::npos);
  // 0 for the predefined component plus 1000 for Core. Viewer is unselected and deleted.
  EXPECT_EQ(t.SelectedSizeSum(), 1000);  // the installed size total the bootstrap takes
}

TEST_F(ComponentTest, SkipSizesKeepsThisBuildsSizeList) {
  // kExampleFile carries the pair Core 1000. With skipSizes true, the file's pairs are ignored.
  auto f = ParseComponentState(kExampleFile);
  ASSERT_TRUE(f);
  t.SetSizeList({"Core", "42"});
  ApplyComponentState(*f, TLoadMode::Normal, true, t, Variables(), PersistedVariables());
  EXPECT_EQ(t.SizeList(), (V{"Core", "42"}));
  EXPECT_EQ(t.Size("Core"), 42);
}

TEST_F(ComponentTest, TrailerSetsThePlatformAndDefinesOverrideCacheWithoutPersistingIt) {
  struct Case {
    std::string trailer;
    std::string platform;
    V persisted;
    std::string overrideCache;
    bool overrideExists;
  } cases[] = {
      {"VOXL64WOW\r\nx64\r\nOVERRIDECACHE\r\n\r\n", "x64", {}, "", true},
      {"P\r\n1\r\nVOXL64WOW\r\nia64\r\nOVERRIDECACHE\r\nD:\\Caches\\\r\n", "ia64", {"P"}, "D:\\Caches\\", true},
      // An unknown platform text leaves the platform alone; a file without trailer persists every pair.
      {"VOXL64WOW\r\nbogus\r\nOVERRIDECACHE\r\n", "Win32", {}, "", true},
      {"P\r\n1\r\nQ\r\n", "Win32", {"P", "Q"}, "", false},
  };
  for (const auto& c : cases) {
    // Resets before each case, so the previous case's platform, persisted names and OVERRIDECACHE
    // do not carry over.
    ResetAll();
    // A minimal file: six empty lists, the three values T, A and S, and an empty cache line,
    // followed by the case's trailer.
    std::string text = std::string("$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nT\r\nA\r\nS\r\n\r\n") + c.trailer;
    auto f = ParseComponentState(text);
    ASSERT_TRUE(f) << c.trailer;
    ApplyComponentState(*f, TLoadMode::Normal, false, t, Variables(), PersistedVariables());
    // "Win32" is the platform string after a reset, kept when the trailer's text is not
    // recognised.
    EXPECT_EQ(PlatformString(), c.platform) << c.trailer;
    EXPECT_EQ(PersistedVariables().Names(), c.persisted) << c.trailer;
    EXPECT_EQ(Variables().VariableExists("OVERRIDECACHE"), c.overrideExists) << c.trailer;
    EXPECT_EQ(Variables().GetVariable("OVERRIDECACHE"), c.overrideCache) << c.trailer;
  }
  EXPECT_TRUE(Variables().VariableExists("Q"));  // a lone last name is defined empty
}

TEST_F(ComponentTest, SelectionModeLeavesUnknownNamesOut) {
  t.SetSizeList({"Core", "1000"});
  // Core starts unselected, so its TRUE must come from the file's "core", matched regardless of
  // case.
  t.Define("Core", "core files", false);
  t.Define("Docs", "docs", true);
  t.SetVisibility("Docs", false);
  const std::string file =
      "Ghost\r\ncore\r\nDocs\r\n$\r\nTRUE\r\nTRUE\r\nFALSE\r\n$\r\nGhost\r\n$\r\n$\r\nCore\r\n$\r\n"
      "Ghost\r\n99\r\nCore\r\n5\r\n$\r\nD:\\Other\\\r\nFALSE\r\nOther\r\nC:\\IGNORED\r\n"
      "VOXL64WOW\r\nWin32\r\nOVERRIDECACHE\r\n\r\n";
  auto f = ParseComponentState(file);
  ASSERT_TRUE(f);
  std::string cached = "unchanged";
  // Selection mode gives the file's states only to names already defined; Ghost is not added. The
  // deleted, hidden and fixed lists are taken as written, Ghost included. The file's sizes and the
  // script's descriptions stay as they are. The values are taken, and the cache line is not passed
  // out.
  ApplyComponentState(*f, TLoadMode::Selection, false, t, Variables(), PersistedVariables(), &cached);
  EXPECT_EQ(t.Names(), (V{"Core", "Docs"}));
  EXPECT_EQ(t.States(), (V{"TRUE", "FALSE"}));
  EXPECT_EQ(t.Deleted(), V{"Ghost"});
  // Docs was hidden by the script; the file's empty hidden list replaces that.
  EXPECT_TRUE(t.Hidden().empty());
  EXPECT_EQ(t.Fixed(), V{"Core"});
  EXPECT_EQ(t.SizeList(), (V{"Core", "1000", "Docs", "0"}));
  EXPECT_EQ(t.Description("Core"), "core files");
  EXPECT_EQ(cached, "unchanged");
  EXPECT_EQ(Variables().GetVariable("TARGETDIR"), "D:\\Other\\");
  EXPECT_EQ(Variables().GetVariable("STARTMENU"), "Other");
}

TEST_F(ComponentTest, TruncatedOrForeignFilesAreNotStateFiles) {
  for (const char* text : {"", "hello\r\nworld\r\n", "A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n"})
    EXPECT_FALSE(ParseComponentState(text)) << text;
  // Six list ends but no further items: the lists load, no variable is touched.
  auto f = ParseComponentState("A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n$\r\nC:\\T\\\r\n");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->values, V{"C:\\T\\"});
  EXPECT_FALSE(f->cacheLine);
}

TEST_F(ComponentTest, UpdateKeepsItemsOneToEightAndRewritesTheRest) {
  Variables().SetValue("NEW", "a\r\nb");
  Variables().SetValue("OVERRIDECACHE", "E:\\C\\");
  PersistedVariables().Add("NEW");
  SetPlatformString("x64");
  // Everything before the persisted pairs is copied from the old text, including the old cache
  // line "C:\DATA~1"; the "X" given here is not used. The old NOTES and KEY pairs are dropped,
  // because only NEW is persisted now.
  auto text = UpdatedComponentStateText(kExampleFile, CurrentStateExtras(Variables(), PersistedVariables(), "X"));
  ASSERT_TRUE(text);
  std::string head(kExampleFile);
  head = head.substr(0, head.find("NOTES"));
  EXPECT_EQ(*text, head + "NEW\r\na$NEWLINE$b\r\nVOXL64WOW\r\nx64\r\nOVERRIDECACHE\r\nE:\\C\\\r\n");
  // Not a complete file up to the cache line: no update.
  EXPECT_FALSE(UpdatedComponentStateText("$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nT\r\nA\r\nS\r\n", {}));
  EXPECT_FALSE(UpdatedComponentStateText("", {}));
}

// ---- files ------------------------------------------------------------------------------------------------

TEST_F(ComponentTest, FilesSaveUpdateLoad) {
  test::TTestFolder folder("tarn-components");
  const std::string path = folder.Path("setup.dat");
  std::remove(path.c_str());
  EXPECT_FALSE(UpdateComponentState(path));  // no file: nothing happens
  EXPECT_FALSE(std::filesystem::exists(path));
  // A missing file also makes the load report false.
  EXPECT_FALSE(LoadComponents(path, TLoadMode::Normal, false));

  FillExample(t);
  SetPlatformString("x64");
  // The saved file equals kExampleFile byte for byte.
  ASSERT_TRUE(SaveComponentState(path, "C:\\DATA~1"));
  EXPECT_EQ(test::TTestFolder::Read(path), kExampleFile);

  // A later run changes a persisted value and the table; the update keeps the old table.
  t.SetState("Core", false);
  Variables().SetValue("KEY", "xyz");
  ASSERT_TRUE(UpdateComponentState(path));
  std::string updated = test::TTestFolder::Read(path);
  // The states written are still TRUE TRUE FALSE, although Core is now unselected.
  EXPECT_NE(updated.find("Viewer\r\n$\r\nTRUE\r\nTRUE\r\nFALSE\r\n$"), std::string::npos);
  EXPECT_NE(updated.find("KEY\r\nxyz\r\n"), std::string::npos);
  // Nothing but the file is left in its folder.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    EXPECT_EQ(e.path().string().rfind(path + ".", 0), std::string::npos) << e.path();

  ResetAll();
  std::string cached;
  // The load brings back the updated KEY and the file's selection of Core. The trailer restores
  // the x64 platform.
  ASSERT_TRUE(LoadComponents(path, TLoadMode::Normal, false, &cached));
  EXPECT_EQ(Variables().GetVariable("KEY"), "xyz");
  EXPECT_TRUE(t.State("Core"));
  EXPECT_EQ(cached, "C:\\DATA~1");
  EXPECT_EQ(PlatformString(), "x64");
  std::remove(path.c_str());
}

namespace {

// Text files whose replace fails after the new content was prepared.
class TFailingReplace : public ITextFileSystem {
 public:
  // In-memory files keyed by path.
  std::map<std::string, std::string> files;
  int replaces = 0;
  std::unique_ptr<ITextFileReader> OpenRead(const std::string&) override { return nullptr; }
  TLoad Load(const std::string& path, std::string* data) override {
    auto it = files.find(path);
    // An unknown path is reported as Missing.
    if (it == files.end()) return TLoad::Missing;
    *data = it->second;
    return TLoad::Loaded;
  }
  // Counts each call and fails it, leaving the map untouched.
  bool Replace(const std::string&, const std::string&) override {
    ++replaces;
    return false;
  }
};

}  // namespace

TEST_F(ComponentTest, AFailedUpdateLeavesTheOldFileWhole) {
  TFailingReplace files;
  files.files["c:\\cache\\setup.dat"] = kExampleFile;
  {
    TPlatform failing = Platform();
    failing.files = &files;
    tarn::test::TPlatformScope scope(failing);
    Variables().SetValue("KEY", "new");
    PersistedVariables().Add("KEY");
    // Update finds the old text, and both Update and Save then report false when their replace
    // fails. Together they make two Replace calls, and the map still holds the old text.
    EXPECT_FALSE(UpdateComponentState("c:\\cache\\setup.dat"));
    EXPECT_FALSE(SaveComponentState("c:\\cache\\setup.dat", ""));
  }
  EXPECT_EQ(files.replaces, 2);
  EXPECT_EQ(files.files.size(), 1u);
  EXPECT_EQ(files.files["c:\\cache\\setup.dat"], kExampleFile);
}
