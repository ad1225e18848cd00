// The variable store: names, substitution, paths, booleans, references, comma
// text, the command-line protection rule and the result-variable convention.
#include <gtest/gtest.h>

#include "variables/Collections.h"
#include "variables/VariableManager.h"

using namespace tarn;

// Keys match regardless of case; Set returns true only when it adds a key, and an update replaces
// the value but keeps the spelling from the first insertion.
TEST(StringHashTable, CaseInsensitiveKeysKeepFirstSpelling) {
  TStringHashTable t;
  EXPECT_TRUE(t.Set("TargetDir", "a"));
  EXPECT_FALSE(t.Set("TARGETDIR", "b"));
  ASSERT_NE(t.Find("targetdir"), nullptr);
  EXPECT_EQ(*t.Find("targetdir"), "b");
  EXPECT_EQ(t.Keys(), std::vector<std::string>{"TargetDir"});
  EXPECT_TRUE(t.Remove("TARGETdir"));
  EXPECT_EQ(t.Count(), 0u);
}

// 5000 inserts force the table to grow; lookups with another casing still succeed, and removing
// Name10 closes the gap in Keys, so index 10 becomes Name11.
TEST(StringHashTable, GrowsAndKeepsInsertionOrder) {
  TStringHashTable t;
  for (int i = 0; i < 5000; ++i) t.Set("Name" + std::to_string(i), std::to_string(i));
  ASSERT_EQ(t.Count(), 5000u);
  for (int i = 0; i < 5000; i += 7) {
    const std::string* v = t.Find("NAME" + std::to_string(i));
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(*v, std::to_string(i));
  }
  EXPECT_EQ(t.Find("Name5000"), nullptr);
  t.Remove("name10");
  std::vector<std::string> keys = t.Keys();
  EXPECT_EQ(keys[9], "Name9");
  EXPECT_EQ(keys[10], "Name11");
  EXPECT_NE(t.Find("name4999"), nullptr);
}

// SetValue ignores an empty name, and GetVariable returns empty text both for an empty value and
// for an unknown name, so only VariableExists tells them apart.
TEST(VariableStore, EmptyNameAndEmptyValue) {
  TVariableManager s;
  s.SetValue("", "x");
  EXPECT_FALSE(s.Exists(""));
  EXPECT_EQ(s.Count(), 0u);
  s.DefineVariable("EMPTY", "", "Initialization");
  EXPECT_TRUE(s.VariableExists("empty"));
  EXPECT_EQ(s.GetVariable("EMPTY"), "");
  EXPECT_FALSE(s.VariableExists("UNKNOWN"));
  EXPECT_EQ(s.GetVariable("UNKNOWN"), "");
}

struct ExpandCase {
  const char* text;
  const char* expected;
};

// Expand scans left to right, and an unknown name stays literal; in "a$UNKNOWN$b$TITLE$", the
// closing dollar of $UNKNOWN$ opens "$b$", which matches B (1) and leaves "TITLE$" with no opening
// dollar.
TEST(VariableStore, ExpandTable) {
  TVariableManager s;
  s.SetValue("TITLE", "Acme");
  s.SetValue("A", "x$B$y");
  s.SetValue("B", "1");
  s.SetValue("EMPTY", "");
  s.SetValue("DOLLAR", "$");
  s.SetValue("OPEN", "$TI");
  s.SetValue("TLE", "never");
  // In "$OPEN$TLE$", OPEN inserts "$TI", and rescanning it with the following text forms $TITLE$,
  // so TLE is never looked up.
  const ExpandCase cases[] = {
      {"$TITLE$ Setup", "Acme Setup"},
      {"$title$", "Acme"},
      {"$UNKNOWN$", "$UNKNOWN$"},
      {"a$UNKNOWN$q$TITLE$", "a$UNKNOWN$qAcme"},
      // The closing dollar of an unknown name opens the next candidate: "$b$" is B.
      {"a$UNKNOWN$b$TITLE$", "a$UNKNOWN1TITLE$"},
      {"a$$b", "a$$b"},
      {"100$", "100$"},
      {"$", "$"},
      {"$$", "$$"},
      {"$$TITLE$", "$Acme"},
      {"5$ off $TITLE$", "5$ off Acme"},
      {"$A$", "x1y"},
      {"[$EMPTY$]", "[]"},
      {"no references", "no references"},
      {"", ""},
      // An inserted value is scanned again together with the text after it.
      {"$DOLLAR$TITLE$", "Acme"},
      {"$OPEN$TLE$", "Acme"},
  };
  for (const ExpandCase& c : cases) EXPECT_EQ(s.Expand(c.text), c.expected) << c.text;
}

