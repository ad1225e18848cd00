/*
 * Tests the project text of the setup kit. ParseProject turns [setup] and [script] text into a
 * SetupProject, CompleteProject fills in the line ids, and WriteStubData packs the result into the
 * stub data that ParseStubData reads back. The round trip also runs the other way: stub data goes
 * through ProjectFromStub and FormatProject back to text, and that text must pack to the same
 * bytes. The error tests check that each ProjectError message names its source line, and PackError
 * runs the whole chain to report the first message.
 */
#include <gtest/gtest.h>

#include "SetupProject.h"
#include "common/Strings.h"
#include "script/StubData.h"

using namespace tarn;

namespace {
// Quoted values keep their commas and semicolons, and a doubled quote stands for one quote. The
// two identical Set Variable lines test that ids are distinct. Text after ';' carries attributes
// such as header, media or a disabled mark. A command that ends in a colon with nothing after it
// is a group with no parameters.
const char* kProject = R"(# a comment
[setup]
product: {6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}
title: "Hello, World"
company: Example
version: 1.0
plugin: My Plugin Command
webpassword: offline, x1y2
component: VOXL-PREDEF-COMPONENT, 100
component: Docs, 20
mediafile: OFFLINE, docs\a.txt, docs
compilervar: LOCMODE, NEWONLY
[script]
Comment: "Quote "" and, comma; semi"
Set Variable: PRICE, , $
Set Variable: PRICE, , $
  Install Files: "C:\x"  ; header=2d3a897b, media=block1
End
Else  ; disabled
Wizard Loop:
Comment: ""
)";
}  // namespace

TEST(SetupKit, ProjectToStubAndBack) {
  SetupProject p = ParseProject(kProject);
  // There are eight script lines, because comments and [setup] settings are not counted: index 0
  // is the first Comment and index 7 is the final empty Comment.
  ASSERT_EQ(p.Lines.size(), 8u);
  EXPECT_EQ(p.Title, "Hello, World");
  EXPECT_EQ(p.Lines[0].Params[0], "Quote \" and, comma; semi");
  EXPECT_EQ(p.Lines[1].Params, (std::vector<std::string>{"PRICE", "", "$"}));
  EXPECT_FALSE(p.Lines[4].HasGroup);
  EXPECT_TRUE(p.Lines[6].HasGroup);
  EXPECT_TRUE(p.Lines[6].Params.empty());
  // An explicit "" is one empty parameter, unlike Wizard Loop:, which has none.
  EXPECT_EQ(p.Lines[7].Params, std::vector<std::string>{""});
  CompleteProject(p);
  // Identical lines get distinct ids; ids are stable across rebuilds.
  EXPECT_NE(p.Lines[1].Id, p.Lines[2].Id);
  SetupProject again = ParseProject(kProject);
  CompleteProject(again);
  for (size_t i = 0; i < p.Lines.size(); ++i) EXPECT_EQ(p.Lines[i].Id, again.Lines[i].Id);

  std::string stub = WriteStubData(p);
  // A lone "$" would end a stub list early, so it is written as a whole $DOLLAR$ entry and read
  // back as "$".
  EXPECT_NE(stub.find("\r\n$DOLLAR$\r\n"), std::string::npos);
  TStubData d = ParseStubData(stub);
  EXPECT_EQ(d.LineParameter(1, 3), "$");
  // The header comes back upper-cased, and the media and disabled marks sit at the index of their
  // script line: 3 for Install Files and 5 for Else.
  EXPECT_EQ(d.CommandHeader(3), "2D3A897B");
  EXPECT_EQ(d.MediaAssignList[3], "block1");
  EXPECT_EQ(d.DisabledList[5], "C");
  EXPECT_EQ(d.Title, "Hello, World");
  // Both lookups ignore case: the project wrote offline and Docs.
  EXPECT_EQ(*d.WebPassword("OFFLINE"), "x1y2");
  EXPECT_EQ(d.ComponentSize("docs"), 20);

  // dump's text packs back to the same stub data.
  std::string text = FormatProject(ProjectFromStub(d));
  SetupProject back = ParseProject(text);
  CompleteProject(back);
  EXPECT_EQ(WriteStubData(back), stub) << text;
}

