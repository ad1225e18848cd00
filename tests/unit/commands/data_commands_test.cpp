// Data commands: the computations as tables, the commands through the command
// table (result variables, persistence, run-time errors), and the text-file
// commands on real files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestFolder.h"
#include "TestProcess.h"
#include "commands/DataCommands.h"
#include "script/Registrations.h"
#include "CommandRunner.h"

using namespace tarn;
using tarn::test::TCommandRunner;
using tarn::test::Var;

namespace {

// ---- Parse String ---------------------------------------------------------------------------

struct ParseCase {
  std::string source, delimiter;
  // Mode 0 splits at the first match and 1 at the last; 2 and 3 read the delimiter as a count, 2
  // keeping that many characters on the left and 3 moving that many to the right, so "abcdef" with
  // "2" gives ab|cdef and abcd|ef; any other mode gives two empty parts.
  int mode;
  // Trim strips blanks and control characters from both parts; ignoreCase lets the delimiter match
  // regardless of letter case, as FooBARbaz does with bar.
  bool trim, ignoreCase;
  std::string left, right;
};

class ParseStringTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseStringTable, Splits) {
  const ParseCase& p = GetParam();
  // Both parts are checked, so each row fixes where the cut falls and that the delimiter itself
  // lands in neither part.
  TParseResult r = ParseStringSplit(p.source, p.delimiter, p.mode, p.trim, p.ignoreCase);
  EXPECT_EQ(r.left, p.left);
  EXPECT_EQ(r.right, p.right);
}

// A missing or empty delimiter leaves the whole text on the left for mode 0 and on the right for
// mode 1; "aaa" with "aa" in mode 1 cuts at the last match, which starts at index 1, giving "a"
// and nothing. Counts may carry blanks; 9 puts everything left, -2 everything right, and a count
// that is not a number gives two empty parts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseStringTable,
    ::testing::Values(
        ParseCase{R"(C:\Dir\File.txt)", "\\", 0, false, false, "C:", R"(Dir\File.txt)"},
        ParseCase{R"(C:\Dir\File.txt)", "\\", 1, false, false, R"(C:\Dir)", "File.txt"},
        ParseCase{"abc", "x", 0, false, false, "abc", ""},
        ParseCase{"abc", "x", 1, false, false, "", "abc"},
        ParseCase{"a--b--c", "--", 0, false, false, "a", "b--c"},
        ParseCase{"a--b--c", "--", 1, false, false, "a--b", "c"},
        ParseCase{"aaa", "aa", 1, false, false, "a", ""},
        ParseCase{"abc", "", 0, false, false, "abc", ""},
        ParseCase{"abc", "", 1, false, false, "", "abc"},
        ParseCase{"", ",", 0, false, false, "", ""},
        ParseCase{"abcdef", "2", 2, false, false, "ab", "cdef"},
        ParseCase{"abcdef", "0", 2, false, false, "", "abcdef"},
        ParseCase{"abcdef", "9", 2, false, false, "abcdef", ""},
        ParseCase{"abcdef", "-2", 2, false, false, "", "abcdef"},
        ParseCase{"abcdef", " 3 ", 2, false, false, "abc", "def"},
        ParseCase{"abcdef", "2", 3, false, false, "abcd", "ef"},
        ParseCase{"abcdef", "6", 3, false, false, "", ""},
        ParseCase{"abcdef", "7", 3, false, false, "", "abcdef"},
        ParseCase{"abcdef", "0", 3, false, false, "abcdef", ""},
        ParseCase{"abcdef", "x", 2, false, false, "", ""},
        ParseCase{"abcdef", "x", 3, false, false, "", ""},
        ParseCase{"abcdef", "2", 4, false, false, "", ""},
        ParseCase{"abcdef", "2", -1, false, false, "", ""},
        ParseCase{"FooBARbaz", "bar", 0, false, true, "Foo", "baz"},
        ParseCase{"FooBARbaz", "bar", 0, false, false, "FooBARbaz", ""},
        ParseCase{"xAyaz", "A", 1, false, true, "xAy", "z"},
        ParseCase{"  a , b  ", ",", 0, true, false, "a", "b"},
        ParseCase{"\ta\x01=\x02 b\r\n", "=", 0, true, false, "a", "b"},
        ParseCase{"  a , b  ", ",", 0, false, false, "  a ", " b  "}));

