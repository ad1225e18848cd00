#include <gtest/gtest.h>

#include "SetupProject.h"
#include "launcher/StubData.h"

using namespace tarn;

namespace {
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
  ASSERT_EQ(p.Lines.size(), 8u);
  EXPECT_EQ(p.Title, "Hello, World");
  EXPECT_EQ(p.Lines[0].Params[0], "Quote \" and, comma; semi");
  EXPECT_EQ(p.Lines[1].Params, (std::vector<std::string>{"PRICE", "", "$"}));
  EXPECT_FALSE(p.Lines[4].HasGroup);
  EXPECT_TRUE(p.Lines[6].HasGroup);
  EXPECT_TRUE(p.Lines[6].Params.empty());
  EXPECT_EQ(p.Lines[7].Params, std::vector<std::string>{""});
  CompleteProject(p);
  // Identical lines get distinct ids; ids are stable across rebuilds.
  EXPECT_NE(p.Lines[1].Id, p.Lines[2].Id);
  SetupProject again = ParseProject(kProject);
  CompleteProject(again);
  for (size_t i = 0; i < p.Lines.size(); ++i) EXPECT_EQ(p.Lines[i].Id, again.Lines[i].Id);

  std::string stub = WriteStubData(p);
  EXPECT_NE(stub.find("\r\n$DOLLAR$\r\n"), std::string::npos);
  TStubData d = ParseStubData(stub);
  EXPECT_EQ(d.LineParameter(1, 3), "$");
  EXPECT_EQ(d.CommandHeader(3), "2D3A897B");
  EXPECT_EQ(d.MediaAssignList[3], "block1");
  EXPECT_EQ(d.DisabledList[5], "C");
  EXPECT_EQ(d.Title, "Hello, World");
  EXPECT_EQ(*d.WebPassword("OFFLINE"), "x1y2");
  EXPECT_EQ(d.ComponentSize("docs"), 20);

  // dump's text packs back to the same stub data.
  std::string text = FormatProject(ProjectFromStub(d));
  SetupProject back = ParseProject(text);
  CompleteProject(back);
  EXPECT_EQ(WriteStubData(back), stub) << text;
}

TEST(SetupKit, ErrorsNameTheLine) {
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
  SetupProject p = ParseProject("[setup]\nplugin: \"$\"\n");
  CompleteProject(p);
  EXPECT_THROW(WriteStubData(p), ProjectError);
}
