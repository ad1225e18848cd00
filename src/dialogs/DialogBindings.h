// Control bindings of a wizard dialog: what preparation does to each kind of
// control, the generic event handlers the designs name (Edit1Change ...
// RzBmpButton1Click) and what they write back into variables, the button roles
// that end a dialog, and the texts derived from variables and the component
// table.
//
// Conventions the designs rely on:
//  - Hint names the variable a control is bound to, bare (TARGETDIR) or as a
//    reference ($TARGETDIR$); both read and write that variable. Preparation
//    reads it with ReadReference: a missing variable leaves the control as
//    designed. Handlers write it with DefineVariable under the upper-cased name,
//    the handler's name being the origin.
//  - Tag gives a role: 1 next, 2 back, 3 cancel, 4 browse, 5 custom, 6 browse
//    into the variable named by the control's Name (button-like controls);
//    readme/licence, progress, feature tree, information texts ... per kind;
//    100 marks a live control that follows its variable after every change.
//  - Designed texts go through the designed-text store, so every preparation
//    expands them afresh.
//
// Everything runs on the component interface (Components.h, ControlState.h)
// and on IDialogHost (DialogHost.h), so the model forms of the tests and the
// live Win32 dialogs share it. The live layer attaches the handler names it
// finds with TControlState::AttachedHandler to the controls' events and
// forwards each event to TDialogBindings::Fire. Setting a property of a live
// control may fire its change handler as well; handlers that set controls
// (browsed folders) run the dependent handler themselves, and a second run
// writes the same values again.
//
// Read-to-end: the first read-only memo and the first read-only rich edit of a
// form are watched. The live layer calls CheckWatchedControls once the dialog
// is prepared and shown, and CheckReadToEnd for a watched control after every
// vertical scroll, mouse wheel and scrolling key it receives, so a licence that
// fits without scrolling counts as read at once.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/Components.h"
#include "dialogs/DesignedTexts.h"
#include "dialogs/DialogHost.h"
#include "dialogs/DialogManager.h"  // the result codes
#include "variables/VariableManager.h"

namespace tarn {


// The state a dialog form holds besides its controls.
struct TDialogState {
  int resultCode = kDialogWaiting;
  std::string customResult;      // Name of the control that ended the dialog with kDialogCustom
  bool mayClose = false;         // set only while the engine itself hides the form
  bool cancelRequested = false;  // the user confirmed a cancel
  bool preparing = false;        // while set, the handlers return at once (see Fire)
  std::string componentPath;     // the feature-tree entry the user points at
  std::string watchedMemo, watchedRichEdit;  // names of the controls watched for read-to-end
};

// Destination base and tail (computed at every display): the target folder and
// the part of it that does not exist yet.
struct TDestination {
  std::string base;
  std::string tail;
};

// What the bindings of every dialog share.
struct TDialogEnv {
  TVariableManager& vars;
  TDesignedTexts& texts;
  IDialogHost& host;
  std::string dataFolder;     // the support folder with a trailing backslash
  std::string language;       // the active language's name, empty without one
  std::string wizardCaption;  // title of the engine's message boxes
  TDestination destination;   // process-wide, updated by TDialogBindings::Show
};

// Details the live layer passes with an event.
struct TEventArgs {
  int node = -1;                 // TreeView1Change: the node (-1: none)
  bool overSelectedIcon = false;  // TreeView1MouseUp: released over the selected node's icon
  int key = 0;                   // TreeView1KeyUp: virtual key
  bool selectionChange = true;   // PTShellList1Change: an item's selection state changed
  std::string itemPath;          // PTShellList1Change: the selected item's path
};

// The kinds of control the bindings tell apart. A control of a class derived
// from a design class is of that class's kind; where design classes derive
// from one another the most derived one decides (a TBitBtn is a BitBtn).
enum class TControlKind {
  Other, Label, Captioned /* panel, group box, tab sheet */, StaticText, Button, BmpButton, SpeedButton, BitBtn,
  Image, Shape, CheckBox, RadioButton, Edit, MaskEdit, Memo, RichEdit, ListBox, ComboBox, CheckListBox, TreeView,
  TrackBar, ProgressBar, Gauge, FileListBox, DirectoryListBox, DriveComboBox, ShellTree, ShellList, ShellCombo,
  HtmlViewer, FlashFrame, Animate
};
TControlKind KindOf(const TComponent& c);

// A property's text, "" when the component has no such property.
std::string PropText(const TComponent& c, std::string_view name);
// An integer property; `fallback` when it is missing or not a number.
int PropInt(const TComponent& c, std::string_view name, int fallback = 0);
// The Lines of a memo or rich edit as one text (CR LF between lines).
std::string LinesText(const TComponent& c);

// ---- Pure rules (exposed for the live layer and the tests)

// A size in bytes for the information texts: below 1,048,576 in bytes, below
// 1,073,741,824 in KB (/1024), otherwise in MB (/1,048,576), judged by the
// absolute value; digits grouped by three with ",", a negative value with a
// leading "-", the unit (built-in texts 6 to 8) after a blank.
std::string FormatSize(int64_t bytes);
// Position of a progress control for a non-empty value: clamped to 0..100; a
// value that is not a number gives 100. nullopt for the empty value.
std::optional<int> ProgressPosition(std::string_view value);
// The parent folder of `path` with a trailing backslash, or `path` itself when
// it has none ("C:\", "", a bare name).
std::string ParentFolder(std::string_view path);
// `path`, or its nearest existing ancestor; stops at the top when nothing exists.
std::string DeepestExistingFolder(std::string path, const IDialogHost& host);
// Destination from a target folder (already expanded): the tail is the part of
// the target below its deepest existing folder.
TDestination ComputeDestination(std::string base, const IDialogHost& host);
// The target after the user chose `folder`: the current target when it lies
// inside that folder (compared on a folder boundary, ignoring case), else the
// folder with the destination tail below it. Empty for an empty choice.
std::string BrowsedTarget(const TDestination& destination, std::string_view folder);

// Readme, licence, index page and movie files per language.
enum class TDocumentKind { MemoReadme, MemoLicence, RichReadme, RichLicence, IndexPage, Movie };
// The files tried in order (data folder + name).
std::vector<std::string> DocumentCandidates(TDocumentKind kind, const std::string& dataFolder,
                                            const std::string& language);
// What the control shows when none of them exists.
std::string MissingDocumentText(TDocumentKind kind, const std::string& language);

// ---- The bindings of one form

class TDialogBindings {
 public:
  TDialogBindings(TForm& form, TDialogState& state, TDialogEnv& env) : form_(form), state_(state), env_(env) {}