// ---- Replace String ------------------------------------------------------------------------

struct ReplaceCase {
  // find is matched in value with ignoreCase deciding whether letter case counts, and all chooses
  // between every match and only the first.
  std::string value, find, replacement;
  bool ignoreCase, all;
  std::string expected;
};

class ReplaceStringTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceStringTable, Replaces) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceText(c.value, c.find, c.replacement, c.ignoreCase, c.all), c.expected);
}

// Matches are found left to right in the original text and replaced text is never searched again:
// "aaaa" with "aa" to "a" has two matches, giving "aa". An empty find or one longer than the text
// leaves it as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceStringTable,
    ::testing::Values(ReplaceCase{"Hello hello HELLO", "hello", "x", true, true, "x x x"},
                      ReplaceCase{"Hello hello HELLO", "hello", "x", true, false, "x hello HELLO"},
                      ReplaceCase{"Hello hello HELLO", "hello", "x", false, true, "Hello x HELLO"},
                      ReplaceCase{"aaaa", "aa", "a", false, true, "aa"},          // replaced text not searched again
                      ReplaceCase{"abab", "ab", "abab", false, true, "abababab"},  // no endless growth
                      ReplaceCase{"abc", "", "x", false, true, "abc"},
                      ReplaceCase{"", "a", "x", false, true, ""},
                      ReplaceCase{"ab", "abc", "x", false, true, "ab"},
                      ReplaceCase{"MiXeD mixed", "MIXED", "m", true, true, "m m"},
                      ReplaceCase{"a$NEWLINE$b$NEWLINE$c", "$NEWLINE$", ", ", false, true, "a, b, c"},
                      ReplaceCase{"path\\to\\file", "\\", "/", false, true, "path/to/file"}));

// ---- Extract Path -------------------------------------------------------------------------------

struct ExtractCase {
  std::string path;
  // Mode 0 gives the file name, 1 the name without its last extension, 2 the extension without its
  // dot, 3 the folder with its trailing backslash, 4 the parent folder, 5 the root, 6 the path
  // with each doubled backslash made single; 7 and -1 return the path unchanged.
  int mode;
  std::string expected;
};

class ExtractPathTable : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractPathTable, Extracts) {
  const ExtractCase& c = GetParam();
  // The message names the path and mode so a failing row in the long table can be found.
  EXPECT_EQ(ExtractPathPart(c.path, c.mode), c.expected) << c.path << " mode " << c.mode;
}

// Only the text after the last backslash is searched for a dot, so C:\dir.v2\file has no
// extension, and .profile has an empty name with the extension profile. A bare file name has no
// folder, parent or root, and a root stays itself under modes 3 and 4. A UNC root is server plus
// share with a backslash added; a server alone has no root.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractPathTable,
    ::testing::Values(ExtractCase{R"(C:\A\B\file.txt)", 0, "file.txt"}, ExtractCase{R"(C:\A\B\file.txt)", 1, "file"},
                      ExtractCase{R"(C:\A\B\file.txt)", 2, "txt"}, ExtractCase{R"(C:\A\B\file.txt)", 3, R"(C:\A\B\)"},
                      ExtractCase{R"(C:\A\B\file.txt)", 4, R"(C:\A\)"}, ExtractCase{R"(C:\A\B\file.txt)", 5, R"(C:\)"},
                      ExtractCase{R"(C:\A\B\file.txt)", 7, R"(C:\A\B\file.txt)"},
                      ExtractCase{R"(C:\A\B\file.txt)", -1, R"(C:\A\B\file.txt)"},
                      ExtractCase{"archive.tar.gz", 1, "archive.tar"}, ExtractCase{"archive.tar.gz", 2, "gz"},
                      ExtractCase{"archive.tar.gz", 3, ""}, ExtractCase{"archive.tar.gz", 4, ""},
                      ExtractCase{"archive.tar.gz", 5, ""}, ExtractCase{"noext", 2, ""}, ExtractCase{"noext", 1, "noext"},
                      ExtractCase{".profile", 1, ""}, ExtractCase{".profile", 2, "profile"},
                      ExtractCase{R"(C:\dir.v2\file)", 2, ""}, ExtractCase{R"(C:\dir.v2\file)", 1, "file"},
                      ExtractCase{"C:file.txt", 0, "file.txt"}, ExtractCase{R"(C:\)", 0, ""},
                      ExtractCase{R"(C:\)", 3, R"(C:\)"}, ExtractCase{R"(C:\)", 4, R"(C:\)"},
                      ExtractCase{R"(C:\A\)", 4, R"(C:\)"},
                      ExtractCase{R"(\\server\share\dir\f.ext)", 5, R"(\\server\share\)"},
                      ExtractCase{R"(\\server\share\dir\f.ext)", 3, R"(\\server\share\dir\)"},
                      ExtractCase{R"(\\server\share)", 5, R"(\\server\share\)"}, ExtractCase{R"(\\server)", 5, ""},
                      ExtractCase{R"(a\\b\\\c)", 6, R"(a\b\\c)"}, ExtractCase{R"(\\srv\\x)", 6, R"(\srv\x)"}));