TEST(VariableStore, ExpandQuoted) {
  TVariableManager s;
  s.SetValue("A", "x");
  s.SetValue("B", "y");
  s.SetValue("Q", "a\"b");
  EXPECT_EQ(s.ExpandQuoted("$A$ = $B$"), "\"x\" = \"y\"");
  EXPECT_EQ(s.ExpandQuoted("$Q$"), "\"a\"b\"");  // inner quotes not doubled
  EXPECT_EQ(s.ExpandQuoted("$NONE$ = \"1\""), "$NONE$ = \"1\"");
}

// A refers to itself, so each substitution adds one x: the result is "<$A$", then maxSubstitutions
// x's, then ">", giving 1+3+max+1 characters.
TEST(VariableStore, SelfReferenceAndDoublingChainsAreBounded) {
  TVariableManager s;
  s.SetValue("A", "$A$x");
  std::string r = s.Expand("<$A$>");
  TExpandLimits lim = s.ExpandLimits();
  ASSERT_EQ(r.size(), 1 + 3 + lim.maxSubstitutions + 1);
  EXPECT_EQ(r.substr(0, 4), "<$A$");
  EXPECT_EQ(r.find_first_not_of('x', 4), r.size() - 1);

  // Cycle through two variables.
  s.SetValue("P", "$Q$");
  s.SetValue("Q", "$P$");
  // P and Q refer to each other, and the expansion stops on a literal $P$ instead of looping.
  EXPECT_EQ(s.Expand("$P$"), "$P$");

  // Chains that double at every step stop at the length bound.
  const char* names[] = {"C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10", "C11", "C12",
                         "C13", "C14", "C15", "C16", "C17", "C18", "C19", "C20", "C21", "C22", "C23", "C24"};
  // Each Ci is "$Ci+1$$Ci+1$", so C0 would double 24 times into copies of "zz"; the limits stop it
  // first.
  for (int i = 0; i < 24; ++i) s.SetValue(names[i], std::string("$") + names[i + 1] + "$$" + names[i + 1] + "$");
  s.SetValue("C24", "zz");
  // Limits are {substitutions, length}: here the 4096-character bound stops the expansion, and the
  // next setting lets the 64-substitution bound stop it instead.
  s.SetExpandLimits({1000000, 4096});
  std::string d = s.Expand("$C0$");
  EXPECT_LE(d.size(), 4096u);
  EXPECT_NE(d.find("$C"), std::string::npos);  // remaining references stay literal
  s.SetExpandLimits({64, 1u << 20});
  d = s.Expand("$C0$");
  EXPECT_NE(d.find("$C"), std::string::npos);
  s.SetExpandLimits(TExpandLimits{});
  // With the default limits, C20 is four doublings from C24, giving 2^4 copies of "zz", which is
  // 32 characters.
  EXPECT_EQ(s.Expand("$C20$"), std::string(2 * 16, 'z'));
}

// ExpandPath turns a doubled backslash after the start into one but keeps a leading "\\", so three
// backslashes in a row become two.
TEST(VariableStore, ExpandPathTable) {
  TVariableManager s;
  s.SetValue("DIR", "C:\\dir\\");
  s.SetValue("SRV", "\\\\server");
  const ExpandCase cases[] = {
      {"C:\\dir\\\\sub", "C:\\dir\\sub"},
      {"\\\\server\\\\share", "\\\\server\\share"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"$DIR$\\sub", "C:\\dir\\sub"},
      {"$SRV$\\share", "\\\\server\\share"},
      {"C:\\a\\\\\\b", "C:\\a\\\\b"},
      {"C:\\plain", "C:\\plain"},
      {"", ""},
  };
  for (const ExpandCase& c : cases) EXPECT_EQ(s.ExpandPath(c.text), c.expected) << c.text;
}

