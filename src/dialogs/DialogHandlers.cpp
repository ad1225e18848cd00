// Control bindings: the generic event handlers, button roles, browsed folders,
// information texts, live refresh and read-to-end tracking.
#include "common/Strings.h"
#include "dialogs/DialogBindings.h"
#include "script/BuiltinTexts.h"
#include "variables/ThreadProgress.h"

namespace tarn {

namespace {

// MaxLength value that marks a memo or rich edit as read to end. CheckReadToEnd writes it once the
// text end is visible and returns false for it afterwards, so rules are re-evaluated only the
// first time.
constexpr const char* kNoLimit = "2147483647";
// Key code that TreeViewPopup compares with `a.key` when the popup is asked for from the keyboard.
constexpr int kContextMenuKey = 93;
// Tag of the controls that LiveRefresh refills from the variable named in their Hint.
constexpr int kLiveTag = 100;

}  // namespace

// ---- Dispatch

struct TDialogBindings::Handler {
  // Event handler name as it appears in the design; it is also passed on to the handler and from
  // there to Write.
  const char* name;
  void (TDialogBindings::*run)(TComponent&, const TEventArgs&, std::string_view);
};

// Looks up the handler by exact, case-sensitive name in a static table. Several names share one
// handler: every button-like click goes to ButtonClick, and ComboBox1Change reuses ComboBoxClick.
// The returned pointer points into the static table and stays valid for the program's life.
const TDialogBindings::Handler* TDialogBindings::FindHandler(std::string_view name) {
  static const Handler kHandlers[] = {
      {"Label1Click", &TDialogBindings::ButtonClick},
      {"Button1Click", &TDialogBindings::ButtonClick},
      {"BitBtn1Click", &TDialogBindings::ButtonClick},
      {"SpeedButton1Click", &TDialogBindings::ButtonClick},
      {"Image1Click", &TDialogBindings::ButtonClick},
      {"Shape1MouseUp", &TDialogBindings::ButtonClick},
      {"RzBmpButton1Click", &TDialogBindings::ButtonClick},
      {"Edit1Change", &TDialogBindings::EditChange},
      {"MaskEdit1Change", &TDialogBindings::MaskEditChange},
      {"MaskEdit1KeyUp", &TDialogBindings::MaskEditKeyUp},
      {"CheckBox1Click", &TDialogBindings::CheckBoxClick},
      {"RadioButton1Click", &TDialogBindings::RadioButtonClick},
      {"ListBox1Click", &TDialogBindings::ListBoxClick},
      {"ComboBox1Click", &TDialogBindings::ComboBoxClick},
      {"ComboBox1Change", &TDialogBindings::ComboBoxClick},
      {"TrackBar1Change", &TDialogBindings::TrackBarChange},
      {"CheckListBox1Click", &TDialogBindings::CheckListBoxClick},
      {"CheckListBox1ClickCheck", &TDialogBindings::CheckListBoxClickCheck},
      {"TreeView1Change", &TDialogBindings::TreeViewChange},
      {"TreeView1MouseUp", &TDialogBindings::TreeViewPopup},
      {"TreeView1KeyUp", &TDialogBindings::TreeViewPopup},
      {"FileListBox1Change", &TDialogBindings::FolderChange},
      {"DirectoryListBox1Change", &TDialogBindings::FolderChange},
      {"DriveComboBox1Change", &TDialogBindings::FolderChange},
      {"PTShellTree1Change", &TDialogBindings::FolderChange},
      {"PTShellList1Change", &TDialogBindings::FolderChange},
      {"PTShellCombo1Change", &TDialogBindings::FolderChange},
      {"Memo1Change", &TDialogBindings::MemoChange},
      {"RichEdit1Change", &TDialogBindings::MemoChange},
  };
  // Linear search; the first match wins.
  for (const Handler& h : kHandlers)
    if (name == h.name) return &h;
  return nullptr;
}

// False when the name is not in the table, and nothing runs then. The name passed on is the
// table's string, not the caller's view.
bool TDialogBindings::Fire(std::string_view handler, TComponent& control, const TEventArgs& args) {
  const Handler* h = FindHandler(handler);
  if (!h) return false;
  (this->*h->run)(control, args, h->name);
  return true;
}

// ---- Buttons

void TDialogBindings::ButtonClick(TComponent& c, const TEventArgs&, std::string_view) {
  // Every click first resets the result to waiting. A click with no ending role, such as a browse,
  // Tag 6 or a declined cancel, therefore leaves a modal display running.
  state_.resultCode = kDialogWaiting;
  // During preparation a click only resets the result: no role runs and rules are not evaluated.
  if (state_.preparing) return;
  // The control's Tag picks the role: 1 next, 2 back, 3 cancel after confirmation, 4 browse for
  // the destination, 5 custom end with the control's Name, 6 browse into a variable named after
  // the control.
  switch (PropInt(c, "Tag")) {
    case 1: state_.resultCode = kDialogNext; break;
    case 2: state_.resultCode = kDialogBack; break;
    case 3:
      if (env_.host.ConfirmCancel(form_, BuiltinText(40), env_.wizardCaption)) {
        state_.cancelRequested = true;
        SetCancelRequested(true);  // the execution loop (ABORT) and the waiting loops see it
        c.SetProp("Enabled", "False");
        state_.resultCode = kDialogCancel;
      }
      break;
    case 4:
      if (auto folder = env_.host.BrowseForFolder(form_)) ApplyBrowsedFolder(*folder);
      break;
    case 5:
      state_.resultCode = kDialogCustom;
      state_.customResult = c.Name();
      break;
    case 6:
      // Tag 6 stores a non-empty chosen folder with a trailing backslash. For example, control
      // BrowseData choosing C:\Data gives BROWSEDATA = "C:\Data\". A cancelled or empty choice
      // changes nothing.
      if (auto folder = env_.host.BrowseForFolder(form_); folder && !folder->empty()) {
        env_.vars.DefineVariable(UpperCase(c.Name()), IncludeTrailingBackslash(*folder), "SetCustomDirectoryEditText");
        RefreshInformationTexts();
        LiveRefresh();
      }
      break;
    default: break;
  }
  // Rules are evaluated after every role, also when the user declines the cancel.
  EvaluateRules();
}

void TDialogBindings::ApplyBrowsedFolder(std::string_view folder) {
  // An empty choice would empty the destination edits and TARGETDIR with them.
  if (folder.empty()) return;
  // BrowsedTarget combines the current destination with the chosen folder, and the result goes
  // into every Edit tagged 2.
  std::string target = BrowsedTarget(env_.destination, folder);
  for (size_t i = 0, n = form_.ComponentCount(); i < n; ++i) {
    TComponent* c = form_.ComponentAt(i);
    if (!c || KindOf(*c) != TControlKind::Edit || PropInt(*c, "Tag") != 2) continue;
    c->SetProp("Text", target);
    // Runs the edit's change handling so that its variable, the information texts and the live
    // controls follow the new text.
    EditChange(*c, {}, "Edit1Change");
  }
  RefreshInformationTexts();
  EvaluateRules();
}

// ---- Edits

void TDialogBindings::MoveFocusOn(TComponent& c) {
  // The target tab order is one past this control's. A control without TabOrder reads -2, giving
  // -1, so it matches only a control whose TabOrder reads -1.
  int next = PropInt(c, "TabOrder", -2) + 1;
  for (size_t i = 0, n = form_.ComponentCount(); i < n; ++i) {
    TComponent* other = form_.ComponentAt(i);
    // Candidates are the controls placed directly on the form that have state, other than this
    // one. The first with the next tab order gets the focus; when none matches, the focus stays.
    if (!other || other == &c || !other->State() || !other->State()->ParentIsForm()) continue;
    if (PropInt(*other, "TabOrder", -2) == next) {
      env_.host.FocusControl(*other);
      return;
    }
  }
}

void TDialogBindings::EditChange(TComponent& c, const TEventArgs& a, std::string_view name) {
  // MaskEditChange writes the value and refreshes; only the auto-advance is added here. With
  // MaxLength 5, the fifth typed character moves the focus on; MaxLength 0 never advances.
  MaskEditChange(c, a, name);
  if (state_.preparing) return;
  int max = PropInt(c, "MaxLength");
  if (max != 0 && PropText(c, "Text").size() == static_cast<size_t>(max)) MoveFocusOn(c);
}

void TDialogBindings::MaskEditChange(TComponent& c, const TEventArgs&, std::string_view name) {
  if (state_.preparing) return;
  Write(c, PropText(c, "Text"), name);
  RefreshInformationTexts();
  LiveRefresh();
  EvaluateRules();
}

void TDialogBindings::MaskEditKeyUp(TComponent& c, const TEventArgs&, std::string_view) {
  // On key release with no text selected, the focus moves on whatever the text length.
  if (c.State() && c.State()->SelLength() == 0) MoveFocusOn(c);
}

void TDialogBindings::MemoChange(TComponent& c, const TEventArgs&, std::string_view name) {
  if (state_.preparing) return;
  // Memo lines are joined with the newline marker before they are stored.
  Write(c, TextToNewlineMarker(LinesText(c)), name);
  RefreshInformationTexts();
  EvaluateRules();
}

// ---- Choices

void TDialogBindings::CheckBoxClick(TComponent& c, const TEventArgs&, std::string_view name) {
  if (state_.preparing) return;
  // Stores the BoolText of Checked being exactly "True".
  Write(c, BoolText(PropText(c, "Checked") == "True"), name);
  EvaluateRules();
}

void TDialogBindings::RadioButtonClick(TComponent&, const TEventArgs&, std::string_view name) {
  if (state_.preparing) return;
  // A click on one radio button rewrites the variable of every radio button on the form, so the
  // button cleared by the click is written too. All are written under the clicked handler's name.
  for (size_t i = 0, n = form_.ComponentCount(); i < n; ++i) {
    TComponent* r = form_.ComponentAt(i);
    if (r && KindOf(*r) == TControlKind::RadioButton) Write(*r, BoolText(PropText(*r, "Checked") == "True"), name);
  }
  EvaluateRules();
}

// Joins the chosen item texts with the newline marker. With `checks` it takes the checked items,
// else the selected ones for a multi-select list, else the single ItemIndex item. Items A, B, C
// with B and C checked give B, marker, C; nothing chosen gives an empty string. Without control
// state, checks and multi-selections yield nothing.
std::string TDialogBindings::SelectedItems(TComponent& c, bool checks) {
  auto items = c.GetStrings("Items").value_or(std::vector<std::string>{});
  TControlState* st = c.State();
  const bool multi = !checks && PropText(c, "MultiSelect") == "True";
  const int index = PropInt(c, "ItemIndex", -1);
  std::string joined;
  bool first = true;
  for (size_t i = 0; i < items.size(); ++i) {
    bool on = checks ? st && st->ItemChecked(i) : multi ? st && st->ItemSelected(i) : static_cast<int>(i) == index;
    if (!on) continue;
    if (!first) joined += kNewlineMarker;
    joined += items[i];
    first = false;
  }
  return joined;
}

void TDialogBindings::ListBoxClick(TComponent& c, const TEventArgs&, std::string_view name) {
  if (state_.preparing) return;
  Write(c, SelectedItems(c, false), name);
  EvaluateRules();
}

void TDialogBindings::ComboBoxClick(TComponent& c, const TEventArgs&, std::string_view name) {
  if (state_.preparing) return;
  Write(c, PropText(c, "Text"), name);
  EvaluateRules();
}

void TDialogBindings::TrackBarChange(TComponent& c, const TEventArgs&, std::string_view name) {
  if (state_.preparing) return;
  Write(c, std::to_string(PropInt(c, "Position")), name);
  EvaluateRules();
}

void TDialogBindings::CheckListBoxClick(TComponent& c, const TEventArgs&, std::string_view) {
  if (state_.preparing) return;
  // A list tagged 1 is a component list. Its current item becomes the component path for the
  // information texts, and an out-of-range ItemIndex keeps the old path. No variable is written
  // here.
  if (PropInt(c, "Tag") == 1) {
    auto items = c.GetStrings("Items").value_or(std::vector<std::string>{});
    int index = PropInt(c, "ItemIndex", -1);
    if (index >= 0 && static_cast<size_t>(index) < items.size()) state_.componentPath = items[index];
    RefreshInformationTexts();
  }
  EvaluateRules();
}

void TDialogBindings::CheckListBoxClickCheck(TComponent& c, const TEventArgs&, std::string_view name) {
  // There is no preparing check here. A component list (Tag 1) hands its check marks to the host
  // instead of storing them; other lists store their checked items.
  if (PropInt(c, "Tag") == 1) {
    env_.host.TakeComponentChecks(c);
    RefreshInformationTexts();
  } else {
    Write(c, SelectedItems(c, true), name);
  }
  EvaluateRules();
}

// ---- Tree views

void TDialogBindings::TreeViewChange(TComponent& c, const TEventArgs& a, std::string_view name) {
  if (state_.preparing) return;
  TControlState* st = c.State();
  // Events without a valid node index do nothing.
  if (!st || a.node < 0 || static_cast<size_t>(a.node) >= st->NodeCount()) return;
  Write(c, st->NodeText(a.node), name);
  if (PropInt(c, "Tag") == 1) {
    std::string path;
    // Builds the component path by walking the parents up to the root and joining the texts with
    // "\": node Tools under Program gives "Program\Tools". The guard stops after NodeCount + 1
    // steps, so a parent cycle cannot loop forever.
    for (int n = a.node, guard = 0; n >= 0 && guard <= static_cast<int>(st->NodeCount()); n = st->NodeParent(n), ++guard)
      path = path.empty() ? st->NodeText(n) : st->NodeText(n) + "\\" + path;
    state_.componentPath = path;
    RefreshInformationTexts();
  }
  EvaluateRules();
}

void TDialogBindings::TreeViewPopup(TComponent& c, const TEventArgs& a, std::string_view name) {
  // Any handler name other than TreeView1MouseUp counts as keyboard. By key the popup needs the
  // context-menu key; by mouse the release must be over the selected node's icon.
  const bool byKey = name != "TreeView1MouseUp";
  bool wanted = byKey ? a.key == kContextMenuKey : a.overSelectedIcon;
  // Information texts and rules are refreshed even when no menu was shown.
  if (wanted && c.State() && c.State()->SelectedNode() >= 0) env_.host.FeatureMenu(c, byKey);
  RefreshInformationTexts();
  EvaluateRules();
}

// ---- Folder controls

void TDialogBindings::FolderChange(TComponent& c, const TEventArgs& a, std::string_view name) {
  if (state_.preparing) return;
  std::string value, folder;
  // Each kind gives the value to store and the folder to apply. A file list gives its file name
  // and that file's path. A drive box gives its root, so Drive "C:" yields "C:\" for both.
  switch (KindOf(c)) {
    case TControlKind::FileListBox:
      value = PropText(c, "FileName");
      folder = ExtractFilePath(value);
      break;
    case TControlKind::DirectoryListBox: value = folder = PropText(c, "Directory"); break;
    case TControlKind::DriveComboBox: value = folder = PropText(c, "Drive").substr(0, 1) + ":\\"; break;
    case TControlKind::ShellList:
      // For a shell list, only a selection change that carries a path counts; otherwise rules are
      // evaluated and nothing is written.
      if (!a.selectionChange || a.itemPath.empty()) {
        EvaluateRules();
        return;
      }
      value = folder = a.itemPath;
      break;
    // Shell trees, shell combos and any other kind read Path.
    default: value = folder = PropText(c, "Path"); break;
  }
  Write(c, value, name);
  LiveRefresh();
  // A control tagged 1 also pushes its folder into the destination edits.
  if (PropInt(c, "Tag") == 1) ApplyBrowsedFolder(folder);
  EvaluateRules();
}

// ---- Derived texts

std::string TDialogBindings::InformationText(int tag) const {
  const IDialogHost& host = env_.host;
  // Free space on the drive of TARGETDIR. With no TARGETDIR the lambda yields -1, not nullopt, and
  // that -1 is formatted like a size.
  auto available = [&]() -> std::optional<int64_t> {
    std::string target = env_.vars.ReadReferenceOrEmpty("TARGETDIR");
    if (target.empty()) return -1;
    return host.FreeBytes(target);
  };
  // Tags: 2 component description, 3 component size, 4 space required, 5 free space, 6 free minus
  // required; any missing fact gives an empty text. With 500 MB free and 120 MB required, tag 6
  // shows 380 MB.
  switch (tag) {
    case 2: return NewlineMarkerToText(host.ComponentDescription(state_.componentPath).value_or(""));
    case 3:
      if (auto size = host.ComponentSize(state_.componentPath)) return FormatSize(*size);
      return std::string();
    case 4:
      if (auto required = host.SpaceRequired()) return FormatSize(*required);
      return std::string();
    case 5:
      if (auto free = available()) return FormatSize(*free);
      return std::string();
    case 6: {
      auto free = available();
      auto required = host.SpaceRequired();
      if (free && required) return FormatSize(*free - *required);
      return std::string();
    }
    default: return std::string();
  }
}

void TDialogBindings::RefreshInformationTexts() {
  for (size_t i = 0, n = form_.ComponentCount(); i < n; ++i) {
    TComponent* c = form_.ComponentAt(i);
    // Only static texts tagged 2 to 6 are refreshed; other tags keep their caption.
    if (!c || KindOf(*c) != TControlKind::StaticText) continue;
    int tag = PropInt(*c, "Tag");
    if (tag >= 2 && tag <= 6) c->SetProp("Caption", InformationText(tag));
  }
}

void TDialogBindings::LiveRefresh() {
  // Sets preparing while filling the controls, so change handlers fired by the new values return
  // at once instead of writing them back. The previous flag is restored, so a call nested in an
  // outer preparation keeps it.
  const bool was = state_.preparing;
  state_.preparing = true;
  const IDialogHost& host = env_.host;
  for (size_t i = 0, n = form_.ComponentCount(); i < n; ++i) {
    TComponent* c = form_.ComponentAt(i);
    if (!c || PropInt(*c, "Tag") != kLiveTag) continue;
    // The variable the Hint names, bare or as a reference, as the handlers write it.
    std::string name = TVariableManager::NameIn(PropText(*c, "Hint"));
    if (name.empty()) continue;
    std::string value = env_.vars.ExpandPath(env_.vars.GetVariable(name));
    // Folder controls are set only when the expanded value is an existing directory. Edits take
    // the value as it is, even when empty.
    const bool folder = !value.empty() && host.DirectoryExists(value);
    switch (KindOf(*c)) {
      case TControlKind::Edit:
      case TControlKind::MaskEdit: c->SetProp("Text", value); break;
      case TControlKind::FileListBox:
        if (!value.empty() && host.FileExists(value)) {
          c->SetProp("Directory", ExtractFilePath(value));
          c->SetProp("FileName", value);
        } else if (folder) {
          c->SetProp("Directory", value);
        }
        break;
      case TControlKind::DirectoryListBox:
        if (folder) c->SetProp("Directory", value);
        break;
      case TControlKind::ShellTree:
      case TControlKind::ShellList:
      case TControlKind::ShellCombo:
        if (folder) c->SetProp("Path", value);
        break;
      case TControlKind::DriveComboBox:
        // A drive box takes the value's first character when that drive's root exists: "E:\Setup"
        // selects "E".
        if (!value.empty() && host.DirectoryExists(value.substr(0, 1) + ":\\")) c->SetProp("Drive", value.substr(0, 1));
        break;
      default: break;
    }
  }
  state_.preparing = was;
}

// ---- Read to end

bool TDialogBindings::CheckReadToEnd(TComponent& c) {
  auto max = c.GetProp("MaxLength");
  // False when the control has no MaxLength, is already marked, or has no state.
  if (!max || *max == kNoLimit || !c.State()) return false;
  auto scroll = c.State()->VerticalScroll();
  // The control is marked and rules are evaluated only when the scroll position shows the end of
  // the text. The result is true only on that first time.
  if (!scroll || !ShowsTextEnd(*scroll)) return false;
  c.SetProp("MaxLength", kNoLimit);
  EvaluateRules();
  return true;
}

void TDialogBindings::CheckWatchedControls() {
  // Checks the memo and the rich edit named in the state; a name not found on the form is skipped.
  for (const std::string* name : {&state_.watchedMemo, &state_.watchedRichEdit})
    if (TComponent* c = form_.FindComponent(*name)) CheckReadToEnd(*c);
}

}  // namespace tarn