// ---- Mathematics ----------------------------------------------------------------------------------

struct MathCase {
  // a and b are the operands, op the operation number as text, and expected the decimal result or
  // empty text on failure.
  std::string a, b, op, expected;
};

class MathematicsTable : public ::testing::TestWithParam<MathCase> {};

TEST_P(MathematicsTable, Computes) {
  const MathCase& c = GetParam();
  // A fresh generator per row keeps the random state of one row out of the next.
  TRandomState rng;
  EXPECT_EQ(MathematicsResult(c.a, c.b, c.op, rng), c.expected) << c.a << " op " << c.op << " " << c.b;
}

// The limits of a signed 64-bit integer, used by the rows whose results wrap around.
const char* const kMin = "-9223372036854775808";
const char* const kMax = "9223372036854775807";

// Operations 0 to 4 add, subtract, multiply, divide and take the remainder, truncating toward zero
// (-7 / 2 = -3, -7 % 2 = -1), and dividing by zero gives empty text; 5 to 7 are AND, OR and XOR
// (12 and 10 give 8, 14, 6); 8 shifts left and 9 shifts right filling with zeros, and a count
// below 0 or above 63 gives 0; 10 is NOT and ignores B; 11 gives the first byte's unsigned code
// and 12 the character of a code modulo 256, so 321 and -191 both give A.
INSTANTIATE_TEST_SUITE_P(
    Cases, MathematicsTable,
    ::testing::Values(
        MathCase{"2", "3", "0", "5"}, MathCase{"2", "3", "1", "-1"}, MathCase{"-4", "3", "2", "-12"},
        MathCase{"7", "2", "3", "3"}, MathCase{"-7", "2", "3", "-3"}, MathCase{"7", "-2", "4", "1"},
        MathCase{"-7", "2", "4", "-1"}, MathCase{"7", "0", "3", ""}, MathCase{"7", "0", "4", ""},
        MathCase{"12", "10", "5", "8"}, MathCase{"12", "10", "6", "14"}, MathCase{"12", "10", "7", "6"},
        MathCase{"1", "4", "8", "16"}, MathCase{"-16", "2", "9", "4611686018427387900"},
        MathCase{"0", "", "10", "-1"}, MathCase{"A", "", "11", "65"}, MathCase{"\xE9t\xE9", "", "11", "233"},
        MathCase{"", "", "11", ""}, MathCase{"65", "", "12", "A"}, MathCase{"321", "", "12", "A"},
        MathCase{"-191", "", "12", "A"},
        // Wrapping instead of undefined behaviour.
        MathCase{kMax, "1", "0", kMin}, MathCase{kMin, "1", "1", kMax}, MathCase{"4294967296", "4294967296", "2", "0"},
        MathCase{kMin, "-1", "3", kMin}, MathCase{kMin, "-1", "4", "0"}, MathCase{kMin, "-1", "2", kMin},
        MathCase{"1", "63", "8", kMin}, MathCase{"1", "64", "8", "0"}, MathCase{"1", "200", "8", "0"},
        MathCase{"1", "-1", "8", "0"}, MathCase{"-1", "1", "9", kMax}, MathCase{"-1", "64", "9", "0"},
        MathCase{"-1", "-5", "9", "0"}, MathCase{"-1", "0", "9", "-1"},
        // Failures give the empty text.
        MathCase{"x", "1", "0", ""}, MathCase{"1", "x", "0", ""}, MathCase{"1", "", "0", ""},
        MathCase{"99999999999999999999", "1", "0", ""}, MathCase{"1", "2", "16", ""}, MathCase{"1", "2", "-1", ""},
        MathCase{"1", "2", "x", ""}, MathCase{"1", "2", "", ""},
        // Operand B is read only where it is used; blanks around numbers are allowed.
        MathCase{"5", "x", "10", "-6"}, MathCase{" 5 ", " 6 ", " 0 ", "11"}));

