// The component model: properties read and written by name as the property
// editor shows them, design values of every kind, bindings, kept unknown
// properties, and the glass component.
#include <gtest/gtest.h>

#include "FormText.h"
#include "dialogs/Components.h"

namespace tarn {
namespace {

// Parses the design text and builds the model form from it in one step. The caller owns the form
// through the returned pointer.
std::unique_ptr<TModelForm> FormFromText(const std::string& text) { return BuildModelForm(ParseFormText(text)); }

// One row of the property table. The design line is loaded into a lone child, the property is
// read, `written` is passed to SetProp, and the property is read again.
struct PropCase {
  const char* cls;
  const char* prop;
  const char* design;   // design line "Prop = value", empty for the default
  const char* read;     // text read after loading
  const char* written;  // text given to SetProp
  // In every row with false, `after` equals `read`, so a refused write must leave the stored value
  // unchanged.
  bool accepted;        // whether SetProp takes it
  const char* after;    // text read afterwards
};

// The rows check how text is normalized on write. "$10" reads back as "16", "+2" as "2" and
// "ALCLIENT" as "alClient". Set elements come back in a fixed order rather than the order written,
// so "[akBottom, akTop]" reads "[akTop,akBottom]". A colour number reads as its name where one
// matches, so "255" reads "clRed". 2147483648 is one past the 32-bit maximum and is refused.
TEST(Components, PropertyAccessTable) {
  const PropCase cases[] = {
      // booleans
      {"TRzRadioButton", "Enabled", "Enabled = False", "False", "True", true, "True"},
      {"TRzCheckBox", "Checked", "", "False", "TRUE", true, "True"},
      {"TEdit", "ReadOnly", "ReadOnly = True", "True", "false", true, "False"},
      {"TButton", "Visible", "", "True", "yes", false, "True"},
      // integers
      {"TMemo", "MaxLength", "MaxLength = 0", "0", "2147483647", true, "2147483647"},
      {"TMemo", "MaxLength", "", "0", "2147483648", false, "0"},
      {"TButton", "Tag", "Tag = 1", "1", "-5", true, "-5"},
      {"TTrackBar", "Position", "Position = 3", "3", "$10", true, "16"},
      {"TTrackBar", "Max", "", "10", "1.5", false, "10"},
      {"TProgressBar", "Max", "", "100", " 7", false, "100"},
      {"TEdit", "TabOrder", "TabOrder = 4", "4", "+2", true, "2"},
      {"TLabel", "Width", "Width = 70000", "70000", "-2147483648", true, "-2147483648"},
      {"TListBox", "ItemIndex", "", "-1", "0", true, "0"},
      // enumerations
      {"TPanel", "Align", "Align = alTop", "alTop", "ALCLIENT", true, "alClient"},
      {"TComboBox", "Style", "Style = csDropDownList", "csDropDownList", "csSimple", true, "csSimple"},
      {"TMemo", "ScrollBars", "", "ssNone", "ssDiagonal", false, "ssNone"},
      {"TRzCheckBox", "State", "State = cbGrayed", "cbGrayed", "cbChecked", true, "cbChecked"},
      // sets
      {"TButton", "Anchors", "Anchors = [akRight, akLeft]", "[akLeft,akRight]", "[akBottom, akTop]", true,
       "[akTop,akBottom]"},
      {"TLabel", "Font.Style", "Font.Style = [fsBold]", "[fsBold]", "[]", true, "[]"},
      {"TLabel", "Font.Style", "", "[]", "fsItalic,fsBold", true, "[fsBold,fsItalic]"},
      {"TLabel", "Font.Style", "", "[]", "[fsHeavy]", false, "[]"},
      // strings and characters
      {"TLabel", "Caption", "Caption = 'Install $TITLE$'", "Install $TITLE$", "1.5", true, "1.5"},
      {"TEdit", "Text", "Text = 'C:\\Program Files\\'", "C:\\Program Files\\", "", true, ""},
      {"TEdit", "Hint", "Hint = 'TARGETDIR'", "TARGETDIR", "$USERNAME$", true, "$USERNAME$"},
      {"TEdit", "PasswordChar", "PasswordChar = '*'", "*", "#0", true, "#0"},
      {"TEdit", "PasswordChar", "", "#0", "ab", false, "#0"},
      {"TDriveComboBox", "Drive", "", "c", "d", true, "d"},
      {"TEdit", "PasswordChar", "PasswordChar = #127", "\x7f", "#128", true, "#128"},
      {"TEdit", "PasswordChar", "", "#0", " ", true, "#32"},
      // the font size follows the height (96 pixels per inch)
      {"TLabel", "Font.Size", "Font.Height = -16", "12", "10", true, "10"},
      {"TLabel", "Font.Height", "Font.Size = 10", "-13", "-11", true, "-11"},
      // colours, cursors, charsets, modal results
      {"TPanel", "Color", "Color = clWindow", "clWindow", "$00FF8000", true, "$00FF8000"},
      {"TPanel", "Color", "Color = 16711680", "clBlue", "clbtnface", true, "clBtnFace"},
      {"TLabel", "Font.Color", "Font.Color = 8421631", "$008080FF", "255", true, "clRed"},
      {"TLabel", "Font.Charset", "Font.Charset = ANSI_CHARSET", "ANSI_CHARSET", "204", true, "RUSSIAN_CHARSET"},
      {"TButton", "Cursor", "Cursor = crHandPoint", "crHandPoint", "-4", true, "crIBeam"},
      {"TButton", "ModalResult", "ModalResult = 1", "mrOk", "mrCancel", true, "mrCancel"},
      // sub-objects and lists: shown as the property editor shows a class property
      {"TLabel", "Font", "", "(TFont)", "x", false, "(TFont)"},
      {"TMemo", "Lines", "", "(TStrings)", "x", false, "(TStrings)"},
      {"TLabel", "Font.Name", "Font.Name = 'Tahoma'", "Tahoma", "Arial", true, "Arial"},
      // names compare ignoring case; Name itself
      {"TButton", "CAPTION", "Caption = '&Next >'", "&Next >", "&Back", true, "&Back"},
      {"TButton", "Name", "", "C1", "Other1", true, "Other1"},
      {"TButton", "Name", "", "C1", "not a name", false, "C1"},
      // the form's controls of the rarer classes
      {"TGauge", "Progress", "Progress = 40", "40", "100", true, "100"},
      {"TAnimate", "CommonAVI", "CommonAVI = aviCopyFiles", "aviCopyFiles", "aviNone", true, "aviNone"},
      {"TFileListBox", "FileType", "", "[ftNormal]", "[ftDirectory,ftNormal]", true, "[ftDirectory,ftNormal]"},
      {"TShape", "Brush.Color", "Brush.Color = clYellow", "clYellow", "clNone", true, "clNone"},
      {"TTreeView", "ReadOnly", "", "False", "True", true, "True"},
      {"TCheckListBox", "Sorted", "Sorted = True", "True", "False", true, "False"},
  };
  // Each row builds a fresh form, so a write in one row never leaks into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.prop + " <- " + c.written);
    // The child is always named C1 under a TPoolTemplate root. Looking it up as "c1" also checks
    // that FindComponent ignores case.
    std::string text = std::string("object F: TPoolTemplate\n  object C1: ") + c.cls + "\n";
    // An empty design string adds no line, so the first read shows the class default.
    if (*c.design) text += std::string("    ") + c.design + "\n";
    text += "  end\nend\n";
    auto form = FormFromText(text);
    TComponent* comp = form->FindComponent("c1");
    ASSERT_NE(comp, nullptr);
    // A design value the model cannot take lands in UnknownProps. An empty list proves the read
    // value came from the design line.
    EXPECT_TRUE(dynamic_cast<TModelComponent*>(comp)->UnknownProps().empty()) << "design value not taken";
    // value_or turns an absent property into a visible mismatch instead of dereferencing an empty
    // optional.
    EXPECT_EQ(comp->GetProp(c.prop).value_or("<missing>"), c.read);
    EXPECT_EQ(comp->SetProp(c.prop, c.written), c.accepted);
    EXPECT_EQ(comp->GetProp(c.prop).value_or("<missing>"), c.after);
  }
}

// DesignClassNames holds 39 names. Each needs a class definition with Tag, and all but TVistaGlass
// also need Enabled and Hint.
TEST(Components, EveryDesignClassIsKnown) {
  ASSERT_EQ(DesignClassNames().size(), 39u);
  for (const auto& name : DesignClassNames()) {
    SCOPED_TRACE(name);
    const TClassDef* def = FindClassDef(name);
    ASSERT_NE(def, nullptr);
    EXPECT_NE(def->FindProp("Tag"), nullptr);
    if (name != "TVistaGlass") {
      EXPECT_NE(def->FindProp("Enabled"), nullptr);
      EXPECT_NE(def->FindProp("Hint"), nullptr);
    }
  }
  EXPECT_TRUE(FindClassDef("TRichEdit")->InheritsFrom("TMemo"));
  // InheritsFrom compares class names ignoring case, as the lower-case "tlistbox" shows.
  EXPECT_TRUE(FindClassDef("TCheckListBox")->InheritsFrom("tlistbox"));
  EXPECT_TRUE(FindClassDef("TBitBtn")->InheritsFrom("TButton"));
  EXPECT_FALSE(FindClassDef("TLabel")->InheritsFrom("TWinControl"));
}

// Loads a small nested design and checks where each kind of line ends up: properties, event
// bindings, kept unknown values, string lists, and classes the model does not know.
TEST(Components, DesignTreeIntoTheModel) {
  auto form = FormFromText(R"(object PoolTemplate1: TPoolTemplate1
  Caption = 'Setup'
  Tag = 1
  NewerWriterProperty = 42
  OnShow = FormShow
  object Panel1: TPanel
    Align = alTop
    Caption = 12
    object Label1: TLabel
      Caption = 'Hello'
      OnClick = Label1Click
    end
  end
  object ListBox1: TListBox
    Items.Strings = (
      'One'
      'Two')
    ExplicitWidth = 5
  end
  object Timer1: TTimer
    Interval = 500
  end
end
)");
  EXPECT_EQ(form->Name(), "");  // the root's name is cleared
  EXPECT_EQ(form->GetProp("Caption"), "Setup");
  EXPECT_EQ(form->GetProp("Tag"), "1");
  ASSERT_EQ(form->ComponentCount(), 4u);  // creation order: Panel1, Label1, ListBox1, Timer1
  // Label1, a grandchild, sits at index 1. The components are therefore counted through the whole
  // tree, not only the root's direct children.
  EXPECT_EQ(form->ComponentAt(1)->Name(), "Label1");
  // Model(i) gives the typed model component at the same index as ComponentAt(i).
  auto* label = form->Model(1);
  EXPECT_EQ(label->Parent()->Name(), "Panel1");
  // An OnClick line becomes a binding that pairs the event with its handler name; it is not stored
  // as a property.
  ASSERT_EQ(label->Bindings().size(), 1u);
  EXPECT_EQ(label->Bindings()[0].second, "Label1Click");
  // The root's own OnShow line is its single binding.
  ASSERT_EQ(form->Self().Bindings().size(), 1u);
  // Unknown or mistyped properties are kept and ignored.
  ASSERT_EQ(form->Self().UnknownProps().size(), 1u);
  EXPECT_EQ(form->Self().UnknownProps()[0].name, "NewerWriterProperty");
  // A kept unknown value does not make the property known to the form's class.
  EXPECT_FALSE(form->HasProperty("NewerWriterProperty"));
  auto* panel = form->Model(0);
  // "Caption = 12" gives an integer where a string is expected. Caption stays empty and the value
  // is kept as the panel's one unknown property.
  EXPECT_EQ(panel->GetProp("Caption"), "");
  ASSERT_EQ(panel->UnknownProps().size(), 1u);
  // The Items.Strings list is taken as the Items string list.
  EXPECT_EQ(form->ComponentAt(2)->GetStrings("Items"), (std::vector<std::string>{"One", "Two"}));
  // ExplicitWidth is the list box's only kept value; Items.Strings was accepted.
  EXPECT_EQ(form->Model(2)->UnknownProps().size(), 1u);
  // A class the model does not know is a plain component.
  TComponent* timer = form->FindComponent("TIMER1");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->ClassName(), "TTimer");
  // A plain component answers no class-specific property, but Tag still reads as its default "0".
  EXPECT_FALSE(timer->GetProp("Interval").has_value());
  EXPECT_EQ(timer->GetProp("Tag"), "0");
}