// IsTrue accepts TRUE in any case, or exactly "-1", with no surrounding blanks; "1", "yes" and
// "-01" are false.
TEST(VariableStore, IsTrueAndBoolText) {
  for (const char* t : {"TRUE", "true", "True", "tRuE", "-1"}) EXPECT_TRUE(IsTrue(t)) << t;
  for (const char* t : {"1", "yes", "", "FALSE", " TRUE", "TRUE ", "-1 ", "-01"}) EXPECT_FALSE(IsTrue(t)) << t;
  EXPECT_EQ(BoolText(true), "TRUE");
  EXPECT_EQ(BoolText(false), "FALSE");
}

// ReferenceName returns the inner text only when the whole text is one $...$ pair with no other
// dollar; inner blanks are kept.
TEST(VariableStore, ReferenceNameTable) {
  const ExpandCase cases[] = {
      {"$A$", "A"}, {"$TARGETDIR$", "TARGETDIR"}, {"A", ""}, {"$A", ""},
      {"A$", ""},   {"$A$B$", ""},                 {"$$", ""}, {"$", ""},
      {"", ""},     {"$ a b $", " a b "},
  };
  for (const ExpandCase& c : cases) EXPECT_EQ(TVariableManager::ReferenceName(c.text), c.expected) << c.text;
}

// ReadReference accepts a name with or without dollars and expands the stored value; for a missing
// name it returns a fixed marker text, while ReadReferenceOrEmpty returns empty.
TEST(VariableStore, ReadReference) {
  TVariableManager s;
  s.SetValue("A", "$B$!");
  s.SetValue("B", "b");
  EXPECT_EQ(s.ReadReference("$A$"), "b!");
  EXPECT_EQ(s.ReadReference("a"), "b!");
  EXPECT_EQ(s.ReadReference("$MISSING$"), "$VOXLNX$");
  EXPECT_EQ(s.ReadReferenceOrEmpty("$MISSING$"), "");
  EXPECT_EQ(s.ReadReferenceOrEmpty("A"), "b!");
}

// $NEWLINE$ markers match in any case but need both dollars; only CRLF becomes a marker, and a
// lone LF or CR stays, so the round trip gives back CRLF pairs.
TEST(VariableStore, NewlineMarkers) {
  EXPECT_EQ(NewlineMarkerToText("a$NEWLINE$b$newline$c$NewLine"), "a\r\nb\r\nc$NewLine");
  EXPECT_EQ(TextToNewlineMarker("a\r\nb\nc\r"), "a$NEWLINE$b\nc\r");
  EXPECT_EQ(NewlineMarkerToText(TextToNewlineMarker("x\r\n\r\ny")), "x\r\n\r\ny");
}

// GetInteger trims blanks and returns the default for overflow, trailing text, empty text and hex
// notation.
TEST(VariableStore, GetIntegerNeverThrows) {
  TVariableManager s;
  const std::pair<const char*, int64_t> cases[] = {
      {"42", 42}, {" -7 ", -7}, {"99999999999999999999999", -5}, {"12abc", -5}, {"", -5}, {"0x10", -5},
  };
  for (auto& c : cases) {
    s.SetValue("N", c.first);
    EXPECT_EQ(s.GetInteger("N", -5), c.second) << c.first;
  }
}

// Items holding a blank, comma, quote or tab are quoted, with inner quotes doubled; empty items
// are written bare.
TEST(CommaText, ExportFormat) {
  EXPECT_EQ(ToCommaText({"A", "1", "B", "two words", "C", "x,y", "D", "say \"hi\"", "E", "tab\there", "F", ""}),
            "A,1,B,\"two words\",C,\"x,y\",D,\"say \"\"hi\"\"\",E,\"tab\there\",F,");
}