// An unseeded generator still yields a number, 0 for a limit of 100, while a limit of 0 gives the
// empty text.
TEST(Mathematics, RandomGeneratorBeforeSeedingGivesZero) {
  TRandomState rng;
  EXPECT_EQ(MathematicsResult("100", "", "15", rng), "0");
  EXPECT_EQ(MathematicsResult("0", "", "15", rng), "");
}

// Operation 13 sets the multiplier and increment from A and B and returns their sum, 14 sets the
// state from A and returns it, and 15 steps the generator and returns x mod A, which is negative
// when x is.
TEST(Mathematics, RandomGeneratorSequence) {
  TRandomState rng;
  EXPECT_EQ(MathematicsResult("1103515245", "12345", "13", rng), "1103527590");
  EXPECT_EQ(MathematicsResult("42", "", "14", rng), "42");
  // x = multiplier * state + increment in 32 bits; state = x mod 32767; result x mod A.
  std::vector<std::string> got;
  for (int i = 0; i < 4; ++i) got.push_back(MathematicsResult("1000", "", "15", rng));
  EXPECT_EQ(got, (std::vector<std::string>{"-621", "-510", "34", "555"}));
  // The state after four draws is the last x mod 32767, where the next draw starts.
  EXPECT_EQ(rng.state, 25854);
}

// With multiplier 2^31 - 1 and increment 0, state 2 makes x wrap to -2, and the state keeps that
// sign because the remainder by 32767 truncates toward zero.
TEST(Mathematics, RandomGeneratorWrapsIn32Bits) {
  TRandomState rng;
  EXPECT_EQ(MathematicsResult("2147483647", "0", "13", rng), "2147483647");
  EXPECT_EQ(MathematicsResult("2", "", "14", rng), "2");
  EXPECT_EQ(MathematicsResult("1000", "", "15", rng), "-2");  // 2 * (2^31 - 1) wraps to -2
  EXPECT_EQ(rng.state, -2);
  EXPECT_EQ(MathematicsResult("1000", "", "15", rng), "2");  // -2 * (2^31 - 1) wraps to 2
}

// 4294967299 is 2^32 + 3, so the multiplier keeps 3 while the returned sum is still 64-bit at
// 4294967304; 2147483648 taken as low 32 bits is the signed value -2147483648.
TEST(Mathematics, SeedsTakeTheLow32Bits) {
  TRandomState rng;
  EXPECT_EQ(MathematicsResult("4294967299", "5", "13", rng), "4294967304");
  EXPECT_EQ(rng.multiplier, 3);
  EXPECT_EQ(rng.increment, 5);
  EXPECT_EQ(MathematicsResult("4294967297", "", "14", rng), "1");
  EXPECT_EQ(MathematicsResult("2147483648", "", "14", rng), "-2147483648");
}

// ---- the commands ----------------------------------------------------------------------------------

class DataCommands : public ::testing::Test {
 protected:
  // Variables, persisted names and the data commands' shared state, which other tests show
  // carrying across command lines (the generator, the file being read), are global, so each test
  // empties them before registering the commands into its own table.
  void SetUp() override {
    Variables().ClearVariables();
    PersistedVariables().Clear();
    ResetDataCommandState();
    RegisterDataCommands(runner.Table());
  }
  // The localizer is global as well; clearing it keeps a translating test from changing later
  // ones.
  void TearDown() override {
    SetLocalizer(nullptr);
    ResetDataCommandState();
  }
  // Runs commands by name through its table; ErrorOf returns the run-time error text.
  TCommandRunner runner;
};