TEST(Components, TheFormStartsFromItsOwnDesign) {
  // The root is declared as TForm1 but becomes a TPoolTemplate. Properties the design leaves out,
  // such as ClientHeight 181, keep the template's own values.
  auto form = FormFromText("object F: TForm1\n  Caption = 'Welcome'\n  ClientWidth = 500\nend\n");
  EXPECT_EQ(form->ClassName(), "TPoolTemplate");
  EXPECT_EQ(form->GetProp("Caption"), "Welcome");
  EXPECT_EQ(form->GetProp("ClientWidth"), "500");
  EXPECT_EQ(form->GetProp("ClientHeight"), "181");
  EXPECT_EQ(form->GetProp("BorderStyle"), "bsDialog");
  EXPECT_EQ(form->GetProp("Position"), "poScreenCenter");
  EXPECT_EQ(form->GetProp("Font.Name"), "MS Sans Serif");
  EXPECT_EQ(form->GetProp("Font.Size"), "8");
}

TEST(Components, DuplicateNamesAreRefused) {
  // Names compare ignoring case, so "A" and "a" collide and building the form throws TDesignError.
  EXPECT_THROW(FormFromText("object F: TForm\n object A: TLabel\n end\n object a: TEdit\n end\nend\n"), TDesignError);
}

