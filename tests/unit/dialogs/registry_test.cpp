// LoadDialog and FindDialog over design and rules files on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TestFolder.h"
#include "FormText.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/DialogRules.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

class DialogRegistryTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) { return folder_.Write(name, bytes); }
  std::string Design(const std::string& name, const std::string& text, const std::string& rules) {
    std::string path = Write(name, WriteDesignResource(ParseFormText(text)));
    Write(name + ".oruf", rules);
    return path;
  }

  test::TTestFolder folder_{"tarn-dialogs"};
  const fs::path& dir_ = folder_.Dir();
};

const char* kForm = "object F: TPoolTemplate\n  Caption = 'Welcome'\n  object Label1: TLabel\n  end\nend\n";

TEST_F(DialogRegistryTest, LoadAndFind) {
  std::string path = Design("welcome.dfm", kForm,
                            "IF (Label1.Caption = )  THEN  Label1.Caption := ruled;\r\nIF (x.y = z)  THEN  a.b := c;\r\n");
  TDialogRegistry reg;
  TForm& f = reg.LoadDialog("206", path);
  EXPECT_EQ(f.GetProp("Hint"), "welcome.dfm");
  EXPECT_EQ(f.GetProp("Caption"), "Welcome");
  ASSERT_EQ(f.Rules().size(), 2u);
  EXPECT_EQ(reg.FindDialog("206"), &f);
  EXPECT_EQ(reg.FindDialog("207"), nullptr);
  EvaluateRules(f);
  EXPECT_EQ(f.FindComponent("Label1")->GetProp("Caption"), "ruled");
  // Two lines naming the same design get independent forms.
  TForm& g = reg.LoadDialog("300", path);
  EXPECT_NE(&g, &f);
  EXPECT_EQ(g.FindComponent("Label1")->GetProp("Caption"), "");
  EXPECT_EQ(reg.Count(), 2u);
}

TEST_F(DialogRegistryTest, KeysAreUpperCasedAndReplaced) {
  std::string path = Design("a.dfm", kForm, "");
  TDialogRegistry reg;
  TForm& first = reg.LoadDialog("temp", path);
  first.SetProp("Caption", "changed");
  TForm& second = reg.LoadDialog("TEMP", path);
  EXPECT_EQ(reg.Count(), 1u);
  EXPECT_EQ(reg.KeyAt(0), "TEMP");
  EXPECT_EQ(reg.FindDialog("Temp"), &second);
  EXPECT_EQ(second.GetProp("Caption"), "Welcome");
}

TEST_F(DialogRegistryTest, BrokenFilesAreRefusedAndTheRegistryKept) {
  std::string good = Design("good.dfm", kForm, "");
  std::string bin = WriteDesignResource(ParseFormText(kForm));
  struct Case {
    const char* label;
    std::string design;  // file name to load
    const char* message;
  };
  Write("truncated.dfm", bin.substr(0, bin.size() - 3));
  Write("truncated.dfm.oruf", "");
  Write("garbage.dfm", "this is no design");
  Write("garbage.dfm.oruf", "");
  Write("norules.dfm", bin);
  Write("binrules.dfm", bin);
  Write("binrules.dfm.oruf", std::string("IF (\0", 5));
  Write("dup.dfm", WriteDesignResource(ParseFormText("object F: T\n object A: TLabel\n end\n object A: TEdit\n end\nend\n")));
  Write("dup.dfm.oruf", "");
  const Case cases[] = {
      {"missing design", "missing.dfm", "cannot open the dialog design"},
      {"truncated design", "truncated.dfm", "truncated"},
      {"garbage design", "garbage.dfm", "neither a resource header"},
      {"missing rules file", "norules.dfm", "cannot open the dialog rules file"},
      {"binary rules file", "binrules.dfm", "not a text file"},
      {"duplicate component names", "dup.dfm", "already exists"},
  };
  TDialogRegistry reg;
  TForm& kept = reg.LoadDialog("1", good);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = (dir_ / c.design).string();
    try {
      reg.LoadDialog("1", path);
      ADD_FAILURE() << "accepted";
    } catch (const TDesignError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.design), std::string::npos) << msg;  // names the file
    }
    EXPECT_EQ(reg.FindDialog("1"), &kept);
  }
}

TEST_F(DialogRegistryTest, ProcessWideEntryPoints) {
  std::string path = Design("w.dfm", kForm, "");
  InitDialogs(dir_.string());
  EXPECT_EQ(DialogDataFolder().back(), '\\');
  TForm& f = LoadDialog(12, path);
  EXPECT_EQ(FindDialog(12), &f);
  EXPECT_EQ(FindDialog("12"), &f);
  DesignedTextStore().RememberText("w.dfm", "Label1", "x");
  FreeDialogs();
  EXPECT_EQ(FindDialog(12), nullptr);
  EXPECT_EQ(DesignedTextStore().Size(), 0u);
}

TEST(DialogFiles, OversizedFilesAreRefused) {
  test::TTestFolder folder("tarn-dialogs");
  std::string path = folder.Write("big.oruf", std::string(1000, 'x'));
  EXPECT_THROW(ReadDialogFile(path, 999, "dialog rules file"), TDesignError);
  EXPECT_EQ(ReadDialogFile(path, 1000, "dialog rules file").size(), 1000u);
}

}  // namespace
}  // namespace tarn