// A name ending in $VOXL$VOXL$TRUE is stored without that suffix and upper-cased, and is recorded
// for persistence; with FALSE or lower-case true the suffix is only stripped. Dollar signs around
// a name are dropped, so $KEEP$ overwrites KEEP.
TEST_F(DataCommands, SetVariablePersistenceMarker) {
  Variables().SetValue("A", "1");
  runner.Run("Set Variable", {"keep$VOXL$VOXL$TRUE", "v$A$"});
  runner.Run("Set Variable", {"$OTHER$$VOXL$VOXL$FALSE", "x"});
  runner.Run("Set Variable", {"LOWER$VOXL$VOXL$true", "y"});
  runner.Run("Set Variable", {"$KEEP$$VOXL$VOXL$TRUE", "again"});
  runner.Run("Set Variable", {"PLAIN", "p"});
  EXPECT_EQ(Var("KEEP"), "again");
  EXPECT_EQ(Var("OTHER"), "x");
  EXPECT_EQ(Var("LOWER"), "y");
  EXPECT_EQ(Var("PLAIN"), "p");
  EXPECT_FALSE(Variables().Exists("KEEP$VOXL$VOXL$TRUE"));
  // The persisted list keeps the letter case the script used, unlike the variable itself.
  EXPECT_EQ(PersistedVariables().Names(), std::vector<std::string>{"keep"});
  // New variables are created under the upper-cased name (installer properties are public).
  std::vector<std::string> pairs;
  Variables().ExportPairs(pairs);
  EXPECT_NE(std::find(pairs.begin(), pairs.end(), "KEEP"), pairs.end());
}

// Setting PROGRESSTEXT, or PROGRESS in any case and with or without dollar signs, redraws with the
// text and the position clamped to 0..100, so 150 shows 100 and -3 shows 0; other names redraw
// nothing.
TEST_F(DataCommands, SetVariableOfProgressRefreshesTheDisplay) {
  struct TShownProgress : IUserInterface {
    std::vector<std::pair<std::string, int>> shown;
    void RefreshProgress(const std::string& text, int pos) override { shown.emplace_back(text, pos); }
  } ui;
  // The platform scope installs this interface for the test so the commands reach it.
  TPlatform platform;
  platform.ui = &ui;
  test::TPlatformScope scope(platform);
  auto& shown = ui.shown;
  Variables().SetValue("PROGRESS", "0");
  runner.Run("Set Variable", {"PROGRESSTEXT", "Copying"});
  runner.Run("Set Variable", {"progress", "150"});
  runner.Run("Set Variable", {"$PROGRESS$", "-3"});
  runner.Run("Set Variable", {"OTHER", "1"});
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, int>>{{"Copying", 0}, {"Copying", 100}, {"Copying", 0}}));
}

TEST_F(DataCommands, NonIntegerProgressIsARunTimeError) {
  std::string err = runner.ErrorOf("Set Variable", {"PROGRESS", "half"});
  EXPECT_NE(err.find("PROGRESS"), std::string::npos) << err;
  EXPECT_NE(err.find("\"half\""), std::string::npos) << err;
  EXPECT_EQ(Var("PROGRESS"), "half");  // assigned before the refresh, as the display reads it
}

// The localizer is asked once per value, with slot 1 and a key starting with a brace, and its
// answer is then expanded, so $WHO$ in the translation becomes Welt.
TEST_F(DataCommands, SetVariableTranslatesItsValue) {
  std::vector<std::string> keys;
  SetLocalizer([&](const std::string& text, const std::string& key, int slot) {
    keys.push_back(key + "#" + std::to_string(slot));
    return text == "Hello" ? std::string("Hallo $WHO$") : text;
  });
  Variables().SetValue("WHO", "Welt");
  runner.Run("Set Variable", {"GREETING", "Hello"});
  EXPECT_EQ(Var("GREETING"), "Hallo Welt");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].substr(0, 1), "{");
  EXPECT_EQ(keys[0].substr(keys[0].size() - 2), "#1");
}

// Localization Variable keys the lookup on the variable name wrapped in PELLAMAR; with no
// localizer the given text is only expanded.
TEST_F(DataCommands, LocalizationVariableUsesTheVariableKey) {
  std::string seenKey;
  SetLocalizer([&](const std::string& text, const std::string& key, int slot) {
    seenKey = key + "#" + std::to_string(slot);
    return std::string("Bonjour $WHO$");
  });
  Variables().SetValue("WHO", "monde");
  runner.Run("Localization Variable", {"$GREETING$", "Hello"});
  EXPECT_EQ(Var("GREETING"), "Bonjour monde");
  EXPECT_EQ(seenKey, "PELLAMAR$GREETING$PELLAMAR#1");
  SetLocalizer(nullptr);
  runner.Run("Localization Variable", {"FAREWELL", "Bye $WHO$"});
  EXPECT_EQ(Var("FAREWELL"), "Bye monde");
}

