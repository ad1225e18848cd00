// Control bindings of the wizard dialogs on model forms: button roles, browsed
// folders, information texts, readme/licence files, read-to-end, auto-advance,
// live refresh and the rules' re-entry guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

#include "BindingsFixture.h"
#include "dialogs/DialogRules.h"

namespace tarn {
namespace {

using bindings_test::Dialog;
using bindings_test::One;

// ---- Buttons

struct RoleCase {
  const char* cls;
  int tag;
  // answerYes is the host's reply to the cancel question, which only the Tag 3 role asks.
  bool answerYes;
  // result is the expected resultCode; -1 means the handler reset the code and chose no result.
  int result;
  // customResult is set only by the Tag 5 role, to the name of the fired control.
  const char* custom;
  bool cancelled;
  // The Enabled property of the fired control, as text; only a confirmed cancel turns it to False.
  const char* enabled;
};

// Each case puts one control with a Tag on the form and fires its class's handler. Tag 1 gives
// result 6 and Tag 2 gives 7. Tag 5 gives 8 and stores the control's name as the custom result.
// Tag 3 asks the cancel question: a yes gives 2, requests the cancel and disables the control,
// while a no leaves -1. Tags 0 and 7 have no role and leave -1.
TEST(Bindings, ButtonRoles) {
  const RoleCase cases[] = {
      {"TButton", 1, false, 6, "", false, "True"},       {"TLabel", 2, false, 7, "", false, "True"},
      {"TBitBtn", 3, true, 2, "", true, "False"},        {"TSpeedButton", 3, false, -1, "", false, "True"},
      {"TImage", 5, false, 8, "C1", false, "True"},      {"TShape", 1, false, 6, "", false, "True"},
      {"TRzBmpButton", 2, false, 7, "", false, "True"},  {"TButton", 0, false, -1, "", false, "True"},
      {"TButton", 7, false, -1, "", false, "True"},
  };
  // The handler names by class. TShape reacts on mouse-up rather than click. A class missing here
  // fires nothing, so its case fails its expectations.
  const char* handlerOf[][2] = {{"TButton", "Button1Click"},   {"TLabel", "Label1Click"},
                                {"TBitBtn", "BitBtn1Click"},   {"TSpeedButton", "SpeedButton1Click"},
                                {"TImage", "Image1Click"},     {"TShape", "Shape1MouseUp"},
                                {"TRzBmpButton", "RzBmpButton1Click"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " Tag " + std::to_string(c.tag));
    // One wraps a single control named C1 with the given design line, so every case fires at C1.
    Dialog d(One(c.cls, "Tag = " + std::to_string(c.tag)));
    d.host.answerYes = c.answerYes;
    d.bindings->Prepare();
    // This is set after Prepare to a value no role produces, so a -1 afterwards shows that the
    // handler itself reset the code.
    d.state.resultCode = 99;
    for (const auto& h : handlerOf)
      if (std::string(h[0]) == c.cls) d.Fire(h[1], "C1");
    EXPECT_EQ(d.state.resultCode, c.result);
    EXPECT_EQ(d.state.customResult, c.custom);
    EXPECT_EQ(d.state.cancelRequested, c.cancelled);
    EXPECT_EQ(d.P("C1", "Enabled"), c.enabled);
    // The question text and caption are checked whether the answer was yes or no.
    if (c.tag == 3) {
      EXPECT_EQ(d.host.question, "Are you sure you want to cancel?");
      EXPECT_EQ(d.host.caption, "Setup - Tarnwickdale Wizard");
    }
  }
}

// A Tag 1 progress bar is on the form. A confirmed cancel still sets the flag, disables the button
// and stores kDialogCancel, but it does not let the dialog close.
TEST(Bindings, CancelInAProgressDialogShownWithoutWaiting) {
  Dialog d(One("TButton", "Tag = 3") + "  object PB: TProgressBar\n    Tag = 1\n  end\n");
  d.host.answerYes = true;
  d.bindings->Prepare();
  d.Fire("Button1Click", "C1");
  EXPECT_TRUE(d.state.cancelRequested);
  EXPECT_EQ(d.P("C1", "Enabled"), "False");
  EXPECT_EQ(d.state.resultCode, kDialogCancel);
  EXPECT_FALSE(d.state.mayClose);  // the dialog stays until the script hides it
}

// Tag 6 browses for a folder and stores it, with a trailing backslash added, in the variable named
// after the control itself. The Tag 100 edit whose Hint names C1 follows that variable live. An
// empty browse result then leaves the stored value unchanged.
TEST(Bindings, BrowseIntoTheVariableNamedByTheControl) {
  Dialog d(One("TButton", "Tag = 6") + "  object Live: TEdit\n    Tag = 100\n    Hint = 'C1'\n  end\n");
  d.bindings->Prepare();
  d.host.browsed = "D:\\Stuff";
  d.Fire("Button1Click", "C1");
  EXPECT_EQ(d.Get("C1"), "D:\\Stuff\\");
  EXPECT_EQ(d.P("Live", "Text"), "D:\\Stuff\\");
  d.host.browsed = "";
  d.Fire("Button1Click", "C1");
  EXPECT_EQ(d.Get("C1"), "D:\\Stuff\\");
}

// ---- Browsed folders

const char* kDestination = "  object Dest: TEdit\n    Tag = 2\n    Hint = 'TARGETDIR'\n  end\n";

struct BrowseCase {
  const char* label;
  const char* cls;  // the browse control
  // target is TARGETDIR before the browse; expected is the value it must hold afterwards.
  const char* target;
  // nullopt is a cancelled browser, while an empty string is an empty choice; both leave the
  // target as it was.
  std::optional<std::string> chosen;
  const char* expected;
};

TEST(Bindings, ApplyingABrowsedFolder) {
  const BrowseCase cases[] = {
      {"the tail goes below the chosen folder", "TButton", "C:\\Program Files\\Company\\Product\\", "D:\\Apps",
       "D:\\Apps\\Company\\Product\\"},
      {"a chosen folder with a trailing backslash", "TButton", "C:\\Program Files\\Company\\Product\\", "D:\\Apps\\",
       "D:\\Apps\\Company\\Product\\"},
      {"a target inside the chosen folder stays", "TLabel", "C:\\Program Files\\Company\\Product\\",
       "c:\\program files", "C:\\Program Files\\Company\\Product\\"},
      {"a name prefix is not a folder", "TButton", "C:\\Program Files\\Company\\Product\\", "C:\\Program",
       "C:\\Program\\Company\\Product\\"},
      {"the drive root holds everything", "TImage", "C:\\Program Files\\Company\\Product\\", "C:\\",
       "C:\\Program Files\\Company\\Product\\"},
      {"an empty choice of a button", "TButton", "C:\\Program Files\\Company\\Product\\", "",
       "C:\\Program Files\\Company\\Product\\"},
      {"an empty choice of a label", "TLabel", "C:\\Program Files\\Company\\Product\\", "",
       "C:\\Program Files\\Company\\Product\\"},
      {"an empty choice of a speed button", "TSpeedButton", "C:\\Program Files\\Company\\Product\\", "",
       "C:\\Program Files\\Company\\Product\\"},
      {"the browser cancelled", "TButton", "C:\\Program Files\\Company\\Product\\", std::nullopt,
       "C:\\Program Files\\Company\\Product\\"},
  };
  const std::map<std::string, std::string> handler = {
      {"TButton", "Button1Click"}, {"TLabel", "Label1Click"}, {"TImage", "Image1Click"},
      {"TSpeedButton", "SpeedButton1Click"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Dialog d(One(c.cls, "Tag = 4") + kDestination);
    d.host.AddFolder("C:\\");
    d.host.AddFolder("C:\\Program Files");
    d.Set("TARGETDIR", c.target);
    // Show fills the destination tail that the browse handler appends, and Prepare then fills the
    // bound controls.
    d.bindings->Show();
    d.bindings->Prepare();
    d.host.browsed = c.chosen;
    d.Fire(handler.at(c.cls), "C1");
    // Both the Tag 2 edit and TARGETDIR must show the result, so the handler updates the variable
    // and the bound edit together.
    EXPECT_EQ(d.P("Dest", "Text"), c.expected);
    EXPECT_EQ(d.Get("TARGETDIR"), c.expected);
  }
}

TEST(Bindings, FolderControlsWithTag1ApplyTheirFolder) {
  Dialog d(One("TDirectoryListBox", "Tag = 1") + kDestination +
           "  object Drive: TDriveComboBox\n    Tag = 1\n  end\n");
  d.host.AddFolder("C:\\");
  d.host.AddFolder("C:\\Program Files");
  d.Set("TARGETDIR", "C:\\Program Files\\Company\\Product\\");
  d.bindings->Show();
  d.bindings->Prepare();
  d.C("C1").SetProp("Directory", "E:\\Tools");
  d.Fire("DirectoryListBox1Change", "C1");
  EXPECT_EQ(d.Get("TARGETDIR"), "E:\\Tools\\Company\\Product\\");
  d.C("C1").SetProp("Directory", "");
  d.Fire("DirectoryListBox1Change", "C1");
  EXPECT_EQ(d.Get("TARGETDIR"), "E:\\Tools\\Company\\Product\\");  // an empty folder is ignored
  d.C("Drive").SetProp("Drive", "f");
  d.Fire("DriveComboBox1Change", "Drive");
  EXPECT_EQ(d.Get("TARGETDIR"), "f:\\Company\\Product\\");
}

struct FolderCase {
  const char* target;
  // These are the folders the host reports as present; start and tail are what StartFolder and
  // Show must produce.
  std::vector<const char*> existing;
  const char* start;
  const char* tail;
};

TEST(Bindings, StartFolderAndDestinationTail) {
  const FolderCase cases[] = {
      {"C:\\Program Files\\Company\\Product\\", {"C:\\", "C:\\Program Files"}, "C:\\Program Files\\",
       "Company\\Product\\"},
      {"C:\\\\Program Files\\\\Co\\\\", {"C:\\", "C:\\Program Files"}, "C:\\Program Files\\", "Co\\"},
      {"C:\\Program Files\\Co", {"C:\\", "C:\\Program Files"}, "C:\\Program Files\\", "Co"},
      {"C:\\Program Files\\", {"C:\\", "C:\\Program Files"}, "C:\\Program Files\\", ""},
      {"Q:\\New\\App\\", {}, "Q:\\", "New\\App\\"},
      {"", {"C:\\"}, "", ""},
      {"\\\\srv\\share\\dir\\", {"\\\\srv\\share"}, "\\\\srv\\share\\", "dir\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // The form is empty; only the variables and the host's folders matter here.
    Dialog d("");
    for (const char* f : c.existing) d.host.AddFolder(f);
    d.Set("TARGETDIR", c.target);
    EXPECT_EQ(d.bindings->StartFolder(), c.start);
    d.bindings->Show();
    EXPECT_EQ(d.env.destination.tail, c.tail);
  }
}

// ---- Information texts

TEST(Bindings, SizeFormatting) {
  // Magnitudes below 1,048,576 show as bytes, those below 1,073,741,824 as truncated KB, and
  // larger ones as truncated MB, with comma grouping. For example, 1,500,000 / 1024 = 1464.8 shows
  // as 1,464 KB, and 5,368,709,120 / 1,048,576 shows as 5,120 MB. Negative values use the same
  // thresholds on their magnitude. INT64_MIN still formats, as -8,796,093,022,208 MB.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {999, "999 bytes"},
      {1048575, "1,048,575 bytes"},
      {1048576, "1,024 KB"},
      {1500000, "1,464 KB"},
      {1073741823, "1,048,575 KB"},
      {1073741824, "1,024 MB"},
      {5368709120, "5,120 MB"},
      {-1, "-1 bytes"},
      {-2048, "-2,048 bytes"},
      {-1048576, "-1,024 KB"},
      {-5368709120, "-5,120 MB"},
      {INT64_MIN, "-8,796,093,022,208 MB"},
  };
  ResetBuiltinTexts();
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSize(bytes), text) << bytes;
}

// Static texts with Tags 2 to 6 show the selected component's description and its size, the
// required size, the free bytes of the target's drive, and free minus required. Here 3 × 1,048,576
// shows as 3,072 KB, and 6 × 1,073,741,824 shows as 6,144 MB. The last text is 1,024 − 6,144,
// giving -5,120 MB.
TEST(Bindings, InformationTexts) {
  std::string body;
  for (int tag = 2; tag <= 6; ++tag)
    body += "  object S" + std::to_string(tag) + ": TStaticText\n    Tag = " + std::to_string(tag) + "\n  end\n";
  Dialog d(body + "  object Tree: TTreeView\n    Tag = 1\n  end\n");
  auto& tree = d.C("Tree");
  // Help is added as a child of Application, so its component path is Application\Help.
  int app = tree.AddNode("Application");
  tree.AddNode("Help", app);
  // $NEWLINE$ in a description becomes a CR LF pair in the caption.
  d.host.descriptions["Application"] = "Main$NEWLINE$program";
  d.host.descriptions["Application\\Help"] = "Manual";
  d.host.sizes["Application"] = 3 * 1048576;
  d.host.sizes["Application\\Help"] = 2048;
  d.host.required = 6LL * 1073741824;
  // Free space is keyed by the upper-case letter while TARGETDIR starts with c:, so the drive
  // lookup must not depend on case.
  d.host.freeBytes["C"] = 1LL * 1073741824;
  d.Set("TARGETDIR", "c:\\App\\");
  d.bindings->Prepare();
  // The first node is selected and its change handler fired after preparation.
  EXPECT_EQ(d.state.componentPath, "Application");
  EXPECT_EQ(d.P("S2", "Caption"), "Main\r\nprogram");
  EXPECT_EQ(d.P("S3", "Caption"), "3,072 KB");
  EXPECT_EQ(d.P("S4", "Caption"), "6,144 MB");
  EXPECT_EQ(d.P("S5", "Caption"), "1,024 MB");
  EXPECT_EQ(d.P("S6", "Caption"), "-5,120 MB");
  TEventArgs a;
  a.node = 1;
  // Selecting node 1 switches componentPath to the child's joined path and refreshes the component
  // texts.
  d.Fire("TreeView1Change", "Tree", a);
  EXPECT_EQ(d.state.componentPath, "Application\\Help");
  EXPECT_EQ(d.P("S2", "Caption"), "Manual");
  EXPECT_EQ(d.P("S3", "Caption"), "2,048 bytes");
  // No target: available -1; an unknown drive: the texts that need it are empty.
  d.Set("TARGETDIR", "");
  d.bindings->RefreshInformationTexts();
  EXPECT_EQ(d.P("S5", "Caption"), "-1 bytes");
  d.Set("TARGETDIR", "Z:\\x");
  d.bindings->RefreshInformationTexts();
  EXPECT_EQ(d.P("S5", "Caption"), "");
  EXPECT_EQ(d.P("S6", "Caption"), "");
  // A component path with no description and no size empties the two component texts.
  d.state.componentPath = "Nothing";
  d.bindings->RefreshInformationTexts();
  EXPECT_EQ(d.P("S2", "Caption"), "");
  EXPECT_EQ(d.P("S3", "Caption"), "");
}

// A Tag 1 tree view is expanded at preparation, and the component check has run once. The tree's
// popup menu opens on one of the two keys and on a mouse-up over the selected icon, giving two
// menus, one of them by key, even with preparing set. Clicking item 1 of the Tag 1 check list box
// selects the component Docs.
TEST(Bindings, FeatureTreeMenuAndComponentList) {
  Dialog d("  object Tree: TTreeView\n    Tag = 1\n  end\n"
           "  object List: TCheckListBox\n    Tag = 1\n    Items.Strings = (\n      'Core'\n      'Docs')\n  end\n");
  d.C("Tree").AddNode("Core");
  d.bindings->Prepare();
  EXPECT_TRUE(d.C("Tree").NodesExpanded());
  EXPECT_EQ(d.host.componentChecks, 1);  // fired after preparation
  TEventArgs a;
  d.state.preparing = true;  // the popup handlers do not look at the flag
  // Of the two keys fired, only one opens the menu, as the count by key shows.
  a.key = 93;
  d.Fire("TreeView1KeyUp", "Tree", a);
  a.key = 13;
  d.Fire("TreeView1KeyUp", "Tree", a);
  a.overSelectedIcon = true;
  d.Fire("TreeView1MouseUp", "Tree", a);
  EXPECT_EQ(d.host.menus, 2);
  EXPECT_EQ(d.host.menusByKey, 1);
  d.state.preparing = false;
  d.C("List").SetProp("ItemIndex", "1");
  d.Fire("CheckListBox1Click", "List");
  EXPECT_EQ(d.state.componentPath, "Docs");
}

// ---- Readme, licence, index page, movie

struct DocumentCase {
  const char* label;
  const char* cls;
  // Tag 1 asks for the readme, index page or movie, Tag 2 asks for the licence, and Tag 0 loads
  // nothing.
  int tag;
  std::vector<const char*> present;  // file names in the data folder
  const char* loaded;                // the file loaded, or "" for none
  const char* shown;                 // the text shown when none was loaded
};

// With the language German, the lookup tries the language's file before the plain one, and a rich
// edit tries .rtf before .txt. When nothing is found, nothing is loaded. A text naming the files
// looked for appears instead: in the memo's first line, in the viewer's HTML, or in the movie
// frame's caption.
TEST(Bindings, ReadmeLicenceIndexAndMoviePerLanguage) {
  const DocumentCase cases[] = {
      {"licence in the language", "TMemo", 2, {"license.German.txt", "license.txt"}, "license.German.txt", ""},
      {"licence without the language's file", "TMemo", 2, {"license.txt", "readme.txt"}, "license.txt", ""},
      {"no licence", "TMemo", 2, {"readme.txt"}, "",
       "Add a license.German.txt or license.txt file to your project as a support file/creative to display it "
       "here."},
      {"readme", "TMemo", 1, {"readme.txt"}, "readme.txt", ""},
      {"no readme", "TMemo", 1, {}, "",
       "Add a readme.German.txt or readme.txt file to your project as a support file/creative to display it here."},
      {"rich edit: rich text first", "TRichEdit", 1, {"readme.txt", "readme.rtf"}, "readme.rtf", ""},
      {"rich edit: the language's text before the plain one", "TRichEdit", 2, {"license.txt", "license.German.txt"},
       "license.German.txt", ""},
      {"rich edit: no readme", "TRichEdit", 1, {}, "",
       "Add a readme.German.rtf or readme.rtf, or readme.German.txt or readme.txt file to your project as a support "
       "file/creative to display it here."},
      {"rich edit: no licence", "TRichEdit", 2, {}, "",
       "Add a license.German.rtf or license.rtf, or license.German.txt or license.txt file to your project as a "
       "support file/creative to display it here."},
      {"memo without a role", "TMemo", 0, {"readme.txt"}, "", ""},
      {"index page", "THTMLViewer", 1, {"index.htm", "index.German.htm"}, "index.German.htm", ""},
      {"movie", "TFlashFrame", 1, {"movie.swf"}, "movie.swf", ""},
      {"no movie", "TFlashFrame", 1, {}, "", "Add a movie.swf file to your project to display it here."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Dialog d(One(c.cls, "Tag = " + std::to_string(c.tag)));
    d.env.language = "German";
    // Files are registered under the environment's data folder, and loads are compared with that
    // folder prepended.
    for (const char* f : c.present) d.host.AddFile(d.env.dataFolder + f);
    d.bindings->Prepare();
    // An empty loaded name means no load at all; otherwise exactly one load of that path is
    // expected.
    if (*c.loaded) {
      ASSERT_EQ(d.host.loaded.size(), 1u);
      EXPECT_EQ(d.host.loaded[0], d.env.dataFolder + c.loaded);
    } else {
      EXPECT_TRUE(d.host.loaded.empty());
    }
    if (*c.shown) {
      std::string shown = std::string(c.cls) == "THTMLViewer" ? d.host.html
                          : std::string(c.cls) == "TFlashFrame"
                              ? d.P("C1", "Caption")
                              : d.C("C1").GetStrings("Lines").value_or(std::vector<std::string>{"<none>"}).at(0);
      EXPECT_EQ(shown, c.shown);
    }
  }
  // With no index file present, the viewer's text also asks for the linked support files.
  Dialog d(One("THTMLViewer", "Tag = 1"));
  d.bindings->Prepare();
  EXPECT_EQ(d.host.html,
            "Add an index.htm file to your project to display it here, along with any other additional "
            "support/linked files.");
}

// ---- Read to end

TEST(Bindings, ReadToEndCondition) {
  // Each tuple holds the scroll bar's max, position and page, and whether the end is shown; every
  // case agrees with position + page ≥ max. For example, 89 + 10 = 99 reaches max 99, while 88 +
  // 10 = 98 falls one short.
  const std::tuple<int, int, int, bool> cases[] = {
      {0, 0, 10, true},     // fits without scrolling
      {9, 0, 10, true},     // ten lines, a page of ten
      {99, 0, 10, false},   // at the top of a long text
      {99, 89, 10, true},   // at the end
      {99, 88, 10, false},  // one line before the end
      {99, 120, 10, true},  // past the end
      {0, 0, 0, true},
  };
  for (const auto& [max, pos, page, end] : cases)
    EXPECT_EQ(ShowsTextEnd({max, pos, page}), end) << max << " " << pos << " " << page;
}

// A Tag 2 read-only memo is watched for being read to the end. Reaching the end sets its MaxLength
// to the value the form's rule tests and evaluates the rules, which enables the radio button. A
// text that fits counts as read as soon as the watched controls are checked after preparation.
TEST(Bindings, ALicenceThatFitsCanBeAccepted) {
  Dialog d(One("TMemo", "Tag = 2\nReadOnly = True") + "  object M2: TMemo\n    ReadOnly = True\n  end\n" +
           "  object RadioButton1: TRzRadioButton\n    Enabled = False\n  end\n");
  d.form->SetRules({"IF (C1.MaxLength = 2147483647)  THEN  RadioButton1.Enabled := True;"});
  d.bindings->Prepare();
  EXPECT_EQ(d.state.watchedMemo, "C1");  // the first read-only memo only
  d.C("C1").SetVerticalScroll(TScrollFacts{99, 0, 10});
  // At the top of a long text the end is not shown, so the rule stays unmet.
  d.bindings->CheckWatchedControls();
  EXPECT_EQ(d.P("RadioButton1", "Enabled"), "False");
  d.C("C1").SetVerticalScroll(TScrollFacts{99, 89, 10});
  EXPECT_TRUE(d.bindings->CheckReadToEnd(d.C("C1")));
  EXPECT_EQ(d.P("C1", "MaxLength"), "2147483647");
  EXPECT_EQ(d.P("RadioButton1", "Enabled"), "True");
  // The marker is already set, so a second check at the end reports nothing new.
  EXPECT_FALSE(d.bindings->CheckReadToEnd(d.C("C1")));  // once only

  Dialog fits(One("TRichEdit", "Tag = 2\nReadOnly = True") +
              "  object RadioButton1: TRzRadioButton\n    Enabled = False\n  end\n");
  fits.form->SetRules({"IF (C1.MaxLength = 2147483647)  THEN  RadioButton1.Enabled := True;"});
  fits.bindings->Prepare();
  // Since 0 + 20 ≥ 3, the rich edit's whole text is shown at once.
  fits.C("C1").SetVerticalScroll(TScrollFacts{3, 0, 20});
  fits.bindings->CheckWatchedControls();  // after preparation, without any scrolling
  EXPECT_EQ(fits.P("RadioButton1", "Enabled"), "True");
}

// ---- Edits: auto-advance, live refresh

TEST(Bindings, AutoAdvanceToTheNextDirectChildInTabOrder) {
  // Panel1 holds Inner at TabOrder 1, but only the form's direct children are candidates, so Key1
  // advances to Key2 rather than into the panel.
  Dialog d("  object Panel1: TPanel\n    TabOrder = 3\n    object Inner: TEdit\n      TabOrder = 1\n    end\n  end\n"
           "  object Key1: TEdit\n    TabOrder = 0\n    MaxLength = 5\n  end\n"
           "  object Key2: TEdit\n    TabOrder = 1\n  end\n");
  d.bindings->Prepare();
  // Four characters stay below MaxLength 5, so focus stays; the fifth fills the edit and moves
  // focus on.
  d.C("Key1").SetProp("Text", "ABCD");
  d.Fire("Edit1Change", "Key1");
  EXPECT_TRUE(d.host.focused.empty());
  d.C("Key1").SetProp("Text", "ABCDE");
  d.Fire("Edit1Change", "Key1");
  EXPECT_EQ(d.host.focused, (std::vector<std::string>{"Key2"}));
  d.Fire("Edit1Change", "Key2");  // MaxLength 0: no advance
  EXPECT_EQ(d.host.focused.size(), 1u);
}

// The mask edit's key-up moves focus to the next control only when no text is selected.
TEST(Bindings, MaskEditMovesOnWithoutSelectedText) {
  Dialog d("  object M: TMaskEdit\n    TabOrder = 0\n  end\n  object N: TEdit\n    TabOrder = 1\n  end\n");
  d.bindings->Prepare();
  d.C("M").SetSelLength(1);
  d.Fire("MaskEdit1KeyUp", "M");
  EXPECT_TRUE(d.host.focused.empty());
  d.C("M").SetSelLength(0);
  d.state.preparing = true;  // not tested by this handler
  d.Fire("MaskEdit1KeyUp", "M");
  EXPECT_EQ(d.host.focused, (std::vector<std::string>{"N"}));
}

// Tag 100 controls follow the variable their Hint names, bare or as $NAME$. Typing D:\\Data into
// the bound edit normalises TARGETDIR to D:\Data. The echo edit shows that value, and the
// directory list takes it because the folder exists. D:\Missing reaches the echo but not the
// folder control.
TEST(Bindings, LiveControlsFollowTheirVariables) {
  Dialog d(kDestination + std::string("  object Echo: TEdit\n    Tag = 100\n    Hint = '$TARGETDIR$'\n  end\n") +
           "  object Dirs: TDirectoryListBox\n    Tag = 100\n    Hint = 'TARGETDIR'\n  end\n");
  d.host.AddFolder("D:\\Data");
  d.bindings->Prepare();
  d.C("Dest").SetProp("Text", "D:\\\\Data");
  d.Fire("Edit1Change", "Dest");
  EXPECT_EQ(d.P("Echo", "Text"), "D:\\Data");
  EXPECT_EQ(d.P("Dirs", "Directory"), "D:\\Data");
  EXPECT_FALSE(d.state.preparing);
  d.C("Dest").SetProp("Text", "D:\\Missing");
  d.Fire("Edit1Change", "Dest");
  EXPECT_EQ(d.P("Echo", "Text"), "D:\\Missing");
  EXPECT_EQ(d.P("Dirs", "Directory"), "D:\\Data");  // folder controls take existing folders only
}

// ---- Rules re-entry

// A live-like form: setting Caption of its one component fires a change
// handler that evaluates the form's rules again.
class FiringComponent : public TComponent {
 public:
  // owner_ is the form whose rules every caption assignment evaluates.
  explicit FiringComponent(TForm& owner) : owner_(owner) {}
  std::string ClassName() const override { return "TLabel"; }
  bool InheritsFrom(std::string_view c) const override { return SameText(c, "TLabel"); }
  std::string Name() const override { return "Label1"; }
  bool HasProperty(std::string_view n) const override { return SameText(n, "Caption"); }
  std::optional<std::string> GetProp(std::string_view n) const override {
    if (!HasProperty(n)) return std::nullopt;
    return caption;
  }
  bool SetProp(std::string_view n, std::string_view t) override {
    if (!HasProperty(n)) return false;
    // sets counts assignments; past 1000 it throws, so a recursing evaluation fails the test
    // instead of exhausting the stack.
    ++sets;
    if (sets > 1000) throw std::runtime_error("runaway assignments");
    caption = std::string(t);
    // Evaluating here, inside the assignment, is what re-enters the rule evaluation.
    EvaluateRules(owner_);  // the change handler
    return true;
  }
  std::optional<std::vector<std::string>> GetStrings(std::string_view) const override { return std::nullopt; }
  bool SetStrings(std::string_view, const std::vector<std::string>&) override { return false; }
  std::string caption = "a";
  int sets = 0;

 private:
  TForm& owner_;
};

// This form has no properties of its own, and the label is its only component, so rules can refer
// only to Label1.
class FiringForm : public TForm {
 public:
  FiringForm() : label(*this) {}
  std::string ClassName() const override { return "TPoolTemplate"; }
  bool InheritsFrom(std::string_view) const override { return false; }
  std::string Name() const override { return ""; }
  bool HasProperty(std::string_view) const override { return false; }
  std::optional<std::string> GetProp(std::string_view) const override { return std::nullopt; }
  bool SetProp(std::string_view, std::string_view) override { return false; }
  std::optional<std::vector<std::string>> GetStrings(std::string_view) const override { return std::nullopt; }
  bool SetStrings(std::string_view, const std::vector<std::string>&) override { return false; }
  size_t ComponentCount() const override { return 1; }
  // const_cast is needed because ComponentAt is const but returns a mutable pointer; any index but
  // 0 gives nullptr.
  TComponent* ComponentAt(size_t i) const override { return i == 0 ? const_cast<FiringComponent*>(&label) : nullptr; }
  const std::vector<std::string>& Rules() const override { return rules; }
  void SetRules(std::vector<std::string> r) override { rules = std::move(r); }
  FiringComponent label;
  std::vector<std::string> rules;
};

// The two rules undo each other, so the nested evaluations started by each assignment must do
// nothing. Rule 1 sets b, then rule 2 sees b and sets a. That makes exactly two assignments and
// leaves the caption as a.
TEST(Bindings, RulesThatFireHandlersDoNotRecurse) {
  FiringForm form;
  // Each rule's assignment fires the handler, which evaluates the rules again.
  form.SetRules({"IF (Label1.Caption = a)  THEN  Label1.Caption := b;",
                 "IF (Label1.Caption = b)  THEN  Label1.Caption := a;"});
  EvaluateRules(form);
  EXPECT_EQ(form.label.sets, 2);
  EXPECT_EQ(form.label.caption, "a");
  // A target that already holds the value is not assigned again.
  form.label.sets = 0;
  form.SetRules({"IF (Label1.Caption = a)  THEN  Label1.Caption := a;"});
  EvaluateRules(form);
  EXPECT_EQ(form.label.sets, 0);
  // The guard is per evaluation: a later evaluation runs again.
  form.SetRules({"IF (Label1.Caption = a)  THEN  Label1.Caption := c;"});
  EvaluateRules(form);
  EXPECT_EQ(form.label.caption, "c");
}

}  // namespace
}  // namespace tarn