// Unquoted blanks separate items like commas, and surrounding blanks are dropped; a trailing comma
// yields an empty last item, and an unclosed quote takes the rest of the text.
TEST(CommaText, SplitTable) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"", {}},
      {"a,b", {"a", "b"}},
      {"a,", {"a", ""}},
      {"a, ", {"a", ""}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a b", {"a", "b"}},
      {" a , b ", {"a", "b"}},
      {"\"x,y\",\"\"", {"x,y", ""}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"open", {"open"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FromCommaText(c.text), c.items) << c.text;
}

// Import replaces the whole store, so STALE goes; it keeps key spelling and trailing empty values,
// so both exports match item for item.
TEST(CommaText, RoundTripKeepsEveryValue) {
  TVariableManager s;
  s.SetValue("Comma", "a,b");
  s.SetValue("BLANK", "two words");
  s.SetValue("QUOTE", "say \"hi\"");
  s.SetValue("LINES", "one\r\ntwo");
  s.SetValue("LEAD", " x");
  s.SetValue("MIDDLE", "");
  s.SetValue("LAST", "");
  std::string text = s.ExportVariables();
  ASSERT_EQ(text.substr(text.size() - 5), "LAST,");

  TVariableManager t;
  t.SetValue("STALE", "gone");
  t.ImportVariables(text);
  std::vector<std::string> a, b;
  s.ExportPairs(a);
  t.ExportPairs(b);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(t.Exists("STALE"));
  EXPECT_TRUE(t.Exists("LAST"));
  EXPECT_TRUE(t.Exists("comma"));
}

// With an odd count, the last name has no value and is dropped.
TEST(CommaText, ImportIgnoresOddTrailingItem) {
  TVariableManager s;
  s.ImportVariables("A,1,B");
  EXPECT_EQ(s.Count(), 1u);
  EXPECT_EQ(s.GetValue("A"), "1");
}

// In silent mode, a variable named on the command line keeps its value against every origin except
// Inject Override Command Line; without silent mode, or for other names, the new value applies.
TEST(VariableStore, CommandLineProtection) {
  struct Case {
    bool silent;
    const char* origin;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {true, "Set Variable Action", "FOO", "1"},
      {true, "Set Variable Action", "foo", "1"},
      {true, "Inject Override Command Line", "FOO", "2"},
      {false, "Set Variable Action", "FOO", "2"},
      {true, "Set Variable Action", "BAR", "2"},
  };
  for (const Case& c : cases) {
    TVariableManager s;
    s.SetCommandLineVariables({"FOO", "1"});
    s.SetValue("FOO", "1");
    s.SetValue("BAR", "1");
    s.SetSilent(c.silent);
    s.SetVariable(c.name, "2", c.origin);
    std::string name = c.name;
    EXPECT_EQ(s.GetVariable(name), c.expected) << c.silent << " " << c.origin << " " << c.name;
    // DefineVariable of an existing variable follows the same rule.
    s.DefineVariable(c.name, "3", c.origin);
    // DefineVariable follows the same rule: "3" takes effect in exactly the cases where "2" did.
    EXPECT_EQ(s.GetVariable(name), std::string(c.expected) == "1" ? "1" : "3");
  }
}

// StoreResult strips the dollars and upper-cases the name unless stripDollars is false, in which
// case the name is stored as given; a second call with another casing updates the same RESULT.
TEST(VariableStore, ResultVariableConvention) {
  TVariableManager s;
  s.StoreResult("$result$", "v", "Get Environment");
  EXPECT_EQ(s.Count(), 1u);
  std::vector<std::string> pairs;
  s.ExportPairs(pairs);
  EXPECT_EQ(pairs, (std::vector<std::string>{"RESULT", "v"}));  // defined under the upper-cased name
  s.StoreResult("Result", "w", "Get Environment");
  EXPECT_EQ(s.GetVariable("RESULT"), "w");
  s.StoreResult("$X$", "1", "Evaluate Expression", /*stripDollars=*/false);
  EXPECT_TRUE(s.Exists("$X$"));
  EXPECT_FALSE(s.Exists("X"));
  // Silent mode: a command-line variable named as result keeps its value.
  s.SetCommandLineVariables({"OUT", "cmd"});
  s.SetValue("OUT", "cmd");
  s.SetSilent(true);
  s.StoreResult("OUT", "changed", "Read Registry");
  EXPECT_EQ(s.GetVariable("OUT"), "cmd");
}

// The table has 202 names, matched regardless of case; TARGETDIR and STARTMENU are not in it.
TEST(InstallerPropertyNames, TableAndLookup) {
  EXPECT_EQ(InstallerPropertyNames().size(), 202u);
  for (const char* n : {"ALLUSERS", "remove", "Advertise", "USERNAME", "DATE", "TIME", "PRODUCTCODE", "SupportDir",
                        "MsiLogging", "msiuihidecancel", "SOURCEDIRPRODUCT"})
    EXPECT_TRUE(IsInstallerPropertyName(n)) << n;
  for (const char* n : {"TARGETDIR", "STARTMENU", "", "ALLUSER"}) EXPECT_FALSE(IsInstallerPropertyName(n)) << n;
}
