// .NET tool commands: tool paths, command lines, fallback, display names, the
// package removal passes and the cache tool's command line and exit codes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/DotNetRules.h"

namespace tarn {
namespace {

// The folders as the functions return them, with trailing backslashes, so expected paths just
// append a file name.
const std::string kWin = "C:\\WINDOWS\\";
const std::string kNet20 = "C:\\WINDOWS\\Microsoft.NET\\Framework\\v2.0.50727\\";
const std::string kNet11 = "C:\\WINDOWS\\Microsoft.NET\\Framework\\v1.1.4322\\";

// Each tool has a primary in the 2.0 framework folder and a fallback in the 1.1 one, except cache
// removal, whose primary is mgac.exe in the support folder and whose fallback is the 1.1 gacutil.
TEST(DotNetToolPaths, FrameworkFoldersAndTheCarriedCacheTool) {
  struct Case {
    TDotNetTool tool;
    bool fallback;
    std::string path;
  } const cases[] = {
      {TDotNetTool::NativeImages, false, kNet20 + "ngen.exe"},
      {TDotNetTool::NativeImages, true, kNet11 + "ngen.exe"},
      {TDotNetTool::InstallerClass, false, kNet20 + "installutil.exe"},
      {TDotNetTool::InstallerClass, true, kNet11 + "installutil.exe"},
      {TDotNetTool::Registration, false, kNet20 + "regasm.exe"},
      {TDotNetTool::Registration, true, kNet11 + "regasm.exe"},
      {TDotNetTool::CacheRemoval, false, "C:\\T\\oru1\\mgac.exe"},
      {TDotNetTool::CacheRemoval, true, kNet11 + "gacutil.exe"},
  };
  for (const Case& c : cases) {
    // The Windows and support folders come with or without their trailing backslash.
    EXPECT_EQ(DotNetToolPath(c.tool, c.fallback, "C:\\WINDOWS", "C:\\T\\oru1"), c.path);
    EXPECT_EQ(DotNetToolPath(c.tool, c.fallback, kWin, "C:\\T\\oru1\\"), c.path);
  }
}

// Each builder returns the 2.0 run then the 1.1 run with the assembly quoted; ngen takes other
// switches under 1.1, and a run with no switch keeps the blank before the quoted path.
TEST(DotNetCommandLines, EachCommandsRunsInFallbackOrder) {
  const std::string a = "C:\\My App\\lib.dll";
  struct Case {
    std::vector<TToolRun> runs, expected;
  } const cases[] = {
      {NativeImageRuns(kWin, a, true),
       {{kNet20 + "ngen.exe", "install \"C:\\My App\\lib.dll\""}, {kNet11 + "ngen.exe", " \"C:\\My App\\lib.dll\""}}},
      {NativeImageRuns(kWin, a, false),
       {{kNet20 + "ngen.exe", "uninstall \"C:\\My App\\lib.dll\""},
        {kNet11 + "ngen.exe", "/delete \"C:\\My App\\lib.dll\""}}},
      {InstallerClassRuns(kWin, a, true),
       {{kNet20 + "installutil.exe", " \"C:\\My App\\lib.dll\""},
        {kNet11 + "installutil.exe", " \"C:\\My App\\lib.dll\""}}},
      {InstallerClassRuns(kWin, a, false),
       {{kNet20 + "installutil.exe", "/u \"C:\\My App\\lib.dll\""},
        {kNet11 + "installutil.exe", "/u \"C:\\My App\\lib.dll\""}}},
      {RegistrationRuns(kWin, a, true),
       {{kNet20 + "regasm.exe", "/tlb \"C:\\My App\\lib.dll\" /silent"},
        {kNet11 + "regasm.exe", "/tlb \"C:\\My App\\lib.dll\" /silent"}}},
      {RegistrationRuns(kWin, a, false),
       {{kNet20 + "regasm.exe", "/tlb /unregister \"C:\\My App\\lib.dll\" /silent"},
        {kNet11 + "regasm.exe", "/tlb /unregister \"C:\\My App\\lib.dll\" /silent"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.runs, c.expected);
}

// Runs are tried in order until one returns 0; the result is the last code seen, and an empty list
// returns 0 without starting anything.
TEST(DotNetFallback, TheSecondToolRunsOnlyAfterAFailure) {
  const std::vector<TToolRun> runs = {{"a", ""}, {"b", ""}};
  struct Case {
    std::vector<int32_t> codes;  // what each start returns
    std::vector<std::string> started;
    int32_t result;
  } const cases[] = {
      {{0, 0}, {"a"}, 0},
      {{1, 0}, {"a", "b"}, 0},
      {{-1, 7}, {"a", "b"}, 7},  // a tool that cannot be started counts as a failure
  };
  for (const Case& c : cases) {
    std::vector<std::string> started;
    int32_t r = RunWithFallback(runs, [&](const TToolRun& run) {
      started.push_back(run.program);
      return c.codes[started.size() - 1];
    });
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(r, c.result);
  }
  EXPECT_EQ(RunWithFallback({}, [](const TToolRun&) { return 5; }), 0);
}

// Text before the first | is the parameter and the rest the flag, TRUE when there is no |; a
// folder part is any backslash or a colon, so a display name with commas is not a path.
TEST(DotNetParameters, FlagSplitAndFolderPart) {
  struct Case {
    std::string parameter, text, flag;
  } const cases[] = {
      {"C:\\a.dll", "C:\\a.dll", "TRUE"},
      {"C:\\a.dll|FALSE", "C:\\a.dll", "FALSE"},
      {"C:\\a.dll|", "C:\\a.dll", ""},
      {"$X$|a|b", "$X$", "a|b"},
  };
  for (const Case& c : cases) {
    TFlaggedParameter p = SplitFlaggedParameter(c.parameter);
    EXPECT_EQ(p.text, c.text) << c.parameter;
    EXPECT_EQ(p.flag, c.flag) << c.parameter;
  }
  EXPECT_TRUE(HasFolderPart("C:\\lib.dll"));
  EXPECT_TRUE(HasFolderPart("sub\\lib.dll"));
  EXPECT_TRUE(HasFolderPart("C:lib.dll"));
  EXPECT_FALSE(HasFolderPart("Lib, Version=1.0.0.0, Culture=neutral, PublicKeyToken=abc"));
  EXPECT_FALSE(HasFolderPart("lib.dll"));
}

// Keys after the first comma match in any order and letter case, each value ends at the next
// comma, and the name is trimmed; BuildDisplayName joins with no blank.
TEST(DotNetDisplayNames, PartsAreCutAtTheNextComma) {
  struct Case {
    std::string text, name, version, culture, token, architecture;
  } const cases[] = {
      {"Lib", "Lib", "", "", "", ""},
      {"Lib,Version=1.2.3.4", "Lib", "1.2.3.4", "", "", ""},
      {"Lib, Version=1.2.3.4, Culture=neutral, PublicKeyToken=b77a5c561934e089", "Lib", "1.2.3.4", "neutral",
       "b77a5c561934e089", ""},
      {"Lib, Version=1.2.3.4, PublicKeyToken=b77a5c561934e089, processorArchitecture=MSIL", "Lib", "1.2.3.4", "",
       "b77a5c561934e089", "MSIL"},
      {"Lib, PublicKeyToken=b77a5c561934e089, Culture=de-DE, Version=2.0.0.0", "Lib", "2.0.0.0", "de-DE",
       "b77a5c561934e089", ""},
      {"My Lib , version=1.0.0.0", "My Lib", "1.0.0.0", "", "", ""},
  };
  for (const Case& c : cases) {
    TAssemblyName a = ParseDisplayName(c.text);
    EXPECT_EQ(a.name, c.name) << c.text;
    EXPECT_EQ(a.version, c.version) << c.text;
    EXPECT_EQ(a.culture, c.culture) << c.text;
    EXPECT_EQ(a.publicKeyToken, c.token) << c.text;
    EXPECT_EQ(a.architecture, c.architecture) << c.text;
  }
  EXPECT_EQ(BuildDisplayName("My Lib", "1.0.0.0"), "My Lib,Version=1.0.0.0");
}

// Candidates try GAC_MSIL, GAC_32, GAC_64 and GAC in turn, each ending in
// name\version__token\name.dll.
TEST(DotNetDisplayNames, CacheCandidatesInLookupOrder) {
  const std::string name =
      "Lib, Version=1.2.3.4, Culture=neutral, PublicKeyToken=b77a5c561934e089, processorArchitecture=x86";
  const std::string rel = "\\Lib\\1.2.3.4__b77a5c561934e089\\Lib.dll";
  EXPECT_EQ(CacheCandidates("C:\\WINDOWS", name),
            (std::vector<std::string>{"C:\\WINDOWS\\assembly\\GAC_MSIL" + rel, "C:\\WINDOWS\\assembly\\GAC_32" + rel,
                                      "C:\\WINDOWS\\assembly\\GAC_64" + rel, "C:\\WINDOWS\\assembly\\GAC" + rel}));
}

TEST(DotNetRemoval, QueriesAndToolParameters) {
  EXPECT_EQ(std::string(kAssemblyComponentsQuery), "SELECT * FROM  `MsiAssembly`");
  EXPECT_EQ(AssemblyNamePartQuery("Comp1", "Version"),
            "SELECT `Value` FROM  `MsiAssemblyName` WHERE `Component_`='Comp1' AND `Name`='Version'");
  EXPECT_EQ(CacheRemovalParameters("My Lib", "1.0.0.0"), "/u \"My Lib,Version=1.0.0.0\"");
}

// A package that cannot be read, or whose names and Version rows do not pair up, runs nothing and
// returns 0. The cache tool runs once per assembly, and only a failing last run starts a second
// pass that reads the package again and runs the 1.1 gacutil over every assembly, returning that
// pass's last code.
TEST(DotNetRemoval, PassesOverThePackage) {
  using Read = std::optional<TPackageAssemblies>;
  const std::string mgac = "C:\\S\\mgac.exe", gacutil = kNet11 + "gacutil.exe";
  struct Case {
    const char* what;
    Read read;
    std::vector<int32_t> codes;
    std::vector<TToolRun> started;
    int32_t result;
    int reads = 1;  // passes over the package
  } const cases[] = {
      {"package cannot be opened", std::nullopt, {}, {}, 0},
      {"no assemblies", TPackageAssemblies{}, {}, {}, 0},
      {"a Version row missing", TPackageAssemblies{{"A", "B"}, {"1.0"}}, {}, {}, 0},
      {"all removed by the carried tool",
       TPackageAssemblies{{"A", "B"}, {"1.0", "2.0"}},
       {0, 0},
       {{mgac, "/u \"A,Version=1.0\""}, {mgac, "/u \"B,Version=2.0\""}},
       0},
      // The pass's code is that of its last run: an earlier failure alone does not fall back.
      {"first fails, last succeeds",
       TPackageAssemblies{{"A", "B"}, {"1.0", "2.0"}},
       {1, 0},
       {{mgac, "/u \"A,Version=1.0\""}, {mgac, "/u \"B,Version=2.0\""}},
       0},
      {"last fails: the 1.1 utility runs over every assembly",
       TPackageAssemblies{{"A", "B"}, {"1.0", "2.0"}},
       {0, 1, 0, 4},
       {{mgac, "/u \"A,Version=1.0\""},
        {mgac, "/u \"B,Version=2.0\""},
        {gacutil, "/u \"A,Version=1.0\""},
        {gacutil, "/u \"B,Version=2.0\""}},
       4,
       2},
  };
  for (const Case& c : cases) {
    std::vector<TToolRun> started;
    int reads = 0;
    int32_t r = RemoveAssemblies(
        "C:\\WINDOWS", "C:\\S",
        [&] {
          ++reads;
          return c.read;
        },
        [&](const TToolRun& run) {
          started.push_back(run);
          // The n-th start returns the n-th code, so codes set each run's outcome in order.
          return c.codes[started.size() - 1];
        });
    EXPECT_EQ(started, c.started) << c.what;
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(reads, c.reads) << c.what;
  }
}

// Only /u followed by a non-empty name parses; the remaining arguments are joined with blanks and
// their surrounding quotes removed.
TEST(CacheTool, CommandLineAndExitCodes) {
  using Args = std::vector<std::string>;
  struct Case {
    Args arguments;
    std::optional<std::string> name;
  } const cases[] = {
      {{"/u", "Lib,Version=1.0.0.0"}, "Lib,Version=1.0.0.0"},
      {{"/u", "My", "Lib,Version=1.0.0.0"}, "My Lib,Version=1.0.0.0"},  // unquoted blanks
      {{"/u", "\"Lib,Version=1.0.0.0\""}, "Lib,Version=1.0.0.0"},
      {{"/u"}, std::nullopt},
      {{"/u", ""}, std::nullopt},
      {{"/i", "Lib"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCacheToolCommandLine(c.arguments), c.name);
  // A zero first value with a second of 1 or 4 exits 0; any other second value, or a nonzero first
  // value, exits 1.
  EXPECT_EQ(CacheToolExitCode(0, 1), 0);           // removed
  EXPECT_EQ(CacheToolExitCode(0, 4), 0);           // removed at the next start
  EXPECT_EQ(CacheToolExitCode(0, 2), 1);           // still in use
  EXPECT_EQ(CacheToolExitCode(0, 3), 1);           // was not in the cache
  EXPECT_EQ(CacheToolExitCode(1, 3), 1);           // S_FALSE
  EXPECT_EQ(CacheToolExitCode(0x80070002L, 0), 1);  // a failed call
}

}  // namespace
}  // namespace tarn
