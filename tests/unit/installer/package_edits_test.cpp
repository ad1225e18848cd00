// Edits of the installer package through a recording fake of the database: the
// property queue, new-instance identifiers, the platform, the word count and the
// translated shortcut and ProgId texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "installer/PackageEdits.h"

using namespace tarn;
using V = std::vector<std::string>;

namespace {

// These texts must match exactly what PackageEdits sends, because the fake compares each statement
// with == and the failing set holds these same texts.
const char* const kInsert = "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)";
const char* const kUpdate = "UPDATE `Property` SET `Value`=? WHERE `Property`=?";
const char* const kComponentIds = "SELECT `ComponentId` FROM `Component`";
const char* const kAttributes = "SELECT `Attributes` FROM `Component`";
const char* const kRenameProgId = "UPDATE `ProgId` SET `ProgId`=? WHERE `ProgId`=?";

// What the package holds and every call made on it, kept across openings.
struct TFakePackage {
  std::map<std::string, std::string> properties;  // the Property table
  // Two identifiers, so a regeneration takes two newGuid calls and yields {NEW-1} and {NEW-2}.
  V componentIds{"{OLD-1}", "{OLD-2}"};
  // Retargeting to x64 turns these into 0x100, 0x104, 0x104 and to Win32 into 0x0, 0x4, 0x4, so
  // only bit 0x100 changes and the other bits are kept.
  std::vector<int> attributes{0x0, 0x4, 0x104};
  // Keyed by summary property number; SummaryString reads with operator[], so reading an absent
  // number adds an empty entry.
  std::map<unsigned, std::string> summary;
  std::map<unsigned, int> summaryIntegers;
  // Matched against the SQL of Execute and the select text of the column updates; a match makes
  // the call return false after it has been recorded.
  std::set<std::string> failing;  // statements that fail
  V calls;                        // "open path", "exec SQL | p1 | p2", "set 9 = x", "commit", ...
  // Incremented by the fixture's opener on each opening.
  int opens = 0;
};

// Each instance refers to the shared TFakePackage and owns nothing, so the database from a later
// opening sees every edit of earlier ones.
class TFakeDatabase : public IPackageDatabase {
 public:
  explicit TFakeDatabase(TFakePackage& p) : p_(p) {}
  bool Execute(const std::string& sql, const std::vector<std::string>& params) override {
    // The call is recorded before the failure check, so failing statements still appear in calls,
    // with their parameters joined by " | " in order.
    std::string call = "exec " + sql;
    for (const std::string& v : params) call += " | " + v;
    p_.calls.push_back(call);
    if (p_.failing.count(sql)) return false;
    // emplace leaves an existing key alone and returns false, so inserting a property that is
    // already there fails, as a unique key in the table would.
    if (sql == kInsert) return p_.properties.emplace(params.at(0), params.at(1)).second;  // a key already there fails
    // Parameters follow the placeholders: value first, then name; updating an absent property
    // changes nothing and still returns true.
    if (sql == kUpdate) {
      auto it = p_.properties.find(params.at(1));
      if (it != p_.properties.end()) it->second = params.at(0);
    }
    return true;
  }
  bool UpdateStringColumn(const std::string& select,
                          const std::function<std::string(const std::string&)>& change) override {
    p_.calls.push_back("strings " + select);
    // Only the ComponentId select is modelled; any other select is recorded and then refused.
    if (p_.failing.count(select) || select != kComponentIds) return false;
    // The callback's result replaces each identifier in place, in table order.
    for (std::string& id : p_.componentIds) id = change(id);
    return true;
  }
  bool UpdateIntegerColumn(const std::string& select, const std::function<int(int)>& change) override {
    p_.calls.push_back("integers " + select);
    // Only the Attributes select is modelled; any other select is recorded and then refused.
    if (p_.failing.count(select) || select != kAttributes) return false;
    for (int& a : p_.attributes) a = change(a);
    return true;
  }
  std::string SummaryString(unsigned property) override { return p_.summary[property]; }
  bool SetSummaryString(unsigned property, const std::string& value) override {
    p_.calls.push_back("set " + std::to_string(property) + " = " + value);
    p_.summary[property] = value;
    return true;
  }
  bool SetSummaryInteger(unsigned property, int value) override {
    p_.calls.push_back("set " + std::to_string(property) + " = " + std::to_string(value));
    p_.summaryIntegers[property] = value;
    return true;
  }
  // Commit always succeeds, so the tests only check where commits fall in the call order.
  bool Commit() override {
    p_.calls.push_back("commit");
    return true;
  }

