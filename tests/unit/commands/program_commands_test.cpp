// Program and process rules: what a started program receives (command line,
// environment block, window state) and what the window and process look-ups match.
#include <gtest/gtest.h>

#include <string>

#include "commands/ProgramCommands.h"

using namespace tarn;
using namespace std::string_literals;

namespace {

TEST(ProgramStart, CommandLineAndEnvironmentBlock) {
  EXPECT_EQ(ProgramCommandLine("C:\\My Tools\\t.exe", "/a \"b c\""), "\"C:\\My Tools\\t.exe\" /a \"b c\"");
  EXPECT_EQ(ProgramCommandLine("t.exe", ""), "\"t.exe\" ");  // the blank stays without parameters

  struct Case {
    std::string text, block;
  };
  const Case cases[] = {
      {"", ""},                                   // no block: the environment is inherited
      {"A=1", "A=1\0\0"s},
      {"A=1\r\nB=two words", "A=1\0B=two words\0\0"s},
      {"A=1\r\nB=2\r\n", "A=1\0B=2\0\0"s},        // a trailing CR LF adds no empty line
      {"A=x\ny\r\nB=2", "A=x\ny\0B=2\0\0"s},      // only CR LF separates
  };
  for (const Case& c : cases) EXPECT_EQ(EnvironmentBlock(c.text), c.block) << c.text;
}

TEST(ProgramStart, ShowCodes) {
  struct Case {
    int32_t code;
    int direct, other;
  };
  const Case cases[] = {
      {0, 5, 5}, {1, 0, 0}, {2, 3, 3}, {3, 2, 2}, {4, 7, 7},
      {5, 0, 1}, {-1, 0, 1}, {100, 0, 1},  // outside the table: hidden directly, normal otherwise
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShowCodeWindowState(c.code, true), c.direct) << c.code;
    EXPECT_EQ(ShowCodeWindowState(c.code, false), c.other) << c.code;
  }
}

TEST(ProcessLookups, WindowMatching) {
  struct Case {
    const char *cls, *title, *classPart, *titlePart;
    bool match;
  };
  const Case cases[] = {
      {"TarnTestWindow", "Tarn close me", "", "close", true},
      {"TarnTestWindow", "Tarn close me", "TestWin", "", true},
      {"TarnTestWindow", "Tarn close me", "TestWin", "close", true},
      {"TarnTestWindow", "Tarn close me", "testwin", "", false},  // case-sensitive
      {"TarnTestWindow", "Tarn close me", "", "Close", false},
      {"TarnTestWindow", "Tarn close me", "Other", "close", false},  // both parts must hold
      {"TarnTestWindow", "", "", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowMatches(c.cls, c.title, c.classPart, c.titlePart), c.match)
        << c.cls << "|" << c.title << "|" << c.classPart << "|" << c.titlePart;
}

TEST(ProcessLookups, ProcessNames) {
  struct Case {
    const char *entry, *name;
    bool match;
  };
  const Case cases[] = {
      {"exitcode.exe", "EXITCODE.EXE", true},
      {"C:\\Tools\\ExitCode.exe", "exitcode.exe", true},  // entries may carry full paths
      {"exitcode.exe", "exitcode", false},
      {"C:\\Tools\\exitcode.exe", "C:\\Tools\\exitcode.exe", false},  // a folder part finds nothing
      {"exitcode.exe", "Tools\\exitcode.exe", false},
      {"\xC4pfel.exe", "\xE4pfel.exe", false},  // only ASCII letters fold
      {"exitcode.exe", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessNameMatches(c.entry, c.name), c.match) << c.entry << " " << c.name;
}

TEST(LightModeSetup, BuiltProgramKeepsTheScriptsName) {
  EXPECT_EQ(LightModeProgramPath("C:\\media\\child.exe", 1), "C:\\media\\child~1.exe");
  EXPECT_EQ(LightModeProgramPath("C:\\media\\child.tws", 12), "C:\\media\\child~12.exe");
  EXPECT_EQ(LightModeProgramPath("child", 2), "child~2.exe");
  EXPECT_EQ(SetupBaseName(LightModeProgramPath("C:\\m.d\\a.b.exe", 3)), "a.b~3");
}

}  // namespace
