// Control bindings of the wizard dialogs on model forms: what preparation shows
// for each kind of control and what the handlers write back.
#include <gtest/gtest.h>

#include "BindingsFixture.h"

namespace tarn {
namespace {

using bindings_test::Dialog;
using bindings_test::One;

// ---- Preparation: bound values, texts and roles

struct PrepareCase {
  const char* label;
  const char* cls;
  const char* props;  // design lines, "\n" separated
  // Variables are set before preparation; a name missing here does not exist for the case.
  std::vector<std::pair<const char*, const char*>> vars;
  // This property of C1 is read after Prepare and compared as text.
  const char* prop;
  const char* expected;
};

// Each case prepares one control C1 with its design lines and variables, and a Hint names the
// bound variable, bare or as $NAME$. Check boxes are checked by true in either case or by -1.
// Edits collapse doubled backslashes, except a leading UNC pair, and expand references; mask edits
// take the value unchanged. Tag 1 to 4 edits without designed text show STARTMENU, TARGETDIR,
// USERNAME and USERCOMPANY. Progress is clamped to 0..100, a non-number gives 100, and an empty
// value keeps the design.
TEST(Bindings, PreparationPerKind) {
  const PrepareCase cases[] = {
      {"check box: 'true' checks", "TRzCheckBox", "Hint = 'INSTALLDESKTOP'", {{"INSTALLDESKTOP", "true"}}, "Checked",
       "True"},
      {"check box: '-1' checks", "TRzCheckBox", "Hint = 'X'", {{"X", "-1"}}, "Checked", "True"},
      {"check box: other text unchecks", "TRzCheckBox", "Hint = 'X'\nChecked = True", {{"X", "yes"}}, "Checked",
       "False"},
      {"check box: a missing variable keeps the design", "TRzCheckBox", "Hint = 'X'\nChecked = True", {}, "Checked",
       "True"},
      {"radio button by reference", "TRzRadioButton", "Hint = '$X$'", {{"X", "TRUE"}}, "Checked", "True"},
      {"edit: the value with backslashes normalised", "TEdit", "Hint = 'TARGETDIR'\nText = 'designed'",
       {{"TARGETDIR", "C:\\\\Program Files\\\\Product\\\\"}}, "Text", "C:\\Program Files\\Product\\"},
      {"edit: a UNC value keeps its leading pair", "TEdit", "Hint = 'P'", {{"P", "\\\\srv\\\\share"}}, "Text",
       "\\\\srv\\share"},
      {"edit: references in the value are expanded", "TEdit", "Hint = 'P'", {{"P", "$ROOT$\\App"}, {"ROOT", "D:"}},
       "Text", "D:\\App"},
      {"edit: an empty value is a value", "TEdit", "Hint = 'P'\nText = 'designed'", {{"P", ""}}, "Text", ""},
      {"edit: a missing variable keeps the designed text", "TEdit", "Hint = 'P'\nText = 'designed $X$'", {{"X", "1"}},
       "Text", "designed $X$"},
      {"edit Tag 2 with an empty text shows TARGETDIR", "TEdit", "Tag = 2",
       {{"TARGETDIR", "C:\\\\Program Files\\\\Product\\\\"}}, "Text", "C:\\Program Files\\Product\\"},
      {"edit Tag 1 start menu", "TEdit", "Tag = 1", {{"STARTMENU", "Menu\\\\Co"}}, "Text", "Menu\\Co"},
      {"edit Tag 3 user name", "TEdit", "Tag = 3", {{"USERNAME", "ann"}}, "Text", "ann"},
      {"edit Tag 4 company", "TEdit", "Tag = 4", {{"USERCOMPANY", "Co"}}, "Text", "Co"},
      {"edit Tag 2 with a designed text keeps it", "TEdit", "Tag = 2\nText = 'mine'", {{"TARGETDIR", "C:\\"}}, "Text",
       "mine"},
      {"mask edit: the value as it is", "TMaskEdit", "Hint = 'P'", {{"P", "a\\\\b"}}, "Text", "a\\\\b"},
      {"mask edit Tag 2: expanded, not normalised", "TMaskEdit", "Tag = 2", {{"TARGETDIR", "C:\\\\X"}}, "Text",
       "C:\\\\X"},
      {"label caption expanded afresh", "TLabel", "Caption = 'Install $TITLE$'", {{"TITLE", "Hello"}}, "Caption",
       "Install Hello"},
      {"panel caption", "TPanel", "Caption = '$TITLE$'", {{"TITLE", "T"}}, "Caption", "T"},
      {"button caption", "TButton", "Caption = '&Next $A$'", {{"A", ">"}}, "Caption", "&Next >"},
      {"static text Tag 1 shows PROGRESSTEXT", "TStaticText", "Tag = 1\nCaption = 'x'", {{"PROGRESSTEXT", "Copying"}},
       "Caption", "Copying"},
      {"list box selects the whole-text match", "TListBox", "Hint = 'L'\nItems.Strings = (\n'A'\n'B'\n'C')",
       {{"L", "B"}}, "ItemIndex", "1"},
      {"list box: no match leaves the selection", "TListBox", "Hint = 'L'\nItems.Strings = (\n'A'\n'B')",
       {{"L", "A$NEWLINE$B"}}, "ItemIndex", "-1"},
      {"combo box list style: first match ignoring case", "TComboBox",
       "Hint = 'L'\nStyle = csDropDownList\nItems.Strings = (\n'One'\n'Two'\n'two')", {{"L", "TWO"}}, "ItemIndex",
       "1"},
      {"combo box list style: no match keeps", "TComboBox",
       "Hint = 'L'\nStyle = csDropDownList\nItemIndex = 0\nItems.Strings = (\n'One')", {{"L", "none"}}, "ItemIndex",
       "0"},
      {"combo box other styles: the text", "TComboBox", "Hint = 'L'\nItems.Strings = (\n'One')", {{"L", "free"}},
       "Text", "free"},
      {"track bar position", "TTrackBar", "Hint = 'T'\nPosition = 3", {{"T", "7"}}, "Position", "7"},
      {"track bar: not a number keeps the design", "TTrackBar", "Hint = 'T'\nPosition = 3", {{"T", "x"}}, "Position",
       "3"},
      {"progress above 100", "TProgressBar", "Tag = 1", {{"PROGRESS", "150"}}, "Position", "100"},
      {"progress below 0", "TProgressBar", "Tag = 1\nPosition = 5", {{"PROGRESS", "-3"}}, "Position", "0"},
      {"progress not a number", "TProgressBar", "Tag = 1", {{"PROGRESS", "abc"}}, "Position", "100"},
      {"progress in range", "TProgressBar", "Tag = 1", {{"PROGRESS", "42"}}, "Position", "42"},
      {"progress empty keeps", "TProgressBar", "Tag = 1\nPosition = 5", {{"PROGRESS", ""}}, "Position", "5"},
      {"progress without Tag 1", "TProgressBar", "Position = 5", {{"PROGRESS", "42"}}, "Position", "5"},
      {"gauge without PROGRESS keeps", "TGauge", "Tag = 1\nProgress = 9", {}, "Progress", "9"},
      {"gauge with PROGRESS", "TGauge", "Tag = 1", {{"PROGRESS", "60"}}, "Progress", "60"},
      {"directory list: an existing folder", "TDirectoryListBox", "Hint = 'D'", {{"D", "C:\\Data"}}, "Directory",
       "C:\\Data"},
      {"directory list: a missing folder keeps", "TDirectoryListBox", "Hint = 'D'\nDirectory = 'C:\\'",
       {{"D", "C:\\Nope"}}, "Directory", "C:\\"},
      {"file list: the folder part", "TFileListBox", "Hint = 'F'", {{"F", "C:\\Data\\a.txt"}}, "Directory",
       "C:\\Data\\"},
      {"drive combo: the drive letter", "TDriveComboBox", "Hint = 'D'", {{"D", "E:\\x"}}, "Drive", "E"},
      {"drive combo: a missing drive keeps", "TDriveComboBox", "Hint = 'D'", {{"D", "Q:\\x"}}, "Drive", "c"},
      {"shell tree: an existing folder", "TPTShellTree", "Hint = 'D'", {{"D", "C:\\Data"}}, "Path", "C:\\Data"},
      {"shell list: the folder part", "TPTShellList", "Hint = 'D'", {{"D", "C:\\Data\\f.txt"}}, "Path", "C:\\Data\\"},
      {"directory list Tag 1: the start folder", "TDirectoryListBox", "Tag = 1",
       {{"TARGETDIR", "C:\\Data\\Co\\App\\"}}, "Directory", "C:\\Data\\"},
      {"drive combo Tag 1: the start folder's drive", "TDriveComboBox", "Tag = 1", {{"TARGETDIR", "E:\\New\\"}},
       "Drive", "E"},
      {"animation started", "TAnimate", "", {}, "Active", "True"},
      {"tree view read-only, selection shown", "TTreeView", "", {}, "ReadOnly", "True"},
      {"rich edit scroll bars", "TRichEdit", "", {}, "ScrollBars", "ssBoth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Dialog d(One(c.cls, c.props));
    d.host.AddFolder("C:\\");
    d.host.AddFolder("C:\\Data");
    d.host.AddFolder("E:\\");
    for (const auto& [n, v] : c.vars) d.Set(n, v);
    d.bindings->Prepare();
    EXPECT_EQ(d.P("C1", c.prop), c.expected);
    // Preparation leaves the preparing flag cleared in every case.
    EXPECT_FALSE(d.state.preparing);
  }
}

// Designed captions and list items keep their $NAME$ references, so a second Prepare expands them
// with the new values. An item that expands to an empty string is dropped, and the form caption is
// set too.
TEST(Bindings, DesignedTextsAreExpandedAfreshAtEveryPreparation) {
  // replace renames the second control to C2, since "  object " is nine characters long and C1
  // follows it.
  Dialog d(One("TLabel", "Caption = 'Install $TITLE$'") + One("TListBox", "Items.Strings = (\n'$A$'\n'$EMPTY$'\n'b')")
                                                            .replace(9, 2, "C2"));
  d.Set("TITLE", "One");
  d.Set("A", "first");
  d.Set("EMPTY", "");
  d.bindings->Prepare();
  EXPECT_EQ(d.P("C1", "Caption"), "Install One");
  EXPECT_EQ(d.C("C2").GetStrings("Items"), (std::vector<std::string>{"first", "b"}));  // empty items removed
  d.Set("TITLE", "Two");
  d.Set("A", "second");
  d.bindings->Prepare();
  EXPECT_EQ(d.P("C1", "Caption"), "Install Two");
  EXPECT_EQ(d.C("C2").GetStrings("Items"), (std::vector<std::string>{"second", "b"}));
  EXPECT_EQ(d.form->GetProp("Caption"), "PoolTemplate - Tarnwickdale Wizard");
}

// A bound memo shows its variable split at $NEWLINE$ with doubled backslashes collapsed, so
// x\\y$NEWLINE$z gives x\y and z. An unbound memo still expands its designed lines.
TEST(Bindings, MemoTextsAndValues) {
  Dialog d(One("TMemo", "Hint = 'NOTES'\nLines.Strings = (\n'designed')") +
           "  object M2: TMemo\n    Lines.Strings = (\n      'a$NEWLINE$b')\n  end\n");
  d.Set("NOTES", "x\\\\y$NEWLINE$z");
  d.bindings->Prepare();
  EXPECT_EQ(d.C("C1").GetStrings("Lines"), (std::vector<std::string>{"x\\y", "z"}));
  EXPECT_EQ(d.C("M2").GetStrings("Lines"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.C("C1").AttachedHandler("OnChange"), "Memo1Change");
  EXPECT_EQ(d.C("M2").AttachedHandler("OnChange"), "");  // unbound memos write nothing
}

struct AttachCase {
  const char* cls;
  const char* props;
  const char* event;
  const char* handler;
};

// Preparation attaches a handler name per class and event, replacing a designed one such as
// OnClick = Other. Some events get a handler only when the control is bound by Hint or has Tag 1.
// Release detaches every handler again.
TEST(Bindings, HandlersAttachedPerKind) {
  const AttachCase cases[] = {
      {"TLabel", "", "OnClick", "Label1Click"},
      {"TButton", "OnClick = Other", "OnClick", "Button1Click"},
      {"TRzBmpButton", "", "OnClick", "Button1Click"},
      {"TBitBtn", "", "OnClick", "BitBtn1Click"},
      {"TSpeedButton", "", "OnClick", "SpeedButton1Click"},
      {"TImage", "", "OnClick", "Image1Click"},
      {"TShape", "", "OnMouseUp", "Shape1MouseUp"},
      {"TRzCheckBox", "", "OnClick", "CheckBox1Click"},
      {"TRzRadioButton", "", "OnClick", "RadioButton1Click"},
      {"TEdit", "", "OnChange", "Edit1Change"},
      {"TMaskEdit", "", "OnChange", "MaskEdit1Change"},
      {"TMaskEdit", "", "OnKeyUp", "MaskEdit1KeyUp"},
      {"TRichEdit", "Hint = 'R'", "OnChange", "RichEdit1Change"},
      {"TListBox", "", "OnClick", "ListBox1Click"},
      {"TComboBox", "", "OnChange", "ComboBox1Change"},
      {"TComboBox", "", "OnClick", ""},
      {"TComboBox", "Hint = 'C'", "OnClick", "ComboBox1Click"},
      {"TCheckListBox", "", "OnClick", "CheckListBox1Click"},
      {"TCheckListBox", "", "OnClickCheck", ""},
      {"TCheckListBox", "Tag = 1", "OnClickCheck", "CheckListBox1ClickCheck"},
      {"TCheckListBox", "Hint = 'C'", "OnClickCheck", "CheckListBox1ClickCheck"},
      {"TTreeView", "", "OnChange", "TreeView1Change"},
      {"TTreeView", "", "OnMouseUp", ""},
      {"TTreeView", "Tag = 1", "OnMouseUp", "TreeView1MouseUp"},
      {"TTreeView", "Tag = 1", "OnKeyUp", "TreeView1KeyUp"},
      {"TTrackBar", "", "OnChange", "TrackBar1Change"},
      {"TFileListBox", "", "OnChange", "FileListBox1Change"},
      {"TDirectoryListBox", "", "OnChange", "DirectoryListBox1Change"},
      {"TDriveComboBox", "", "OnChange", "DriveComboBox1Change"},
      {"TPTShellTree", "", "OnChange", "PTShellTree1Change"},
      {"TPTShellList", "", "OnChange", "PTShellList1Change"},
      {"TPTShellCombo", "", "OnChange", "PTShellCombo1Change"},
      {"THTMLViewer", "", "OnHotSpotClick", "htmlLite1HotSpotClick"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.props + " " + c.event);
    Dialog d(One(c.cls, c.props));
    d.bindings->Prepare();
    EXPECT_EQ(d.C("C1").AttachedHandler(c.event), c.handler);
    d.bindings->Release();
    EXPECT_EQ(d.C("C1").AttachedHandler(c.event), "");
  }
}

TEST(Bindings, TheDesignerComponentIsLeftAlone) {
  // A component named cmpFormDesigner is skipped by preparation. Its caption keeps the reference
  // although X exists, and no handler is attached.
  Dialog d("  object cmpFormDesigner: TLabel\n    Caption = '$X$'\n  end\n");
  d.Set("X", "expanded");
  d.bindings->Prepare();
  EXPECT_EQ(d.P("cmpFormDesigner", "Caption"), "$X$");
  EXPECT_EQ(d.C("cmpFormDesigner").AttachedHandler("OnClick"), "");
}

// ---- Handlers: write-backs

struct WriteCase {
  const char* label;
  const char* cls;
  const char* props;
  std::function<void(Dialog&)> act;  // what the user does before the handler runs
  const char* handler;
  // This is read after the handler; a lower-case Hint such as targetdir still writes the
  // upper-case name.
  const char* variable;
  const char* expected;
};

TEST(Bindings, HandlersWriteTheBoundVariable) {
  auto prop = [](const char* p, const char* v) { return [=](Dialog& d) { d.C("C1").SetProp(p, v); }; };
  const WriteCase cases[] = {
      {"edit", "TEdit", "Hint = 'targetdir'", prop("Text", "D:\\x"), "Edit1Change", "TARGETDIR", "D:\\x"},
      {"edit bound by reference writes the named variable", "TEdit", "Hint = '$TARGETDIR$'", prop("Text", "D:\\y"),
       "Edit1Change", "TARGETDIR", "D:\\y"},
      {"mask edit", "TMaskEdit", "Hint = 'M'", prop("Text", "12-34"), "MaskEdit1Change", "M", "12-34"},
      {"check box unchecked", "TRzCheckBox", "Hint = 'INSTALLDESKTOP'", prop("Checked", "False"), "CheckBox1Click",
       "INSTALLDESKTOP", "FALSE"},
      {"check box checked", "TRzCheckBox", "Hint = 'X'", prop("Checked", "True"), "CheckBox1Click", "X", "TRUE"},
      {"single-select list box", "TListBox", "Hint = 'L'\nItems.Strings = (\n'A'\n'B')", prop("ItemIndex", "1"),
       "ListBox1Click", "L", "B"},
      {"multi-select list box in list order", "TListBox",
       "Hint = 'L'\nMultiSelect = True\nItems.Strings = (\n'A'\n'B'\n'C')",
       [](Dialog& d) {
         // Item 1 is selected before item 0, yet the written value lists A first.
         d.C("C1").SetItemSelected(1, true);
         d.C("C1").SetItemSelected(0, true);
       },
       "ListBox1Click", "L", "A$NEWLINE$B"},
      {"combo box change", "TComboBox", "Hint = 'C'", prop("Text", "typed"), "ComboBox1Change", "C", "typed"},
      {"combo box click", "TComboBox", "Hint = 'C'", prop("Text", "picked"), "ComboBox1Click", "C", "picked"},
      {"track bar", "TTrackBar", "Hint = 'T'", prop("Position", "-4"), "TrackBar1Change", "T", "-4"},
      {"memo line breaks as markers", "TMemo", "Hint = 'N'",
       [](Dialog& d) { d.C("C1").SetStrings("Lines", {"x", "y"}); }, "Memo1Change", "N", "x$NEWLINE$y"},
      {"rich edit", "TRichEdit", "Hint = 'N'", [](Dialog& d) { d.C("C1").SetStrings("Lines", {"r"}); },
       "RichEdit1Change", "N", "r"},
      {"check list box: the checked items", "TCheckListBox", "Hint = 'L'\nItems.Strings = (\n'A'\n'B'\n'C')",
       [](Dialog& d) {
         d.C("C1").SetItemChecked(0, true);
         d.C("C1").SetItemChecked(2, true);
       },
       "CheckListBox1ClickCheck", "L", "A$NEWLINE$C"},
      {"directory list box", "TDirectoryListBox", "Hint = 'D'", prop("Directory", "C:\\Data"),
       "DirectoryListBox1Change", "D", "C:\\Data"},
      {"file list box: the file", "TFileListBox", "Hint = 'F'", prop("FileName", "C:\\Data\\a.txt"),
       "FileListBox1Change", "F", "C:\\Data\\a.txt"},
      {"drive combo: drive, colon, backslash", "TDriveComboBox", "Hint = 'D'", prop("Drive", "e"),
       "DriveComboBox1Change", "D", "e:\\"},
      {"shell tree", "TPTShellTree", "Hint = 'S'", prop("Path", "C:\\Data"), "PTShellTree1Change", "S", "C:\\Data"},
      {"shell combo", "TPTShellCombo", "Hint = 'S'", prop("Path", "C:\\"), "PTShellCombo1Change", "S", "C:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Dialog d(One(c.cls, c.props));
    d.host.AddFolder("C:\\Data");
    d.bindings->Prepare();
    c.act(d);
    d.Fire(c.handler, "C1");
    EXPECT_EQ(d.Get(c.variable), c.expected);
    // A Hint of $TARGETDIR$ writes the variable it names, never a variable whose name includes the
    // markers.
    EXPECT_FALSE(d.vars.VariableExists("$TARGETDIR$"));
  }
}

// The shell list writes the item path only when the event carries a non-empty path and marks a
// selection change. The handler is fired without preparation.
TEST(Bindings, ShellListWritesOnlyASelectedItemPath) {
  Dialog d(One("TPTShellList", "Hint = 'S'"));
  d.Set("S", "old");
  TEventArgs a;
  a.itemPath = "";
  d.Fire("PTShellList1Change", "C1", a);
  EXPECT_EQ(d.Get("S"), "old");
  a.itemPath = "C:\\Data\\f.txt";
  a.selectionChange = false;
  d.Fire("PTShellList1Change", "C1", a);
  EXPECT_EQ(d.Get("S"), "old");
  a.selectionChange = true;
  d.Fire("PTShellList1Change", "C1", a);
  EXPECT_EQ(d.Get("S"), "C:\\Data\\f.txt");
}

// Clicking one radio button writes the state of every bound radio button: A becomes FALSE, B TRUE
// and C FALSE.
TEST(Bindings, ThreeRadioButtonsWriteAllThree) {
  Dialog d("  object R1: TRzRadioButton\n    Hint = 'A'\n  end\n"
           "  object R2: TRzRadioButton\n    Hint = 'B'\n  end\n"
           "  object R3: TRzRadioButton\n    Hint = 'C'\n  end\n"
           "  object R4: TRzRadioButton\n  end\n");
  d.Set("A", "TRUE");
  d.bindings->Prepare();
  d.C("R1").SetProp("Checked", "False");
  d.C("R2").SetProp("Checked", "True");
  d.Fire("RadioButton1Click", "R2");
  EXPECT_EQ(d.Get("A"), "FALSE");
  EXPECT_EQ(d.Get("B"), "TRUE");
  EXPECT_EQ(d.Get("C"), "FALSE");
  EXPECT_EQ(d.vars.Count(), 3u);  // the unbound button writes nothing
}

// The value A$NEWLINE$B checks items A and B at preparation, and the check handler fired
// afterwards writes the same value back.
TEST(Bindings, CheckListBoxRoundTripsTheListBoxValue) {
  Dialog d(One("TCheckListBox", "Hint = 'PICKED'\nItems.Strings = (\n'A'\n'B'\n'C')"));
  d.Set("PICKED", "A$NEWLINE$B");
  d.bindings->Prepare();
  EXPECT_TRUE(d.C("C1").ItemChecked(0));
  EXPECT_TRUE(d.C("C1").ItemChecked(1));
  EXPECT_FALSE(d.C("C1").ItemChecked(2));
  // Fired after preparation: the initial checks are written back.
  EXPECT_EQ(d.Get("PICKED"), "A$NEWLINE$B");
}

// With preparing set, the edit handler writes nothing and the button handler still resets
// resultCode, while the check-list handler writes anyway.
TEST(Bindings, ThePreparingFlagSilencesHandlers) {
  Dialog d(One("TEdit", "Hint = 'E'\nText = 'typed'") +
           "  object B: TButton\n    Tag = 1\n  end\n"
           "  object CL: TCheckListBox\n    Hint = 'L'\n    Items.Strings = (\n      'A')\n  end\n");
  d.state.preparing = true;
  d.state.resultCode = 6;
  d.Fire("Edit1Change", "C1");
  EXPECT_FALSE(d.vars.VariableExists("E"));
  d.Fire("Button1Click", "B");
  EXPECT_EQ(d.state.resultCode, -1);  // reset before the flag is tested
  d.C("CL").SetItemChecked(0, true);
  d.Fire("CheckListBox1ClickCheck", "CL");  // does not test the flag
  EXPECT_EQ(d.Get("L"), "A");
}

}  // namespace
}  // namespace tarn