TEST(Components, VistaGlass) {
  // Edit1 is created before the glass and Edit2 after it. This lets the test show which controls
  // the glass reaches at load time.
  auto form = FormFromText(R"(object F: TPoolTemplate
  object Edit1: TEdit
  end
  object VistaGlass1: TVistaGlass
    GlassTop = 20
    GlassEnabled = True
  end
  object Label1: TLabel
  end
  object Edit2: TEdit
  end
end
)");
  TComponent* glass = form->FindComponent("VistaGlass1");
  // Margins set while the design is read stay in the component unapplied; reads come from the form.
  EXPECT_EQ(glass->GetProp("GlassTop"), "0");
  EXPECT_EQ(form->GetProp("GlassFrame.Enabled"), "True");
  // Loading an enabled glass also switches on DoubleBuffered for the form and for the controls
  // that already exist.
  EXPECT_EQ(form->GetProp("DoubleBuffered"), "True");
  EXPECT_EQ(form->FindComponent("Edit1")->GetProp("DoubleBuffered"), "True");
  EXPECT_EQ(form->FindComponent("Edit2")->GetProp("DoubleBuffered"), "False");  // created afterwards
  // After loading, margins change the form's glass frame at once.
  EXPECT_TRUE(glass->SetProp("GlassTop", "30"));
  EXPECT_EQ(form->GetProp("GlassFrame.Top"), "30");
  EXPECT_EQ(glass->GetProp("GlassTop"), "30");
  // With the form's Tag 1, GlassEnabled stays in the component.
  form->SetProp("Tag", "1");
  // The write is accepted, yet the form's glass frame stays enabled.
  EXPECT_TRUE(glass->SetProp("GlassEnabled", "False"));
  EXPECT_EQ(glass->GetProp("GlassEnabled"), "False");
  EXPECT_EQ(form->GetProp("GlassFrame.Enabled"), "True");
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

// Every value type a design can hold loads into the model: taken where it fits
// the property, otherwise kept in stream order with its type.
TEST(Components, EveryValueTypeLoads) {
  // ParseFormText returns the raw design tree rather than a model. The test can then append values
  // that the text syntax cannot express before building.
  TDesignComponent root = ParseFormText(R"(object F: TPoolTemplate
  object Label1: TLabel
    Tag = 5
    Width = 100000
    Caption = 'caf'#233
    Enabled = False
    Align = alTop
    Anchors = [akLeft]
    Hint = 'x'
    Ext = 1.5
    Sng = 1.5s
    Cur = 1.5c
    Dat = 1.5d
    Big = 10000000000
    Nothing = nil
    Bin = {00}
    Lst = (
      1)
    Col = <
      item
      end>
  end
end
)");
  // Hand-built values for the types that have no text form here: Null, Double, Utf8String and a
  // long string.
  TDesignValue n, d, u, l;
  n.type = ValueType::Null;
  d.type = ValueType::Double;
  // raw carries the eight stored bytes and number carries the same value, so the value agrees
  // however it is read.
  d.raw = std::string("\0\0\0\0\0\0\xF8\x3F", 8);
  d.number = 1.5;
  u.type = ValueType::Utf8String;
  u.raw = "x";
  u.text = "x";
  l.type = ValueType::LString;
  // 300 characters is more than a one-byte length can count, so the value needs the long-string
  // type.
  l.text = std::string(300, 'l');
  auto& props = root.children[0].props;
  props.push_back({"Nul", n});
  props.push_back({"Dbl", d});
  props.push_back({"Hint", u});
  // Caption is pushed after the design's 'caf'#233. The 300-character read below shows that the
  // later entry of the same name wins.
  props.push_back({"Caption", l});
  auto form = BuildModelForm(root);
  auto* label = form->Model(0);
  EXPECT_EQ(label->GetProp("Tag"), "5");
  EXPECT_EQ(label->GetProp("Width"), "100000");
  EXPECT_EQ(label->GetProp("Enabled"), "False");
  EXPECT_EQ(label->GetProp("Align"), "alTop");
  EXPECT_EQ(label->GetProp("Anchors"), "[akLeft]");
  EXPECT_EQ(label->GetProp("Hint"), "x");                    // UTF-8 string
  EXPECT_EQ(label->GetProp("Caption"), std::string(300, 'l'));  // long string
  std::vector<std::string> kept;
  // Each kept value is recorded as "name:type" so both the order and the preserved type can be
  // compared.
  for (const auto& p : label->UnknownProps()) kept.push_back(p.name + ":" + ValueTypeName(p.value.type));
  // Values are kept in stream order, so the appended Nul and Dbl come last. Width = 100000 and the
  // string values fitted their properties and are absent.
  EXPECT_EQ(kept, (std::vector<std::string>{"Ext:Extended", "Sng:Single", "Cur:Currency", "Dat:Date", "Big:Int64",
                                            "Nothing:Nil", "Bin:Binary", "Lst:List", "Col:Collection", "Nul:Null",
                                            "Dbl:Double"}));
}

TEST(Components, FloatPropertyText) {
  // A Float property definition built directly, with name, kind, no further data and default text
  // "0".
  TPropDef def{"Ratio", PropKind::Float, nullptr, "0"};
  EXPECT_EQ(NormalizePropText(def, "1.5"), "1.5");
  EXPECT_EQ(NormalizePropText(def, "0.1"), "0.1");
  // A comma is refused as the decimal separator; only a dot is accepted.
  EXPECT_FALSE(NormalizePropText(def, "1,5").has_value());
  TDesignValue v;
  v.type = ValueType::Double;
  v.number = 2.25;
  EXPECT_EQ(DesignValueText(def, v), "2.25");
}

}  // namespace
}  // namespace tarn

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialogs/DesignedTexts.h"
#include "dialogs/DialogRules.h"

