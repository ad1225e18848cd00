// The designed-text store, translations and the caption suffix rule.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <tuple>

#include "FormText.h"
#include "dialogs/DesignedTexts.h"

namespace tarn {
namespace {

class FakeTranslations : public TTranslationSource {
 public:
  bool active = true;
  std::vector<std::tuple<std::string, std::string, std::string>> rows;
  bool LanguageActive() const override { return active; }
  std::optional<std::string> FindTranslation(std::string_view d, std::string_view c) const override {
    for (const auto& [rd, rc, t] : rows)
      if (SameTextView(rd, d) && SameTextView(rc, c)) return t;
    return std::nullopt;
  }
  static bool SameTextView(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  }
};

// $NAME$ references from a map, as the variable store expands them.
struct Vars {
  std::map<std::string, std::string> values;
  std::string Expand(std::string_view s) const {
    std::string out(s);
    for (const auto& [k, v] : values) {
      std::string ref(1, '$');
      ref.append(k).append(1, '$');
      for (size_t at; (at = out.find(ref)) != std::string::npos;) out.replace(at, ref.size(), v);
    }
    return out;
  }
};

const std::string kSuffix = " - Tarnwickdale Wizard";
std::string WithSuffix(const char* s) {
  std::string r(s);
  r.append(kSuffix);
  return r;
}

TEST(TDesignedTexts, RememberedOnceAndRecalled) {
  TDesignedTexts t;
  t.RememberText("welcome.dfm", "Label1", "Hello");
  t.RememberText("welcome.dfm", "Label1", "changed later");
  EXPECT_EQ(t.RecallText("welcome.dfm", "Label1"), "Hello");
  EXPECT_EQ(t.RecallText("welcome.dfm", "Label2"), "");
  EXPECT_EQ(t.TranslatedText("welcome.dfm", "Label1"), "Hello");
}

TEST(TDesignedTexts, LanguageActiveWithAndWithoutARow) {
  FakeTranslations tr;
  tr.rows = {{"WELCOME.DFM", "label1", "Hallo"}};
  TDesignedTexts t;
  t.SetTranslations(&tr);
  t.RememberText("welcome.dfm", "Label1", "Hello");
  EXPECT_EQ(t.RecallText("welcome.dfm", "Label1"), "Hallo");
  // No row: the designed text is kept (storing an empty text would blank the control for good).
  t.RememberText("welcome.dfm", "Label2", "Untranslated");
  EXPECT_EQ(t.RecallText("welcome.dfm", "Label2"), "Untranslated");
  EXPECT_EQ(t.TranslatedText("welcome.dfm", "Label2"), "Untranslated");
  tr.active = false;
  t.RememberText("welcome.dfm", "Label3", "Plain");
  EXPECT_EQ(t.RecallText("welcome.dfm", "Label3"), "Plain");
}

TEST(TDesignedTexts, CaptionExpandsAfreshEachTime) {
  Vars vars;
  TDesignedTexts t;
  t.SetExpander([&](std::string_view s) { return vars.Expand(s); });
  auto form = BuildModelForm(ParseFormText(
      "object F: TPoolTemplate\n  Caption = 'Install $TITLE$'\n  object Label1: TLabel\n    Caption = 'For $TITLE$'\n  end\nend\n"));
  form->SetProp("Hint", "welcome.dfm");
  TComponent* label = form->FindComponent("Label1");
  t.RememberText("welcome.dfm", "Label1", *label->GetProp("Caption"));

  vars.values["TITLE"] = "Alpha";
  t.PrepareCaption(*form, false);
  EXPECT_TRUE(t.RefreshCaption(*label, "welcome.dfm"));
  EXPECT_EQ(form->GetProp("Caption"), WithSuffix("Install Alpha"));
  EXPECT_EQ(label->GetProp("Caption"), "For Alpha");

  vars.values["TITLE"] = "Beta";
  t.PrepareCaption(*form, false);
  t.RefreshCaption(*label, "welcome.dfm");
  EXPECT_EQ(form->GetProp("Caption"), WithSuffix("Install Beta"));
  EXPECT_EQ(label->GetProp("Caption"), "For Beta");
  EXPECT_EQ(t.RecallText("welcome.dfm", "welcome.dfm"), "Install $TITLE$");
}

TEST(TDesignedTexts, SuffixRule) {
  struct Case {
    const char* caption;
    bool logo;
    std::string expected;
  };
  const Case cases[] = {
      {"Setup", false, WithSuffix("Setup")},
      {"Setup - Tarnwickdale Wizard", false, WithSuffix("Setup")},
      {"Setup - Tarnwickdale Wizard", true, "Setup"},
      {"Setup", true, "Setup"},
      {"", false, kSuffix},
      {"A - Tarnwickdale Wizard B", true, "A B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    std::string once = ApplyCaptionSuffix(c.caption, c.logo);
    EXPECT_EQ(once, c.expected);
    EXPECT_EQ(ApplyCaptionSuffix(once, c.logo), c.expected);  // idempotent
  }
}

TEST(TDesignedTexts, SuffixExactlyOnceOverRepeatedPreparation) {
  TDesignedTexts t;
  auto form = BuildModelForm(ParseFormText("object F: TPoolTemplate\n  Caption = 'Setup'\nend\n"));
  form->SetProp("Hint", "a.dfm");
  for (int i = 0; i < 3; ++i) t.PrepareCaption(*form, false);
  EXPECT_EQ(form->GetProp("Caption"), WithSuffix("Setup"));
  t.PrepareCaption(*form, true);  // VOXLLOGO "TRUE"
  EXPECT_EQ(form->GetProp("Caption"), "Setup");
  // A designed caption that already holds the suffix loses it with the logo flag.
  TDesignedTexts t2;
  auto f2 = BuildModelForm(ParseFormText("object F: TPoolTemplate\n  Caption = 'My - Tarnwickdale Wizard'\nend\n"));
  f2->SetProp("Hint", "b.dfm");
  t2.PrepareCaption(*f2, true);
  EXPECT_EQ(f2->GetProp("Caption"), "My");
  t2.PrepareCaption(*f2, false);
  EXPECT_EQ(f2->GetProp("Caption"), WithSuffix("My"));
}

TEST(TDesignedTexts, TranslatedCaption) {
  FakeTranslations tr;
  tr.rows = {{"a.dfm", "a.dfm", "Einrichtung $TITLE$"}};
  Vars vars{{{"TITLE", "X"}}};
  TDesignedTexts t;
  t.SetTranslations(&tr);
  t.SetExpander([&](std::string_view s) { return vars.Expand(s); });
  auto form = BuildModelForm(ParseFormText("object F: TPoolTemplate\n  Caption = 'Setup'\nend\n"));
  form->SetProp("Hint", "a.dfm");
  t.PrepareCaption(*form, false);
  EXPECT_EQ(form->GetProp("Caption"), WithSuffix("Einrichtung X"));
}

TEST(TDesignedTexts, RefreshCaptionNeedsACaption) {
  TDesignedTexts t;
  auto form = BuildModelForm(ParseFormText("object F: TPoolTemplate\n  object E: TEdit\n  end\nend\n"));
  EXPECT_FALSE(t.RefreshCaption(*form->FindComponent("E"), "a.dfm"));
}

}  // namespace
}  // namespace tarn
