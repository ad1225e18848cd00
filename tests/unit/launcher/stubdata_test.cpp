#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "script/StubData.h"

using namespace tarn;

namespace {

// The four-line example script with full GUIDs.
const char* kG0 = "{00000000-0000-0000-0000-000000000000}";
const char* kG1 = "{11111111-1111-1111-1111-111111111111}";
const char* kG2 = "{22222222-2222-2222-2222-222222222222}";
const char* kG3 = "{33333333-3333-3333-3333-333333333333}";

std::string Join(std::initializer_list<std::string> lines) {
  std::string s;
  for (auto& l : lines) s += l + "\r\n";
  return s;
}

std::string Example(const std::string& params = "", const std::string& headers = "$",
                    const std::string& buildMode = "0") {
  std::string p = params.empty() ? Join({kG0, "Example setup", kG1, "READY", "0", "TRUE", "FALSE", kG2, "X", "$"})
                                 : params;
  return Join({"Comment", "If", "Set Variable", "End", "$", kG0, kG1, kG2, kG3, "$"}) + p +
         Join({"", "", "C", "", "$", "{PRODUCT}", "Example setup", "$", "Company", "Contact", "Help", "Update",
               "Comments", "1.0", "$", "", "", "", "", "$", buildMode, "VOXL-PREDEF-COMPONENT", "1048576",
               "Feature", "20", "$", "{REVISION}", "$", "FALSE", "English"}) +
         headers + "\r\n" + Join({"TITLE", "Example setup", "LOCMODE", "#TITLE#$x", "$"});
}

}  // namespace

TEST(StubData, WorkedExampleReadsEveryItem) {
  TStubData d = ParseStubData(Example());
  ASSERT_EQ(d.LineCount(), 4u);
  EXPECT_EQ(d.CommandList[1], "If");
  EXPECT_TRUE(d.LineEnabled(1));
  EXPECT_FALSE(d.LineEnabled(2));
  EXPECT_EQ(d.ProductGuid, "{PRODUCT}");
  EXPECT_EQ(d.Title, "Example setup");
  EXPECT_EQ(d.Version, "1.0");
  EXPECT_EQ(d.BuildMode, 0);
  EXPECT_EQ(d.RevisionGuid, "{REVISION}");
  EXPECT_FALSE(d.LanguageDialog);
  EXPECT_EQ(d.DefaultLanguage, "English");
  EXPECT_EQ(d.ComponentSize("voxl-predef-component"), 1048576);
  EXPECT_EQ(d.ComponentSize("Missing"), 0);
  // Parameter fetch: n lines below the GUID, 0 is the GUID itself, no group is empty.
  EXPECT_EQ(d.LineParameter(1, 0), kG1);
  EXPECT_EQ(d.LineParameter(1, 1), "READY");
  EXPECT_EQ(d.LineParameter(1, 4), "FALSE");
  EXPECT_EQ(d.Parameter("{11111111-1111-1111-1111-111111111111}", 3), "TRUE");
  EXPECT_EQ(d.LineParameter(3, 0), "");
  EXPECT_EQ(d.LineParameter(3, 1), "");
  EXPECT_EQ(d.LineParameter(2, 5), "");
}

TEST(StubData, DollarWordsReplaceOnlyWholeEntries) {
  struct Case { const char* line; const char* want; } cases[] = {
      {"$DOLLAR$", "$"}, {"$dollar$", "$"}, {"$WILD_DOLLAR$", "$"},
      {"5$DOLLAR$", "5$DOLLAR$"}, {"$DOLLAR$ off", "$DOLLAR$ off"},
  };
  for (auto& c : cases) {
    TStubData d = ParseStubData(Example(Join({kG0, c.line, "$"})));
    EXPECT_EQ(d.LineParameter(0, 1), c.want) << c.line;
  }
}

TEST(StubData, CommandHeadersBelongToTheirLineOnly) {
  TStubData d = ParseStubData(Example("", Join({"2D3A897B", "2"}) + "$"));
  EXPECT_EQ(d.CommandHeader(2), "2D3A897B");
  EXPECT_EQ(d.CommandHeader(3), "");
  EXPECT_EQ(d.CommandHeader(0), "");
}

TEST(StubData, CompilerVariablesSubstituteIgnoringCaseAndTerminate) {
  TStubData d = ParseStubData(Example());
  EXPECT_EQ(d.SubstituteCompilerVariables("Setup of #title#"), "Setup of Example setup");
  EXPECT_EQ(d.SubstituteCompilerVariables("no marks"), "no marks");
  // LOCMODE's value mentions TITLE and "$": a second pass runs, and it ends.
  EXPECT_EQ(d.SubstituteCompilerVariables("#LOCMODE#"), "Example setup$x");
  TStubData loop = ParseStubData(Example());
  loop.CompilerVarList.Clear();
  loop.CompilerVarList.Add("A");
  loop.CompilerVarList.Add("#A#$");
  EXPECT_LT(loop.SubstituteCompilerVariables("#A#").size(), 100u);
  // A text that doubles up to the size limit, then thousands of pairs that each scan
  // it again in every pass: the scanning is bounded too (it used to run for minutes).
  TStubData wide = loop;
  wide.CompilerVarList.Clear();
  for (int i = 0; i < 20; ++i) {
    wide.CompilerVarList.Add("D");
    wide.CompilerVarList.Add("#D##D#$");
  }
  for (int i = 0; i < 4000; ++i) {
    wide.CompilerVarList.Add("UNUSED" + std::to_string(i));
    wide.CompilerVarList.Add("x");
  }
  std::string grown = wide.SubstituteCompilerVariables("#D#");
  EXPECT_GT(grown.size(), kMaxSubstitutedText / 4);
  EXPECT_LE(grown.size(), kMaxSubstitutedText);
}