namespace tarn {
namespace {

// Reads a fixture from the TARN_DIALOG_FORMS directory in binary mode, so line endings reach the
// parser unchanged.
std::string FixtureText(const std::string& name) {
  std::ifstream f(std::string(TARN_DIALOG_FORMS) + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Each .txt fixture goes from text to design tree, to a binary resource, is read back, and is
// built into the model. This exercises the binary path for every fixture.
TEST(Components, EveryFixtureFormLoads) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TARN_DIALOG_FORMS)) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::string bin = WriteDesignResource(ParseFormText(FixtureText(entry.path().filename().string())));
    EXPECT_NO_THROW(BuildModelForm(ReadDesignFile(bin).root));
    ++n;
  }
  // Requiring at least nine fixtures makes an empty or wrong directory fail instead of passing
  // vacuously.
  EXPECT_GE(n, 9);
}

TEST(Components, AllThirtyNineClassesInOneDesign) {
  auto form = BuildModelForm(ReadDesignFile(WriteDesignResource(ParseFormText(FixtureText("allclasses.txt")))).root);
  // The fixture holds exactly one component per design class, in the order DesignClassNames lists
  // them.
  ASSERT_EQ(form->ComponentCount(), DesignClassNames().size());
  size_t bindings = 0;
  for (size_t i = 0; i < form->ComponentCount(); ++i) {
    const TModelComponent* c = form->Model(i);
    SCOPED_TRACE(c->ClassName());
    EXPECT_EQ(c->ClassName(), DesignClassNames()[i]);
    ASSERT_NE(c->Class(), nullptr);
    for (const auto& p : c->UnknownProps()) EXPECT_EQ(p.name, "Picture.Data");  // image data is the live layer's
    bindings += c->Bindings().size();
  }
  EXPECT_EQ(bindings, 25u);  // every OnXxx line of the fixture
  EXPECT_EQ(form->FindComponent("ComboBox1")->GetProp("ItemIndex"), "0");
  EXPECT_EQ(form->FindComponent("FileListBox1")->GetProp("FileType"), "[ftReadOnly,ftNormal]");
  EXPECT_EQ(form->FindComponent("UpDown1")->GetProp("Associate"), "Edit1");
  EXPECT_EQ(form->FindComponent("MaskEdit1")->GetProp("EditMask"), ">AAAAA-AAAAA;1;_");
  EXPECT_EQ(form->FindComponent("Shape1")->GetProp("Pen.Style"), "psClear");
}