 private:
  TFakePackage& p_;
};

class PackageEditsTest : public ::testing::Test {
 protected:
  TFakePackage pkg;
  V logged;
  int guids = 0;
  // Each opening is counted and recorded as "open path" and gets a new fake over the same package.
  TPackageOpener open = [this](const std::string& path) -> std::unique_ptr<IPackageDatabase> {
    ++pkg.opens;
    pkg.calls.push_back("open " + path);
    return std::make_unique<TFakeDatabase>(pkg);
  };
  // Stands for a package that cannot be opened: the functions get no database at all.
  TPackageOpener openNothing = [](const std::string&) -> std::unique_ptr<IPackageDatabase> { return nullptr; };
  // Numbered from 1, so guids ends up equal to the number of identifiers handed out.
  std::function<std::string()> newGuid = [this] { return "{NEW-" + std::to_string(++guids) + "}"; };
  TPackageLog log = [this](const std::string& statement) { logged.push_back(statement); };

  // Expected record of an INSERT: name, then value.
  std::string Insert(const std::string& name, const std::string& value) {
    return std::string("exec ") + kInsert + " | " + name + " | " + value;
  }
  // Expected record of an UPDATE: value, then name, in the statement's placeholder order.
  std::string Update(const std::string& name, const std::string& value) {
    return std::string("exec ") + kUpdate + " | " + value + " | " + name;
  }
};

}  // namespace

// ---- the property queue ----------------------------------------------------------------------------

TEST_F(PackageEditsTest, QueuedValuesGetRealLineBreaksAndQuoteMarkers) {
  // COMPANY already exists, so its INSERT is refused; NOTE is new, so its INSERT succeeds.
  pkg.properties["COMPANY"] = "old";
  // The apostrophe is stored as $QUOTE$ ("L'aide" becomes "L$QUOTE$aide"), and $NEWLINE$ becomes a
  // real "\r\n".
  V names{"COMPANY", "NOTE"}, values{"L'aide", "one$NEWLINE$two"};
  TInstanceState instance;
  WriteQueuedProperties("a.msi", names, values, instance, open, newGuid, log);
  // One opening and one commit cover the whole queue, and every entry gets an UPDATE after its
  // INSERT, whether or not the INSERT succeeded.
  EXPECT_EQ(pkg.calls, (V{"open a.msi", Insert("COMPANY", "L$QUOTE$aide"), Update("COMPANY", "L$QUOTE$aide"),
                          Insert("NOTE", "one\r\ntwo"), Update("NOTE", "one\r\ntwo"), "commit"}));
  EXPECT_EQ(pkg.properties["COMPANY"], "L$QUOTE$aide");
  EXPECT_EQ(pkg.properties["NOTE"], "one\r\ntwo");
  EXPECT_TRUE(logged.empty());  // the refused INSERT of COMPANY is the normal case
  // The queue is emptied once it has been written.
  EXPECT_TRUE(names.empty() && values.empty());
  // Not a new instance: component identifiers stay as they are and newGuid is never called.
  EXPECT_FALSE(instance.regenerated);
  EXPECT_EQ(guids, 0);
}

TEST_F(PackageEditsTest, APropertyQueuedTwiceTakesTheLastValue) {
  V names{"MODE", "MODE"}, values{"first", "second"};
  TInstanceState instance;
  WriteQueuedProperties("a.msi", names, values, instance, open, newGuid, log);
  // Duplicates are not merged: each entry is written in queue order, so the later value ends up in
  // the table.
  EXPECT_EQ(pkg.calls, (V{"open a.msi", Insert("MODE", "first"), Update("MODE", "first"), Insert("MODE", "second"),
                          Update("MODE", "second"), "commit"}));
  EXPECT_EQ(pkg.properties["MODE"], "second");
  EXPECT_TRUE(logged.empty());
}

TEST_F(PackageEditsTest, FailedUpdatesAreLogged) {
  // A is new, so its INSERT succeeds; the only logged text is the failing UPDATE's SQL, without
  // its parameters.
  pkg.failing = {kUpdate};
  V names{"A"}, values{"1"};
  TInstanceState instance;
  WriteQueuedProperties("a.msi", names, values, instance, open, newGuid, log);
  EXPECT_EQ(logged, V{kUpdate});
}