TEST(StubData, MalformedDataIsAnErrorNotARunaway) {
  std::string full = Example();
  // Every truncation point inside the data fails cleanly (or, at the very end, parses).
  for (size_t cut = 0; cut + 2 < full.size(); cut += 7) {
    try {
      ParseStubData(full.substr(0, cut));
    } catch (const StubDataError& e) {
      EXPECT_GT(std::strlen(e.what()), 10u);
    }
  }
  EXPECT_THROW(ParseStubData("Comment\r\n"), StubDataError);
  EXPECT_THROW(ParseStubData(""), StubDataError);
  try {
    ParseStubData(Example("", "$", "two"));
    FAIL();
  } catch (const StubDataError& e) {
    EXPECT_NE(std::string(e.what()).find("build mode"), std::string::npos);
  }
  try {
    ParseStubData(Join({"Comment", "$", kG0}));
    FAIL();
  } catch (const StubDataError& e) {
    EXPECT_NE(std::string(e.what()).find("command id list"), std::string::npos) << e.what();
  }
}

TEST(StubData, CompilerVariablesThatDoubleTheTextStopAtTheLimit) {
  // Each value names the next variable twice: 2^24 copies within one pass, unbounded.
  TStubData d;
  for (int i = 0; i < 24; ++i) {
    d.CompilerVarList.Add("V" + std::to_string(i));
    d.CompilerVarList.Add("#V" + std::to_string(i + 1) + "##V" + std::to_string(i + 1) + "#$");
  }
  std::string r = d.SubstituteCompilerVariables("#V0#");
  EXPECT_LE(r.size(), kMaxSubstitutedText);
  EXPECT_NE(r, "#V0#");  // the steps within the limit were made
  EXPECT_NE(r.find("#V"), std::string::npos);
}

TEST(StubData, APrefixIsReadOnlyAsFarAsTheListsGo) {
  // Whatever follows the last list (padding, other tools' data) is never needed:
  // every prefix either asks for more or gives the same lists as the whole text.
  std::string full = Example() + std::string(4096, '\0');
  const TStubData whole = ParseStubData(full);
  size_t firstComplete = full.size();
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    std::optional<TStubData> d = ParseStubDataPrefix(std::string_view(full).substr(0, cut), false);
    if (!d) {
      ASSERT_EQ(firstComplete, full.size()) << "a longer prefix asked for more again at " << cut;
      continue;
    }
    firstComplete = std::min(firstComplete, cut);
    EXPECT_EQ(d->CompilerVarList.Count(), whole.CompilerVarList.Count()) << cut;
    EXPECT_EQ(d->CompilerVarList[3], "#TITLE#$x") << cut;
    EXPECT_EQ(d->ParameterList.Count(), whole.ParameterList.Count()) << cut;
  }
  EXPECT_LT(firstComplete, Example().size() + 1);
  // A cut inside an entry such as "$x" must never be read as the "$" terminator.
  std::string dollars = Example();
  size_t at = dollars.find("#TITLE#$x");
  ASSERT_FALSE(ParseStubDataPrefix(std::string_view(dollars).substr(0, at + 8), false));
  // A complete text that ends too early is an error, not a request for more; so is a
  // fault that more text cannot mend.
  EXPECT_THROW(ParseStubDataPrefix(dollars.substr(0, 40), true), StubDataError);
  EXPECT_THROW(ParseStubDataPrefix(Example("", "$", "two") + std::string(100, ' '), false), StubDataError);
}

TEST(StubData, StubSizeIsTheEndOfTheLastSection) {
  // A minimal PE: DOS header, PE signature, COFF header with two sections.
  std::vector<uint8_t> img(0x400, 0);
  img[0] = 'M';
  img[1] = 'Z';
  img[0x3C] = 0x80;
  std::memcpy(&img[0x80], "PE\0\0", 4);
  img[0x86] = 2;     // sections
  img[0x94] = 0xE0;  // optional header size
  size_t table = 0x80 + 24 + 0xE0;
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&img[at], &v, 4); };
  put32(table + 16, 0x100);       // section 1 raw size
  put32(table + 20, 0x200);       // section 1 raw pointer -> ends 0x300
  put32(table + 40 + 16, 0x80);   // section 2 raw size
  put32(table + 40 + 20, 0x300);  // section 2 raw pointer -> ends 0x380
  EXPECT_EQ(ComputeStubSize(img.data(), img.size()), 0x380u);
  img[0] = 'X';
  EXPECT_EQ(ComputeStubSize(img.data(), img.size()), std::nullopt);
  EXPECT_EQ(ComputeStubSize(img.data(), 10), std::nullopt);
}