TEST(SetupKit, ErrorsNameTheLine) {
  // Each bad text is paired with a fragment its message must contain: a setting given two values,
  // an unknown key, an open quote, an unknown attribute, text before [setup], and a repeated
  // setting.
  struct Case { const char* text; const char* fragment; } cases[] = {
      {"[setup]\ntitle: a, b\n", "line 2"},
      {"[setup]\nbogus: 1\n", "unknown setting"},
      {"[script]\nComment: \"open\n", "unterminated"},
      {"[script]\nComment: x ; colour=red\n", "unknown attribute"},
      {"title: x\n", "expected [setup]"},
      {"[setup]\ntitle: a\ntitle: b\n", "twice"},
  };
  for (auto& c : cases) {
    try {
      ParseProject(c.text);
      ADD_FAILURE() << c.text;
    } catch (const ProjectError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
  // A lone "$" as the plugin value parses and completes, and only writing the stub data refuses
  // it.
  SetupProject p = ParseProject("[setup]\nplugin: \"$\"\n");
  CompleteProject(p);
  EXPECT_THROW(WriteStubData(p), ProjectError);
}

namespace {
// The ProjectError message of packing `text` (parse, complete, check, stub data); empty when it packs.
std::string PackError(const std::string& text) {
  try {
    SetupProject p = ParseProject(text);
    CheckAuthoringInputs(p);
    CompleteProject(p);
    WriteStubData(p);
  } catch (const ProjectError& e) {
    return e.what();
  }
  return std::string();
}

const std::string kHeader = "[setup]\npackage: p.msi\n[script]\n";  // script lines start at line 4
}  // namespace

TEST(SetupKit, LineIdsAreBracedGuids) {
  // Each id breaks a different rule: no braces, one digit too few or too many, an underscore for a
  // dash, a non-hex G, a misplaced dash, and parentheses instead of braces.
  for (const char* id : {"abc", "6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F", "{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6}",
                         "{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F0}", "{6D1A2F4E-3B5C-4E21-9A7D_1C2B3A4D5E6F}",
                         "{6D1A2F4G-3B5C-4E21-9A7D-1C2B3A4D5E6F}", "{6D1A2F4E3-B5C-4E21-9A7D-1C2B3A4D5E6F}",
                         "(6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F)"}) {
    std::string error = PackError(kHeader + "Comment: a\nComment: b ; id=" + id + "\n");
    EXPECT_NE(error.find("line 5: line id"), std::string::npos) << id << ": " << error;
    EXPECT_NE(error.find("not a GUID"), std::string::npos) << id << ": " << error;
  }
  // Lower-case hex digits are accepted.
  EXPECT_EQ(PackError(kHeader + "Comment: b ; id={6d1a2f4e-3b5c-4e21-9a7d-1c2b3a4d5e6f}\n"), "");
}

TEST(SetupKit, ParametersEqualToALineIdAreRefused) {
  const std::string id = "{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}";
  // Against an explicit id, ignoring case, in any position, before or after the line.
  for (const std::string& script :
       {"Comment: a ; id=" + id + "\nSet Variable: X, {6d1a2f4e-3b5c-4e21-9a7d-1c2b3a4d5e6f}\n",
        "Comment: a\nSet Variable: \"" + id + "\"\nEnd ; id=" + id + "\n"}) {
    std::string error = PackError(kHeader + script);
    EXPECT_NE(error.find("line 5: parameter"), std::string::npos) << script << error;
    EXPECT_NE(error.find("equals the id of the script line at line"), std::string::npos) << error;
  }
  // Against a generated id (line 4 has none): the parameters of line 5 do not change it.
  SetupProject p = ParseProject(kHeader + "Set Variable: A, 1\n");
  CompleteProject(p);
  std::string generated = p.Lines[0].Id;
  // Lower-casing the generated id shows that the comparison ignores case for generated ids too.
  std::string error = PackError(kHeader + "Set Variable: A, 1\nComment: " + LowerCase(generated) + "\n");
  EXPECT_NE(error.find("line 5: parameter"), std::string::npos) << error;
  EXPECT_NE(error.find("at line 4"), std::string::npos) << error;
  // A parameter holding an id among other text is harmless.
  EXPECT_EQ(PackError(kHeader + "Comment: a ; id=" + id + "\nComment: \"see " + id + "\"\n"), "");
}

TEST(SetupKit, OutputIsAPlainFileName) {
  // These are refused: paths and drives, quoted empty or blank names, dot names, reserved
  // characters, an embedded quote or tab, and device names in any case, with an extension or with
  // a space before it.
  for (const char* bad : {"../../x", "/tmp/x", "sub/setup", "sub\\setup", "C:\\x", "\"\"", "\"  \"", ".", "..",
                          "a:b", "a*b", "a?b", "a<b", "a>b", "a|b", "\"a\"\"b\"", "\"a\tb\"", "CON", "nul.x",
                          "Com1", "LPT9", "aux .txt"}) {
    std::string error = PackError(std::string("[setup]\noutput: ") + bad + "\npackage: p.msi\n");
    EXPECT_NE(error.find("line 2: 'output' must be a plain file name"), std::string::npos) << bad << ": " << error;
  }
  // These only look like bad names: console and COM10 are not device names, and ..setup is not a
  // dot name.
  for (const char* good : {"setup", "my.exe-setup", "Setup 1.0", "console", "COM10", "..setup"})
    EXPECT_EQ(PackError(std::string("[setup]\noutput: ") + good + "\npackage: p.msi\n"), "") << good;
}

TEST(SetupKit, AProjectNeedsAPackageOrAPatch) {
  EXPECT_NE(PackError("[setup]\ntitle: T\n[script]\nComment: x\n").find("no installer package"), std::string::npos);
  // Empty text gets this message rather than the missing [setup] error.
  EXPECT_NE(PackError("").find("no installer package"), std::string::npos);
  // A package alone is enough, and no script lines are needed.
  EXPECT_EQ(PackError("[setup]\npackage: p.msi\n"), "");
  EXPECT_EQ(PackError("[setup]\npatch: p.msp\n"), "");
}

TEST(SetupKit, CopiesKeepTheirLines) {
  SetupProject p = ParseProject("[setup]\ncopy: a\n\ncopy: \"b c\"\n");
  ASSERT_EQ(p.Copies.size(), 2u);
  EXPECT_EQ(p.Copies[1].Path, "b c");
  EXPECT_EQ(p.Copies[1].SourceLine, 4);
}