// With an empty queue the regeneration still gets its own opening and commit, but the revision and
// ProductCode are left alone, because those codes are only written with a queued entry.
TEST_F(PackageEditsTest, NewInstanceWithAnEmptyQueueGetsFreshComponentIdsOnly) {
  V names, values;
  TInstanceState instance;
  instance.newInstance = true;
  instance.productGuid = "{PRODUCT}";
  instance.revisionGuid = "{PACKAGE}";
  WriteQueuedProperties("a.msi", names, values, instance, open, newGuid, log);
  EXPECT_TRUE(instance.regenerated);
  EXPECT_EQ(pkg.componentIds, (V{"{NEW-1}", "{NEW-2}"}));
  EXPECT_EQ(pkg.calls, (V{"open a.msi", std::string("strings ") + kComponentIds, "commit"}));
  EXPECT_EQ(pkg.summary.count(kSummaryRevision), 0u);
  EXPECT_EQ(pkg.properties.count("ProductCode"), 0u);
  EXPECT_EQ(instance.newInstancePackage, "");
}

TEST_F(PackageEditsTest, NewInstanceCodesGoWithTheLastQueuedEntry) {
  // ProductCode already exists, and it is only written by an UPDATE, with no INSERT before it.
  pkg.properties["ProductCode"] = "{OLD-PRODUCT}";
  V names{"A", "B"}, values{"1", "2"};
  TInstanceState instance;
  instance.newInstance = true;
  instance.productGuid = "{PRODUCT}";
  instance.revisionGuid = "{PACKAGE}";
  WriteQueuedProperties("a.msi", names, values, instance, open, newGuid, log);
  // The first opening only regenerates component ids. In the second, summary property 9 and
  // ProductCode are written just before the last entry, B, and after A.
  EXPECT_EQ(pkg.calls, (V{"open a.msi", std::string("strings ") + kComponentIds, "commit",  //
                          "open a.msi", Insert("A", "1"), Update("A", "1"),                 //
                          "set 9 = {PACKAGE}", Update("ProductCode", "{PRODUCT}"),          //
                          Insert("B", "2"), Update("B", "2"), "commit"}));
  EXPECT_EQ(pkg.properties["ProductCode"], "{PRODUCT}");
  // The package that received the new-instance codes is recorded by its path.
  EXPECT_EQ(instance.newInstancePackage, "a.msi");
  EXPECT_TRUE(logged.empty());
}

// The same instance state is kept over three runs; its regenerated flag stops a second
// replacement, and guids == 2 shows that only the two component ids used newGuid.
TEST_F(PackageEditsTest, ComponentIdsAreReplacedOncePerRun) {
  TInstanceState instance;
  instance.newInstance = true;
  for (int i = 0; i < 3; ++i) {
    V names{"A"}, values{"1"};
    WriteQueuedProperties("a.msi", names, values, instance, open, newGuid, log);
  }
  EXPECT_EQ(std::count(pkg.calls.begin(), pkg.calls.end(), std::string("strings ") + kComponentIds), 1);
  EXPECT_EQ(pkg.componentIds, (V{"{NEW-1}", "{NEW-2}"}));
  EXPECT_EQ(guids, 2);
}

// With no database nothing is recorded, yet the queue is still cleared and regenerated is still
// set, so no later run tries again.
TEST_F(PackageEditsTest, AnUnopenedPackageIsSkippedSilently) {
  V names{"A"}, values{"1"};
  TInstanceState instance;
  instance.newInstance = true;
  WriteQueuedProperties("a.msi", names, values, instance, openNothing, newGuid, log);
  EXPECT_TRUE(names.empty() && values.empty());  // the entries belonged to that package
  EXPECT_TRUE(instance.regenerated);
  EXPECT_EQ(instance.newInstancePackage, "");
  // RetargetPlatform reports no change when it could not open the package.
  EXPECT_EQ(RetargetPlatform("a.msi", "x64", openNothing), false);
  SetPackageWordCount("a.msi", openNothing);
  UpdateShortcutTexts("a.msi", {"K", "N", "D"}, openNothing, log);
  UpdateProgIdTexts("a.msi", {"K", "P", "D"}, openNothing, log);
  RegenerateComponentIds("a.msi", openNothing, newGuid);
  EXPECT_TRUE(logged.empty());
  EXPECT_EQ(guids, 0);
}

// ---- platform and word count -----------------------------------------------------------------------

TEST_F(PackageEditsTest, RetargetToX64SetsThe64BitBitOnce) {
  // The template's platform part comes before ";" and the language list after it.
  pkg.summary[kSummaryTemplate] = "Intel;1033";
  EXPECT_TRUE(RetargetPlatform("a.msi", "x64", open));
  EXPECT_EQ(pkg.summary[kSummaryTemplate], "x64;1033");
  // Each attribute gets bit 0x100: 0x0 becomes 0x100, 0x4 becomes 0x104, and 0x104 stays.
  EXPECT_EQ(pkg.attributes, (std::vector<int>{0x100, 0x104, 0x104}));
  // One opening with two commits: the template is committed before the attributes are changed.
  EXPECT_EQ(pkg.calls, (V{"open a.msi", "set 7 = x64;1033", "commit", std::string("integers ") + kAttributes,
                          "commit"}));
  pkg.calls.clear();
  // The template already names x64, so false is returned and the attributes are not rewritten,
  // though the template itself is written again.
  EXPECT_FALSE(RetargetPlatform("a.msi", "x64", open));
  EXPECT_EQ(pkg.summary[kSummaryTemplate], "x64;1033");
  EXPECT_EQ(pkg.calls, (V{"open a.msi", "set 7 = x64;1033", "commit"}));  // attributes untouched
}

