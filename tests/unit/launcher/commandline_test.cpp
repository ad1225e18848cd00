/*
 * Checks how the launcher splits a command line into arguments and then parses it into switches,
 * path options, NAME=value pairs and the tail after the program name. Switches are matched without
 * regard to case, with either "/" or "-"; path values are lower-cased.
 */
#include <gtest/gtest.h>

#include "script/CommandLine.h"

using namespace tarn;

TEST(CommandLine, SplitKeepsQuotedBlanksAndBackslashes) {
  // Quotes group blanks and are removed; the backslash before the closing quote after "App" stays
  // literal, and the double blank before x makes no empty argument.
  auto a = SplitCommandLine(R"("C:\My Setup\setup.exe" TARGETDIR="D:\My App\" /S  x)");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0], R"(C:\My Setup\setup.exe)");
  EXPECT_EQ(a[1], R"(TARGETDIR=D:\My App\)");
  EXPECT_EQ(a[2], "/S");
  EXPECT_EQ(a[3], "x");
}

TEST(CommandLine, Switches) {
  struct Case {
    const char* line;
    bool silent, update, norestart;
    const char* log;
  } cases[] = {
      {"setup.exe /S", true, false, false, ""},
      {"setup.exe /qn", true, false, false, ""},
      {"setup.exe -QN", true, false, false, ""},
      {"setup.exe /sx", false, false, false, ""},
      {"setup.exe s", false, false, false, ""},
      {"setup.exe /UPDATE", false, true, false, ""},
      {"setup.exe -updatesetup", false, true, false, ""},
      {"setup.exe /norestart /s", true, false, true, ""},
      {R"(setup.exe /L=C:\Logs\Setup.LOG)", false, false, false, R"(c:\logs\setup.log)"},
      {R"(setup.exe -l=a.log /l=b.log)", false, false, false, "a.log"},
      {R"(setup.exe x/l=name)", false, false, false, ""},
  };
  for (auto& c : cases) {
    TCommandLine cl = ParseCommandLine(c.line);
    EXPECT_EQ(cl.Silent, c.silent) << c.line;
    EXPECT_EQ(cl.Update, c.update) << c.line;
    EXPECT_EQ(cl.NoRestart, c.norestart) << c.line;
    EXPECT_EQ(cl.LogPath, c.log) << c.line;
  }
  // The package source, GPO and self-extractor paths are all lower-cased too.
  TCommandLine p = ParseCommandLine(R"(setup.exe /p=\\Server\Share /g=C:\GPO\x.msi /m=C:\Out\Pkg.EXE)");
  EXPECT_EQ(p.PackageSource, R"(\\server\share)");
  EXPECT_EQ(p.GpoPath, R"(c:\gpo\x.msi)");
  EXPECT_EQ(p.SfxPath, R"(c:\out\pkg.exe)");
}

TEST(CommandLine, NameValuePairs) {
  // Names are upper-cased, and a pair may come from a quoted argument; "-x=1" and "/y=2" are not
  // variables, the value is split at the first "=", and "noequals" is ignored.
  TCommandLine c = ParseCommandLine(R"(setup.exe "MyProp=Some Value" -x=1 /y=2 A==b noequals)");
  ASSERT_EQ(c.Variables.size(), 2u);
  EXPECT_EQ(c.Variables[0].first, "MYPROP");
  EXPECT_EQ(c.Variables[0].second, "Some Value");
  EXPECT_EQ(c.Variables[1].first, "A");
  EXPECT_EQ(c.Variables[1].second, "=b");
}

TEST(CommandLine, Tail) {
  // The tail is what follows the program name, without its leading blank; with an unterminated
  // quote the tail is empty.
  struct Case { const char* line; const char* tail; } cases[] = {
      {R"("C:\a b\setup.exe" /S x=1)", "/S x=1"},
      {R"("C:\a b\setup.exe")", ""},
      {R"("C:\a b\setup.exe" )", ""},
      {R"(setup.exe /S)", "/S"},
      {R"(setup.exe)", ""},
      {R"("unterminated)", ""},
  };
  for (auto& c : cases) EXPECT_EQ(ParseCommandLine(c.line).Tail, c.tail) << c.line;
}