// The licence page of the wizard fixture: the acceptance choice is enabled by
// its rule only once the licence memo was read to its end.
TEST(Components, WizardLicencePage) {
  // The same text-to-resource-to-model path as above, here for the wizard fixture.
  auto form = BuildModelForm(ReadDesignFile(WriteDesignResource(ParseFormText(FixtureText("wizard.txt")))).root);
  form->SetProp("Hint", "wizard.dfm");
  form->SetRules({"IF (Memo1.MaxLength = 2147483647)  THEN  RadioButton1.Enabled := True;"});
  TDesignedTexts texts;
  // The expander replaces only the first "$TITLE$" with "Demo"; any later occurrence stays as it
  // is.
  texts.SetExpander([](std::string_view s) {
    std::string out(s);
    size_t at = out.find("$TITLE$");
    if (at != std::string::npos) out.replace(at, 7, "Demo");
    return out;
  });
  texts.PrepareCaption(*form, false);
  EXPECT_EQ(form->GetProp("Caption"), "Install Demo - Tarnwickdale Wizard");
  // Memo1's MaxLength does not yet match, so the rule leaves RadioButton1 disabled.
  EvaluateRules(*form);
  EXPECT_EQ(form->FindComponent("RadioButton1")->GetProp("Enabled"), "False");
  form->FindComponent("Memo1")->SetProp("MaxLength", "2147483647");
  // After MaxLength matches, a second evaluation makes the rule enable the radio button.
  EvaluateRules(*form);
  EXPECT_EQ(form->FindComponent("RadioButton1")->GetProp("Enabled"), "True");
  EXPECT_EQ(form->GetProp("GlassFrame.Enabled"), "True");
  EXPECT_EQ(form->FindComponent("Memo1")->GetStrings("Lines"),
            (std::vector<std::string>{"Please read the following license agreement."}));
}

}  // namespace
}  // namespace tarn