// $LEFT$ and the lower-case right name both store under upper-case names, and an empty name skips
// that part.
TEST_F(DataCommands, ParseStringStoresBothParts) {
  Variables().SetValue("SRC", R"(C:\\Dir\File.txt)");
  runner.Run("Parse String", {"$SRC$", "\\", "$LEFT$", "right", "1", "FALSE", "FALSE"});
  EXPECT_EQ(Var("LEFT"), R"(C:\Dir)");  // path-expanded: the doubled backslash became single
  EXPECT_EQ(Var("RIGHT"), "File.txt");
  runner.Run("Parse String", {"a=b", "=", "", "ONLYRIGHT", "0", "", ""});
  EXPECT_EQ(Var("ONLYRIGHT"), "b");
}

// A non-integer in an integer parameter, empty text included, stops the command before any
// variable is written; the message gives the parameter's position and quoted text.
TEST_F(DataCommands, IntegerParametersThatAreNotIntegersAreRunTimeErrors) {
  EXPECT_EQ(runner.ErrorOf("Parse String", {"abc", "b", "L", "R", "first", "", ""}),
            "Parameter 5 of \"Parse String\" is not an integer: \"first\"");
  EXPECT_FALSE(Variables().Exists("L"));
  Variables().SetValue("P", R"(C:\x.txt)");
  EXPECT_EQ(runner.ErrorOf("Extract Path", {"P", "two"}), "Parameter 2 of \"Extract Path\" is not an integer: \"two\"");
  EXPECT_EQ(Var("P"), R"(C:\x.txt)");
  EXPECT_EQ(runner.ErrorOf("Extract Path", {"P", ""}), "Parameter 2 of \"Extract Path\" is not an integer: \"\"");
}

// The value is edited as stored, so $OTHER$ stays literal, and with all set to FALSE only the
// first cost changes.
TEST_F(DataCommands, ReplaceStringWorksOnTheUnexpandedValue) {
  Variables().SetValue("OTHER", "zzz");
  Variables().SetValue("TEXT", "$OTHER$ cost$NEWLINE$total cost");
  runner.Run("Replace String", {"$TEXT$", "cost", "price", "FALSE", "FALSE"});
  EXPECT_EQ(Var("TEXT"), "$OTHER$ price$NEWLINE$total cost");
  runner.Run("Replace String", {"TEXT", "\r\n", " / ", "FALSE", "TRUE"});  // CR LF stands for the marker
  EXPECT_EQ(Var("TEXT"), "$OTHER$ price / total cost");
}

// TRUE upper-cases and any other flag lower-cases; both commands read the variable with path
// expansion, which turns each doubled backslash into one.
TEST_F(DataCommands, ConvertCaseAndExtractPathUsePathExpansion) {
  Variables().SetValue("DIR", R"(c:\\Program Files\\Acme)");
  runner.Run("Convert Case", {"DIR", "TRUE"});
  EXPECT_EQ(Var("DIR"), R"(C:\PROGRAM FILES\ACME)");
  runner.Run("Convert Case", {"DIR", "no"});
  EXPECT_EQ(Var("DIR"), R"(c:\program files\acme)");
  Variables().SetValue("F", R"(C:\\A\\B\\file.txt)");
  runner.Run("Extract Path", {"F", "4"});
  EXPECT_EQ(Var("F"), R"(C:\A\)");
}

// A failed computation still creates the result variable with empty text, and an unknown operation
// is not a run-time error.
TEST_F(DataCommands, MathematicsStoresItsResultAndEmptyOnFailure) {
  Variables().SetValue("N", "40");
  runner.Run("Mathematics", {"$N$", "2", "0", "$SUM$"});
  EXPECT_EQ(Var("SUM"), "42");
  runner.Run("Mathematics", {"$N$", "0", "3", "SUM"});
  EXPECT_TRUE(Variables().Exists("SUM"));
  EXPECT_EQ(Var("SUM"), "");
  runner.Run("Mathematics", {"1", "1", "0", ""});  // no result variable: nothing to store
  EXPECT_EQ(runner.ErrorOf("Mathematics", {"1", "1", "plus", "R"}), "");
  EXPECT_EQ(Var("R"), "");
}