  // Preparation: caption, every component by its kind, information texts,
  // rules; then (preparing flag cleared) the change handlers of the tree views
  // and check list boxes met, so their initial selection is written back.
  void Prepare();
  // Undoes the handler attachments, forgets the watched controls, makes tree
  // views read-only, unloads Flash movies; information texts and rules.
  void Release();
  // At every display: the destination base and tail from TARGETDIR.
  void Show();

  // Runs the handler named `handler` for `control`; false for an unknown name.
  // Every handler returns at once while the preparing flag is set, except
  // CheckListBox1ClickCheck, TreeView1MouseUp, TreeView1KeyUp, MaskEdit1KeyUp
  // and the HTML viewer's handlers; the button-like handlers set the result
  // code to -1 before they look at the flag.
  bool Fire(std::string_view handler, TComponent& control, const TEventArgs& args = {});

  // A folder the user chose: every TEdit with Tag 2 gets the new target and its
  // Edit1Change runs; an empty choice changes nothing.
  void ApplyBrowsedFolder(std::string_view folder);
  // Static texts with Tag 2 to 6.
  void RefreshInformationTexts();
  std::string InformationText(int tag) const;
  // Controls with Tag 100 follow their variables (preparing flag set meanwhile).
  void LiveRefresh();
  // The deepest existing folder on the way to TARGETDIR (normalised backslashes).
  std::string StartFolder() const;
  // Read-to-end: when the control's MaxLength is not 2147483647 and its scroll
  // bar shows the end of the text, MaxLength becomes 2147483647 and the rules
  // run. True when it changed.
  bool CheckReadToEnd(TComponent& control);
  void CheckWatchedControls();
  void EvaluateRules();

 private:
  struct Handler;
  static const Handler* FindHandler(std::string_view name);

  std::string DialogName() const;
  std::string DesignedText(TComponent& c, const std::string& designed) const;
  std::string CaptionText(TComponent& c);
  std::vector<std::string> ListItems(TComponent& c);
  std::optional<std::string> BoundValue(TComponent& c) const;
  void Write(TComponent& c, std::string value, std::string_view origin);
  void PrepareControl(TComponent& c, const std::string& startFolder, std::vector<TComponent*>& fireAfter);
  void PrepareText(TComponent& c, TControlKind kind);
  void PrepareFolderControl(TComponent& c, TControlKind kind, const std::string& startFolder);
  void LoadDocument(TComponent& c, TDocumentKind kind);
  void MoveFocusOn(TComponent& c);
  std::string SelectedItems(TComponent& c, bool checks);

  // Handlers
  void ButtonClick(TComponent& c, const TEventArgs& a, std::string_view name);
  void EditChange(TComponent& c, const TEventArgs& a, std::string_view name);
  void MaskEditChange(TComponent& c, const TEventArgs& a, std::string_view name);
  void MaskEditKeyUp(TComponent& c, const TEventArgs& a, std::string_view name);
  void CheckBoxClick(TComponent& c, const TEventArgs& a, std::string_view name);
  void RadioButtonClick(TComponent& c, const TEventArgs& a, std::string_view name);
  void ListBoxClick(TComponent& c, const TEventArgs& a, std::string_view name);
  void ComboBoxClick(TComponent& c, const TEventArgs& a, std::string_view name);
  void TrackBarChange(TComponent& c, const TEventArgs& a, std::string_view name);
  void CheckListBoxClick(TComponent& c, const TEventArgs& a, std::string_view name);
  void CheckListBoxClickCheck(TComponent& c, const TEventArgs& a, std::string_view name);
  void TreeViewChange(TComponent& c, const TEventArgs& a, std::string_view name);
  void TreeViewPopup(TComponent& c, const TEventArgs& a, std::string_view name);
  void FolderChange(TComponent& c, const TEventArgs& a, std::string_view name);
  void MemoChange(TComponent& c, const TEventArgs& a, std::string_view name);

  TForm& form_;
  TDialogState& state_;
  TDialogEnv& env_;
};

}  // namespace tarn
