// Dialog rules: the cutting of a rule line and its application to a form.
#include <gtest/gtest.h>

#include "FormText.h"
#include "dialogs/DialogRules.h"

namespace tarn {
namespace {

const char* kLicence = R"(object F: TPoolTemplate
  object Memo1: TMemo
    MaxLength = 0
    ReadOnly = True
  end
  object RadioButton1: TRzRadioButton
    Enabled = False
  end
  object Edit1: TEdit
    Text = 'abc'
  end
  object Label1: TLabel
    Caption = 'start'
  end
  object TrackBar1: TTrackBar
    Position = 3
  end
end
)";

struct RuleCase {
  const char* label;
  std::vector<std::string> rules;
  const char* component;
  const char* property;
  const char* expected;
};

TEST(DialogRules, Evaluate) {
  const RuleCase cases[] = {
      {"the licence rule does not hold before the memo was read to its end",
       {"IF (Memo1.MaxLength = 2147483647)  THEN  RadioButton1.Enabled := True;"}, "RadioButton1", "Enabled", "False"},
      {"<> holds", {"IF (Memo1.MaxLength <> 2147483647)  THEN  RadioButton1.Enabled := True;"}, "RadioButton1",
       "Enabled", "True"},
      {"names ignore case", {"IF (memo1.readonly = True)  THEN  radiobutton1.ENABLED := true;"}, "RadioButton1",
       "Enabled", "True"},
      {"the compared value is case-sensitive", {"IF (Memo1.ReadOnly = TRUE)  THEN  RadioButton1.Enabled := True;"},
       "RadioButton1", "Enabled", "False"},
      {"Component.Property on the right copies the current text",
       {"IF (Memo1.ReadOnly = True)  THEN  Label1.Caption := Edit1.Text;"}, "Label1", "Caption", "abc"},
      {"Component.Property as the compared value", {"IF (Edit1.Text = Edit1.Text)  THEN  Label1.Caption := done;"},
       "Label1", "Caption", "done"},
      {"1.5 stays literal", {"IF (Memo1.ReadOnly = True)  THEN  Label1.Caption := 1.5;"}, "Label1", "Caption", "1.5"},
      {"a value naming a component but no property stays literal",
       {"IF (Memo1.ReadOnly = True)  THEN  Label1.Caption := Edit1.Nothing;"}, "Label1", "Caption", "Edit1.Nothing"},
      {"no variable substitution", {"IF (Memo1.ReadOnly = True)  THEN  Label1.Caption := $TITLE$;"}, "Label1",
       "Caption", "$TITLE$"},
      {"a missing source component reads empty", {"IF (Nobody.Caption = )  THEN  Label1.Caption := empty;"}, "Label1",
       "Caption", "empty"},
      {"a missing source property reads empty", {"IF (Edit1.Colour <> )  THEN  Label1.Caption := x;"}, "Label1",
       "Caption", "start"},
      {"a missing target changes nothing", {"IF (Memo1.ReadOnly = True)  THEN  Nobody.Caption := x;"}, "Label1",
       "Caption", "start"},
      {"a text the target cannot take changes nothing",
       {"IF (Memo1.ReadOnly = True)  THEN  TrackBar1.Position := many;"}, "TrackBar1", "Position", "3"},
      {"rules apply in order, each once",
       {"IF (Label1.Caption = start)  THEN  Label1.Caption := one;",
        "IF (Label1.Caption = one)  THEN  Label1.Caption := two;",
        "IF (Label1.Caption = start)  THEN  Label1.Caption := three;"},
       "Label1", "Caption", "two"},
      {"the first four characters are not examined", {"XXXXTrackBar1.Position = 3)  THEN  Label1.Caption := t;"},
       "Label1", "Caption", "t"},
      {"text after the ; is ignored", {"IF (Memo1.ReadOnly = True)  THEN  Label1.Caption := a;b;c"}, "Label1",
       "Caption", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto form = BuildModelForm(ParseFormText(kLicence));
    form->SetRules(c.rules);
    EvaluateRules(*form);
    EXPECT_EQ(form->FindComponent(c.component)->GetProp(c.property), c.expected);
  }
}

TEST(DialogRules, LicenceReadToTheEnd) {
  auto form = BuildModelForm(ParseFormText(kLicence));
  form->SetRules({"IF (Memo1.MaxLength = 2147483647)  THEN  RadioButton1.Enabled := True;"});
  EvaluateRules(*form);
  EXPECT_EQ(form->FindComponent("RadioButton1")->GetProp("Enabled"), "False");
  form->FindComponent("Memo1")->SetProp("MaxLength", "2147483647");  // what read-to-end tracking does
  EvaluateRules(*form);
  EXPECT_EQ(form->FindComponent("RadioButton1")->GetProp("Enabled"), "True");
}

TEST(DialogRules, CutTable) {
  struct Cut {
    const char* line;
    bool notEqual;
    const char *sc, *sp, *cv, *tc, *tp, *nv;
  };
  const Cut cases[] = {
      {"IF (Memo1.MaxLength = 2147483647)  THEN  RadioButton1.Enabled := True;", false, "Memo1", "MaxLength",
       "2147483647", "RadioButton1", "Enabled", "True"},
      {"IF (A.B <> C.D)  THEN  E.F := G.H;", true, "A", "B", "C.D", "E", "F", "G.H"},
      {"", false, "", "", "", "", "", ""},
      {"IF (", false, "", "", "", "", "", ""},
      {"IF (A", false, "", "", "", "", "", ""},
      {"IF (A.B", false, "A", "", "", "", "", ""},
      {"IF (A.B = C", false, "A", "B", "", "", "", ""},
      {"IF (A.B = C)  THEN  D.E := F", false, "A", "B", "C", "D", "E", ""},
      {"no delimiters at all", false, "", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TRuleFields f = CutRule(c.line);
    EXPECT_EQ(f.notEqual, c.notEqual);
    EXPECT_EQ(f.sourceComponent, c.sc);
    EXPECT_EQ(f.sourceProperty, c.sp);
    EXPECT_EQ(f.comparedValue, c.cv);
    EXPECT_EQ(f.targetComponent, c.tc);
    EXPECT_EQ(f.targetProperty, c.tp);
    EXPECT_EQ(f.newValue, c.nv);
  }
  // A short line is never read past its end (the sanitizer tree checks the bounds).
  for (size_t n = 0; n <= 5; ++n) {
    std::string s(n, '.');
    CutRule(std::string_view(s.data(), n));
  }
}

}  // namespace
}  // namespace tarn