TEST_F(PackageEditsTest, RetargetPlatformNames) {
  struct Case {
    const char* platform;
    const char* templ;
    const char* want;
    bool changed;
  } cases[] = {
      {"Win32", "Intel;1033,1031", "Intel;1033,1031", false},
      {"Win32", "x64;1033", "Intel;1033", true},
      {"ia64", "Intel;0", "Intel64;0", true},
      {"x64", "x64", "x64;", false},       // no ";": all platform part, written back with one
      {"Win32", "x64", "Intel;", true},
      {"Arm", "x64;1033", "Intel;1033", true},  // unknown: the 32-bit platform
      {"Win32", "", "Intel;", true},
  };
  // Only the template is reset between cases; the attributes carry over but are not checked here.
  for (const Case& c : cases) {
    pkg.summary[kSummaryTemplate] = c.templ;
    EXPECT_EQ(RetargetPlatform("a.msi", c.platform, open), c.changed) << c.platform << " " << c.templ;
    EXPECT_EQ(pkg.summary[kSummaryTemplate], c.want) << c.platform << " " << c.templ;
  }
}

TEST_F(PackageEditsTest, RetargetToWin32ClearsThe64BitBit) {
  pkg.summary[kSummaryTemplate] = "x64;1033";
  EXPECT_TRUE(RetargetPlatform("a.msi", "Win32", open));
  // Clearing bit 0x100 turns 0x104 into 0x4 and leaves the other two values as they were.
  EXPECT_EQ(pkg.attributes, (std::vector<int>{0x0, 0x4, 0x4}));
}

TEST_F(PackageEditsTest, WordCount) {
  SetPackageWordCount("a.msi", open);
  // The word count is 8 whatever the package holds, written as summary integer 15.
  EXPECT_EQ(pkg.summaryIntegers[kSummaryWordCount], 8);
  EXPECT_EQ(pkg.calls, (V{"open a.msi", "set 15 = 8", "commit"}));
}

// ---- shortcut and ProgId texts ---------------------------------------------------------------------

TEST_F(PackageEditsTest, ShortcutTextsGoAsParameters) {
  // Texts come in triples of directory, name and description; the trailing "Extra" is not a full
  // triple and is skipped.
  UpdateShortcutTexts("a.msi", {"ProgramMenuDir", "L'aide", "Ouvre l'aide", "Desktop", "Acme", "", "Extra"}, open,
                      log);
  // Texts are passed unchanged as parameters, so apostrophes stay as written, and an empty
  // description is still written.
  EXPECT_EQ(pkg.calls, (V{"open a.msi",
                          "exec UPDATE `Shortcut` SET `Name`=? WHERE `Directory_`=? | L'aide | ProgramMenuDir",
                          "exec UPDATE `Shortcut` SET `Description`=? WHERE `Directory_`=? | Ouvre l'aide | "
                          "ProgramMenuDir",
                          "exec UPDATE `Shortcut` SET `Name`=? WHERE `Directory_`=? | Acme | Desktop",
                          "exec UPDATE `Shortcut` SET `Description`=? WHERE `Directory_`=? |  | Desktop",
                          "commit"}));
  EXPECT_TRUE(logged.empty());
}

TEST_F(PackageEditsTest, ProgIdRenameIsRefusedAndLogged) {
  // Only the rename fails; the description is updated first, under the old ProgId.
  pkg.failing = {kRenameProgId};
  UpdateProgIdTexts("a.msi", {"Acme.Doc", "Acme.Document", "Document d'Acme"}, open, log);
  EXPECT_EQ(pkg.calls, (V{"open a.msi",
                          "exec UPDATE `ProgId` SET `Description`=? WHERE `ProgId`=? | Document d'Acme | Acme.Doc",
                          "exec UPDATE `ProgId` SET `ProgId`=? WHERE `ProgId`=? | Acme.Document | Acme.Doc",
                          "commit"}));
  // The failure is logged by its SQL, and the commit still follows.
  EXPECT_EQ(logged, V{kRenameProgId});
}