// The generator lives across command lines: multiplier 3, increment 1 and state 5 give x = 16, so
// 16 mod 1000 = 16 and the state becomes 16; the next draw gives 3 * 16 + 1 = 49.
TEST_F(DataCommands, MathematicsGeneratorIsSharedByAllLines) {
  runner.Run("Mathematics", {"3", "1", "13", "R"});
  runner.Run("Mathematics", {"5", "", "14", "R"});
  runner.Run("Mathematics", {"1000", "", "15", "R"});
  EXPECT_EQ(Var("R"), "16");
  runner.Run("Mathematics", {"1000", "", "15", "R"});
  EXPECT_EQ(Var("R"), "49");
}

// ---- text files ---------------------------------------------------------------------------------------

class TextFiles : public DataCommands {
 protected:
  std::string PathOf(const std::string& name) { return folder.Path(name); }
  void Put(const std::string& name, const std::string& data) { folder.Write(name, data); }
  std::string Get(const std::string& name) { return test::TTestFolder::Read(PathOf(name)); }
  // Reads count lines from the same path and records each with its end-of-file flag as line|flag.
  std::vector<std::string> ReadSequence(const std::string& path, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      runner.Run("Read from Text File", {path, "LINE", "EOF"});
      out.push_back(Var("LINE") + "|" + Var("EOF"));
    }
    return out;
  }
  // folder is declared before dir so it is built before dir is bound to its path.
  test::TTestFolder folder{"tarn-datacmd"};
  const std::filesystem::path& dir = folder.Dir();
};

TEST_F(TextFiles, ReadsLineByLineAndStartsAgainAfterTheEnd) {
  Put("three.txt", "1\r\n2\r\n3\r\n");
  EXPECT_EQ(ReadSequence(PathOf("three.txt"), 4),
            (std::vector<std::string>{"1|FALSE", "2|FALSE", "3|TRUE", "1|FALSE"}));
}

// CR LF, LF and a lone CR each end a line, and a last line with no ending still counts.
TEST_F(TextFiles, ReadsEveryKindOfLineEnd) {
  Put("mixed.txt", "a\r\nb\nc\rd");
  EXPECT_EQ(ReadSequence(PathOf("mixed.txt"), 4),
            (std::vector<std::string>{"a|FALSE", "b|FALSE", "c|FALSE", "d|TRUE"}));
}

TEST_F(TextFiles, ReadAllJoinsTheRemainingLines) {
  Put("three.txt", "1\r\n2\r\n3\r\n");
  runner.Run("Read from Text File", {"#READALL\\" + PathOf("three.txt"), "ALL", "EOF"});
  EXPECT_EQ(Var("ALL"), "1$NEWLINE$2$NEWLINE$3");
  EXPECT_EQ(Var("EOF"), "TRUE");
  runner.Run("Read from Text File", {PathOf("three.txt"), "LINE", "EOF"});
  runner.Run("Read from Text File", {"#READALL\\" + PathOf("three.txt"), "ALL", "EOF"});
  EXPECT_EQ(Var("ALL"), "2$NEWLINE$3");
  // The joined text can be split again with Replace String.
  runner.Run("Replace String", {"ALL", "$NEWLINE$", ";", "FALSE", "TRUE"});
  EXPECT_EQ(Var("ALL"), "2;3");
}

// A missing or empty file leaves the line variable untouched and sets the flag to TRUE; an empty
// flag name is accepted.
TEST_F(TextFiles, MissingAndEmptyFiles) {
  Variables().SetValue("LINE", "before");
  runner.Run("Read from Text File", {PathOf("missing.txt"), "LINE", "EOF"});
  EXPECT_EQ(Var("LINE"), "before");
  EXPECT_EQ(Var("EOF"), "TRUE");
  Put("empty.txt", "");
  Variables().SetValue("EOF", "");
  runner.Run("Read from Text File", {PathOf("empty.txt"), "LINE", "EOF"});
  EXPECT_EQ(Var("LINE"), "before");
  EXPECT_EQ(Var("EOF"), "TRUE");
  runner.Run("Read from Text File", {PathOf("empty.txt"), "LINE", ""});  // no flag variable
}

// Each write adds a CR LF line, at the end for FALSE and at the top for TRUE, and rewrites LF
// endings and a missing final ending as CR LF; text and flag are expanded, and lower-case true
// counts.
TEST_F(TextFiles, WriteAppendsInsertsAndCreates) {
  runner.Run("Write to Text File", {PathOf("new.txt"), "first", "FALSE"});
  EXPECT_EQ(Get("new.txt"), "first\r\n");
  runner.Run("Write to Text File", {PathOf("new.txt"), "second", "FALSE"});
  runner.Run("Write to Text File", {PathOf("new.txt"), "top", "TRUE"});
  EXPECT_EQ(Get("new.txt"), "top\r\nfirst\r\nsecond\r\n");
  Put("lf.txt", "a\nb");
  Variables().SetValue("V", "c");
  Variables().SetValue("YES", "true");
  runner.Run("Write to Text File", {PathOf("lf.txt"), "$V$", "$YES$"});
  EXPECT_EQ(Get("lf.txt"), "c\r\na\r\nb\r\n");
}

TEST_F(TextFiles, WritingTheFileBeingReadStartsItsReadingAgain) {
  Put("f.txt", "1\r\n2\r\n3\r\n");
  EXPECT_EQ(ReadSequence(PathOf("f.txt"), 2), (std::vector<std::string>{"1|FALSE", "2|FALSE"}));
  runner.Run("Write to Text File", {PathOf("f.txt"), "4", "FALSE"});
  EXPECT_EQ(ReadSequence(PathOf("f.txt"), 2), (std::vector<std::string>{"1|FALSE", "2|FALSE"}));
}

// Only one file is tracked, so reading b.txt drops the position in a.txt.
TEST_F(TextFiles, ReadingAnotherFileForgetsTheFirst) {
  Put("a.txt", "a1\r\na2\r\n");
  Put("b.txt", "b1\r\n");
  ReadSequence(PathOf("a.txt"), 1);
  EXPECT_EQ(ReadSequence(PathOf("b.txt"), 1), std::vector<std::string>{"b1|TRUE"});
  EXPECT_EQ(ReadSequence(PathOf("a.txt"), 1), std::vector<std::string>{"a1|FALSE"});
}

// A directory with the file's name cannot be read, so the write leaves it in place.
TEST_F(TextFiles, AnUnreadableFileIsNotRewritten) {
  std::filesystem::create_directories(dir / "folder.txt" / "inside");
  runner.Run("Write to Text File", {PathOf("folder.txt"), "x", "FALSE"});
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.txt" / "inside"));
}

TEST_F(TextFiles, AFailedWriteKeepsTheOldContent) {
  Put("keep.txt", "old 1\r\nold 2\r\n");
  // The new content cannot be written beside the file: the file stays as it was.
  std::filesystem::create_directories(dir / "keep.txt.tarn-new" / "x");
  runner.Run("Write to Text File", {PathOf("keep.txt"), "new", "FALSE"});
  EXPECT_EQ(Get("keep.txt"), "old 1\r\nold 2\r\n");
}

// A reader that hands out one byte per call, so line ends straddle buffer refills.
class ByteReader : public ITextFileReader {
 public:
  explicit ByteReader(std::string data) : data_(std::move(data)) {}
  // Hands out one byte per call and 0 once the data is used up or the buffer has no room.
  size_t Read(char* buffer, size_t size) override {
    if (pos_ >= data_.size() || size == 0) return 0;
    buffer[0] = data_[pos_++];
    return 1;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

// A CR and its LF arriving in separate reads end only one line, while CR CR gives an empty line;
// at the end ReadLine returns empty text.
TEST(LineReader, LineEndsAcrossRefills) {
  TLineReader r(std::make_unique<ByteReader>("ab\r\n\r\ncd\r\re\n"));
  std::vector<std::string> lines;
  while (!r.AtEnd()) lines.push_back(r.ReadLine());
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "", "cd", "", "e"}));
  EXPECT_EQ(r.ReadLine(), "");
}

}  // namespace
