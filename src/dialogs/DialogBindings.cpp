// Control bindings: the pure rules and the preparation of a dialog.
#include "dialogs/DialogBindings.h"

#include "common/Strings.h"
#include "dialogs/DialogRules.h"
#include "script/BuiltinTexts.h"

namespace tarn {

namespace {

// This component is skipped by name, ignoring case, in both Prepare and Release.
constexpr const char* kDesignerComponent = "cmpFormDesigner";
constexpr const char* kCrLf = "\r\n";

// An empty list gives "", and no separator is added after the last item.
std::string Join(const std::vector<std::string>& items, std::string_view separator) {
  std::string r;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) r += separator;
    r += items[i];
  }
  return r;
}

// A component without control state gets no handler, and no error is raised.
void Attach(TComponent& c, const char* event, const char* handler) {
  if (TControlState* s = c.State()) s->AttachHandler(event, handler);
}

// For example, 1234567 has 7 digits. A comma goes before index 1 (6 % 3 == 0) and before index 4,
// giving "1,234,567". Index 0 is excluded, so 999 stays "999".
std::string GroupDigits(uint64_t v) {
  std::string digits = std::to_string(v);
  std::string r;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) r += ',';
    r += digits[i];
  }
  return r;
}

}  // namespace

std::string PropText(const TComponent& c, std::string_view name) { return c.GetProp(name).value_or(""); }

// A property that is present but does not parse also gives `fallback`.
int PropInt(const TComponent& c, std::string_view name, int fallback) {
  auto text = c.GetProp(name);
  return text ? ParseInt32(*text).value_or(fallback) : fallback;
}

std::string LinesText(const TComponent& c) {
  return Join(c.GetStrings("Lines").value_or(std::vector<std::string>{}), kCrLf);
}

// ---- Kinds

TControlKind KindOf(const TComponent& c) {
  // Most derived design classes first.
  static const std::pair<const char*, TControlKind> kKinds[] = {
      {"TRzBmpButton", TControlKind::BmpButton},
      {"TBitBtn", TControlKind::BitBtn},
      {"TButton", TControlKind::Button},
      {"TSpeedButton", TControlKind::SpeedButton},
      {"TLabel", TControlKind::Label},
      {"TStaticText", TControlKind::StaticText},
      {"TPanel", TControlKind::Captioned},
      {"TGroupBox", TControlKind::Captioned},
      {"TTabSheet", TControlKind::Captioned},
      {"TImage", TControlKind::Image},
      {"TShape", TControlKind::Shape},
      {"TRzCheckBox", TControlKind::CheckBox},
      {"TRzRadioButton", TControlKind::RadioButton},
      {"TMaskEdit", TControlKind::MaskEdit},
      {"TEdit", TControlKind::Edit},
      {"TRichEdit", TControlKind::RichEdit},
      {"TMemo", TControlKind::Memo},
      {"TCheckListBox", TControlKind::CheckListBox},
      {"TFileListBox", TControlKind::FileListBox},
      {"TDirectoryListBox", TControlKind::DirectoryListBox},
      {"TListBox", TControlKind::ListBox},
      {"TDriveComboBox", TControlKind::DriveComboBox},
      {"TComboBox", TControlKind::ComboBox},
      {"TTreeView", TControlKind::TreeView},
      {"TTrackBar", TControlKind::TrackBar},
      {"TProgressBar", TControlKind::ProgressBar},
      {"TGauge", TControlKind::Gauge},
      {"TPTShellTree", TControlKind::ShellTree},
      {"TPTShellList", TControlKind::ShellList},
      {"TPTShellCombo", TControlKind::ShellCombo},
      {"THTMLViewer", TControlKind::HtmlViewer},
      {"TFlashFrame", TControlKind::FlashFrame},
      {"TAnimate", TControlKind::Animate},
  };
  // The first entry whose class the component inherits from decides. An entry placed after one of
  // its base classes would never be reached.
  for (const auto& [cls, kind] : kKinds)
    if (c.InheritsFrom(cls)) return kind;
  return TControlKind::Other;
}

// ---- Pure rules

std::string FormatSize(int64_t bytes) {
  // The negation is done in unsigned arithmetic, so INT64_MIN becomes 2^63 without signed
  // overflow.
  uint64_t a = bytes < 0 ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
  uint64_t shown = a;
  int unit = 6;  // "bytes"
  // For example, 1,500,000 bytes is at least 1,048,576 but below 1,073,741,824. It shows 1500000 /
  // 1024 = 1464 (truncated), i.e. "1,464" with built-in text 7. Exactly 1,073,741,824 shows
  // "1,024" with text 8.
  if (a >= 1073741824u) {
    shown = a / 1048576u;
    unit = 8;  // "MB"
  } else if (a >= 1048576u) {
    shown = a / 1024u;
    unit = 7;  // "KB"
  }
  // The sign is taken from the original value because `shown` is already absolute.
  std::string text = bytes < 0 ? "-" : "";
  text += GroupDigits(shown);
  text += ' ';
  text += BuiltinText(unit);
  return text;
}

// Examples: "" gives nullopt, " 42 " gives 42, "250" gives 100, "-5" gives 0, and "abc" gives 100.
std::optional<int> ProgressPosition(std::string_view value) {
  if (value.empty()) return std::nullopt;
  auto n = ParseInt64(Trim(value));
  if (!n) return 100;
  if (*n > 100) return 100;
  if (*n < 0) return 0;
  return static_cast<int>(*n);
}

// For example, "C:\a\b\" is trimmed to "C:\a\b", whose last backslash gives "C:\a\".
std::string ParentFolder(std::string_view path) {
  std::string trimmed = ExcludeTrailingBackslash(path);
  size_t at = trimmed.find_last_of('\\');
  if (at == std::string::npos) return std::string(path);
  return trimmed.substr(0, at + 1);
}

std::string DeepestExistingFolder(std::string path, const IDialogHost& host) {
  // The loop ends because ParentFolder returns its input unchanged at the top, which the equality
  // check catches. An empty path is returned as is.
  while (!path.empty() && !host.DirectoryExists(path)) {
    std::string parent = ParentFolder(path);
    if (parent == path) break;
    path = std::move(parent);
  }
  return path;
}

TDestination ComputeDestination(std::string base, const IDialogHost& host) {
  TDestination d;
  d.base = std::move(base);
  // `existing` is empty only when the base is empty, because ParentFolder never produces an empty
  // parent from a non-empty path.
  std::string existing = DeepestExistingFolder(d.base, host);
  if (existing.empty()) {
    d.tail = d.base;
  } else {
    // For example, base "C:\Program Files\App\Sub" with existing folder "C:\Program Files" gives
    // cut 17 and tail "App\Sub". A base that exists itself gives cut >= size and an empty tail.
    size_t cut = IncludeTrailingBackslash(existing).size();
    d.tail = cut < d.base.size() ? d.base.substr(cut) : std::string();
  }
  return d;
}

// For example, base "C:\Program Files\App" with tail "App": choosing "D:\Tools" gives
// "D:\Tools\App", while choosing "C:\Program Files" keeps the base.
std::string BrowsedTarget(const TDestination& destination, std::string_view folder) {
  if (folder.empty()) return std::string();
  std::string chosen = IncludeTrailingBackslash(folder);
  // With no base the folder is compared with itself, so the folder comes back unchanged, without
  // an added backslash.
  std::string base = destination.base.empty() ? std::string(folder) : destination.base;
  // On a folder boundary: C:\Program does not hold C:\Program Files\...
  if (StartsWithText(IncludeTrailingBackslash(base), chosen)) return base;
  return chosen + destination.tail;
}

// `d` is used as a prefix, so it needs its trailing backslash. The language-specific file comes
// before the generic one, and the rich kinds fall back to the .txt files after the .rtf ones.
std::vector<std::string> DocumentCandidates(TDocumentKind kind, const std::string& d, const std::string& l) {
  switch (kind) {
    case TDocumentKind::MemoReadme: return {d + "readme." + l + ".txt", d + "readme.txt"};
    case TDocumentKind::MemoLicence: return {d + "license." + l + ".txt", d + "license.txt"};
    case TDocumentKind::RichReadme:
      return {d + "readme." + l + ".rtf", d + "readme.rtf", d + "readme." + l + ".txt", d + "readme.txt"};
    case TDocumentKind::RichLicence:
      return {d + "license." + l + ".rtf", d + "license.rtf", d + "license." + l + ".txt", d + "license.txt"};
    case TDocumentKind::IndexPage: return {d + "index." + l + ".htm", d + "index.htm"};
    case TDocumentKind::Movie: return {d + "movie." + l + ".swf", d + "movie.swf"};
  }
  // This is reached only for a value outside the listed enumerators.
  return {};
}

// The language name is placed between string-table pieces, once for each file name the message
// mentions.
std::string MissingDocumentText(TDocumentKind kind, const std::string& l) {
  switch (kind) {
    case TDocumentKind::MemoReadme: return StringTableText(kStringAddReadme) + l + StringTableText(kStringReadmeTxtTail);
    case TDocumentKind::MemoLicence:
      return StringTableText(kStringAddLicence) + l + StringTableText(kStringLicenceTxtTail);
    case TDocumentKind::RichReadme:
      return StringTableText(kStringAddReadme) + l + StringTableText(kStringReadmeRtfMiddle) + l +
             StringTableText(kStringReadmeTxtTail);
    case TDocumentKind::RichLicence:
      return StringTableText(kStringAddLicence) + l + StringTableText(kStringLicenceRtfMiddle) + l +
             StringTableText(kStringLicenceTxtTail);
    case TDocumentKind::IndexPage:
      return "Add an index.htm file to your project to display it here, along with any other additional "
             "support/linked files.";
    case TDocumentKind::Movie: return "Add a movie.swf file to your project to display it here.";
  }
  return std::string();
}

// ---- Texts and values

std::string TDialogBindings::DialogName() const { return PropText(form_, "Hint"); }

std::string TDialogBindings::DesignedText(TComponent& c, const std::string& designed) const {
  std::string dialog = DialogName();
  // Remembering first means the first designed text of this control stays stored. Later calls
  // receive already expanded text, which is ignored.
  env_.texts.RememberText(dialog, c.Name(), designed);
  return env_.texts.LanguageActive() ? env_.texts.TranslatedText(dialog, c.Name())
                                     : env_.texts.RecallText(dialog, c.Name());
}

// Expansion comes after translation, so $NAME$ references inside a translated text are expanded
// too.
std::string TDialogBindings::CaptionText(TComponent& c) { return env_.texts.Expand(DesignedText(c, PropText(c, "Caption"))); }

std::vector<std::string> TDialogBindings::ListItems(TComponent& c) {
  // The items are joined into one text so the whole list is stored and translated under a single
  // key, then split again.
  std::string designed = Join(c.GetStrings("Items").value_or(std::vector<std::string>{}), kCrLf);
  std::vector<std::string> items;
  for (const std::string& item : SplitLines(DesignedText(c, designed))) {
    std::string expanded = env_.texts.Expand(item);
    // Items that expand to nothing are dropped. For example, design items "$A$" and "B" with A
    // empty give just ["B"], so indices can differ from the design.
    if (!expanded.empty()) items.push_back(std::move(expanded));
  }
  return items;
}

std::optional<std::string> TDialogBindings::BoundValue(TComponent& c) const {
  std::string hint = PropText(c, "Hint");
  if (hint.empty()) return std::nullopt;
  std::string value = env_.vars.ReadReference(hint);
  // The marker separates a missing variable, which gives nullopt, from an existing empty one,
  // which gives "".
  if (value == kNotExistingMarker) return std::nullopt;
  return value;
}

void TDialogBindings::Write(TComponent& c, std::string value, std::string_view origin) {
  // A reference ($TARGETDIR$) names the variable it refers to.
  std::string name = UpperCase(TVariableManager::NameIn(PropText(c, "Hint")));
  if (name.empty()) return;
  env_.vars.DefineVariable(name, std::move(value), origin);
}

std::string TDialogBindings::StartFolder() const {
  std::string target = TVariableManager::NormalizeBackslashes(env_.vars.ReadReferenceOrEmpty("$TARGETDIR$"));
  return DeepestExistingFolder(std::move(target), env_.host);
}

void TDialogBindings::Show() {
  // Without TARGETDIR the base is empty, and so is the tail.
  std::string base = env_.vars.VariableExists("TARGETDIR") ? env_.vars.ExpandPath(env_.vars.GetVariable("TARGETDIR"))
                                                            : std::string();
  env_.destination = ComputeDestination(std::move(base), env_.host);
}

void TDialogBindings::EvaluateRules() { tarn::EvaluateRules(form_); }

// ---- Preparation

void TDialogBindings::Prepare() {
  // The flag is set first so that handlers fired by the property writes below return at once. It
  // is cleared only after the rules have run.
  state_.preparing = true;
  // Clearing these lets PrepareText pick the first read-only memo and rich edit of this
  // preparation.
  state_.watchedMemo.clear();
  state_.watchedRichEdit.clear();
  // The folder is computed once, because every folder control of the form uses the same start.
  const std::string startFolder = StartFolder();
  // The logo flag holds only for the exact, case-sensitive text "TRUE".
  env_.texts.PrepareCaption(form_, env_.vars.GetVariable("VOXLLOGO") == "TRUE", StringTableText(kStringWizardWord));
  std::vector<TComponent*> fireAfter;
  for (size_t i = 0, n = form_.ComponentCount(); i < n; ++i) {
    TComponent* c = form_.ComponentAt(i);
    if (!c || SameText(c->Name(), kDesignerComponent)) continue;
    PrepareControl(*c, startFolder, fireAfter);
  }
  RefreshInformationTexts();
  EvaluateRules();
  state_.preparing = false;
  // These handlers run after the flag is cleared so that each initial selection is written back. A
  // tree view without state passes node -1.
  for (TComponent* c : fireAfter) {
    if (KindOf(*c) == TControlKind::TreeView) {
      TEventArgs args;
      args.node = c->State() ? c->State()->SelectedNode() : -1;
      Fire("TreeView1Change", *c, args);
    } else {
      Fire("CheckListBox1Click", *c);
      // This condition matches the one under which PrepareControl attached OnClickCheck: Tag 1 or
      // a non-empty Hint.
      if (PropInt(*c, "Tag") == 1 || !PropText(*c, "Hint").empty()) Fire("CheckListBox1ClickCheck", *c);
    }
  }
}

void TDialogBindings::PrepareControl(TComponent& c, const std::string& startFolder,
                                     std::vector<TComponent*>& fireAfter) {
  const TControlKind kind = KindOf(c);
  const int tag = PropInt(c, "Tag");
  const bool bound = !PropText(c, "Hint").empty();
  TControlState* st = c.State();
  switch (kind) {
    case TControlKind::Label:
      Attach(c, "OnClick", "Label1Click");
      c.SetProp("Caption", CaptionText(c));
      break;
    case TControlKind::Captioned: c.SetProp("Caption", CaptionText(c)); break;
    case TControlKind::StaticText:
      c.SetProp("Caption", CaptionText(c));
      // CaptionText still runs first so the designed caption is remembered. Only the shown text is
      // replaced by PROGRESSTEXT.
      if (tag == 1) c.SetProp("Caption", env_.vars.ReadReferenceOrEmpty("$PROGRESSTEXT$"));
      break;
    case TControlKind::Button:
    case TControlKind::BmpButton:
    case TControlKind::SpeedButton:
    case TControlKind::BitBtn:
      // Bitmap buttons and plain buttons share Button1Click.
      Attach(c, "OnClick",
             kind == TControlKind::SpeedButton ? "SpeedButton1Click"
             : kind == TControlKind::BitBtn    ? "BitBtn1Click"
                                               : "Button1Click");
      c.SetProp("Caption", CaptionText(c));
      break;
    case TControlKind::Image: Attach(c, "OnClick", "Image1Click"); break;
    case TControlKind::Shape: Attach(c, "OnMouseUp", "Shape1MouseUp"); break;
    case TControlKind::CheckBox:
    case TControlKind::RadioButton:
      Attach(c, "OnClick", kind == TControlKind::CheckBox ? "CheckBox1Click" : "RadioButton1Click");
      c.SetProp("Caption", CaptionText(c));
      // Checked changes only when the bound variable exists, and IsTrue decides the state.
      if (auto v = BoundValue(c)) c.SetProp("Checked", IsTrue(*v) ? "True" : "False");
      break;
    case TControlKind::Edit:
    case TControlKind::MaskEdit:
    case TControlKind::Memo:
    case TControlKind::RichEdit: PrepareText(c, kind); break;
    case TControlKind::ListBox:
    case TControlKind::ComboBox:
    case TControlKind::CheckListBox: {
      std::vector<std::string> items = ListItems(c);
      c.SetStrings("Items", items);
      auto v = BoundValue(c);
      if (kind == TControlKind::ListBox) {
        Attach(c, "OnClick", "ListBox1Click");
        if (v) {
          // The match is exact and case-sensitive, and the first match wins. With MultiSelect only
          // that item stays selected. When nothing matches, ItemIndex keeps its design value.
          for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] != *v) continue;
            c.SetProp("ItemIndex", std::to_string(i));
            if (st && PropText(c, "MultiSelect") == "True") {
              for (size_t k = 0; k < items.size(); ++k) st->SetItemSelected(k, k == i);
            }
            break;
          }
        }
      } else if (kind == TControlKind::ComboBox) {
        Attach(c, "OnChange", "ComboBox1Change");
        if (bound) Attach(c, "OnClick", "ComboBox1Click");
        // A drop-down list matches ignoring case and shows the item's own spelling. Other styles
        // take the value verbatim, even if it is not in the list.
        if (v && PropText(c, "Style") == "csDropDownList") {
          for (size_t i = 0; i < items.size(); ++i)
            if (SameText(items[i], *v)) {
              c.SetProp("ItemIndex", std::to_string(i));
              c.SetProp("Text", items[i]);
              break;
            }
        } else if (v) {
          c.SetProp("Text", *v);
        }
      } else {
        Attach(c, "OnClick", "CheckListBox1Click");
        if (bound || tag == 1) Attach(c, "OnClickCheck", "CheckListBox1ClickCheck");
        if (tag == 1) {
          env_.host.FillComponentList(c);
          // The host replaced the items, so they are read again. The check states below then
          // follow the filled list, not the design.
          items = c.GetStrings("Items").value_or(std::vector<std::string>{});
        }
        if (v && st) {
          // Each item is checked exactly when some line equals it, and all other items are
          // cleared. For example, lines ["A","C"] over items ["A","B","C"] check the first and
          // last items.
          std::vector<std::string> lines = SplitLines(NewlineMarkerToText(*v));
          for (size_t i = 0; i < items.size(); ++i) {
            bool on = false;
            for (const auto& line : lines) on = on || line == items[i];
            st->SetItemChecked(i, on);
          }
        }
        // Check list boxes are always queued, while tree views are queued only with Tag 1 or a
        // binding.
        fireAfter.push_back(&c);
      }
      break;
    }
    case TControlKind::TreeView:
      Attach(c, "OnChange", "TreeView1Change");
      c.SetProp("ReadOnly", "True");
      c.SetProp("HideSelection", "False");
      if (st) {
        // Node texts are expanded in place and are not remembered, so a reference is gone after
        // the first preparation.
        for (size_t i = 0; i < st->NodeCount(); ++i) st->SetNodeText(i, env_.texts.Expand(st->NodeText(i)));
        if (tag == 1) {
          env_.host.FillFeatureTree(c);
          st->ExpandAllNodes();
          // The first node is selected so the queued TreeView1Change has a node to report.
          if (st->NodeCount() > 0) st->SelectNode(0);
          Attach(c, "OnMouseUp", "TreeView1MouseUp");
          Attach(c, "OnKeyUp", "TreeView1KeyUp");
        }
      }
      if (tag == 1 || bound) fireAfter.push_back(&c);
      break;
    case TControlKind::TrackBar:
      Attach(c, "OnChange", "TrackBar1Change");
      if (auto v = BoundValue(c)) {
        // A value that is not an integer leaves Position as designed.
        if (auto n = ParseInt32(Trim(*v))) c.SetProp("Position", std::to_string(*n));
      }
      break;
    case TControlKind::ProgressBar:
    case TControlKind::Gauge:
      // A gauge needs PROGRESS to exist, and a progress bar does not. An empty PROGRESS leaves
      // either control unchanged.
      if (tag == 1 && (kind == TControlKind::ProgressBar || env_.vars.VariableExists("PROGRESS"))) {
        if (auto p = ProgressPosition(env_.vars.ReadReferenceOrEmpty("$PROGRESS$")))
          c.SetProp(kind == TControlKind::ProgressBar ? "Position" : "Progress", std::to_string(*p));
      }
      break;
    case TControlKind::FileListBox:
    case TControlKind::DirectoryListBox:
    case TControlKind::DriveComboBox:
    case TControlKind::ShellTree:
    case TControlKind::ShellList:
    case TControlKind::ShellCombo: PrepareFolderControl(c, kind, startFolder); break;
    case TControlKind::HtmlViewer:
      Attach(c, "OnMetaRefresh", "htmlLite1MetaRefresh");
      Attach(c, "OnHotSpotClick", "htmlLite1HotSpotClick");
      if (tag == 1) LoadDocument(c, TDocumentKind::IndexPage);
      break;
    case TControlKind::FlashFrame:
      if (tag == 1) LoadDocument(c, TDocumentKind::Movie);
      break;
    case TControlKind::Animate: c.SetProp("Active", "True"); break;
    case TControlKind::Other: break;
  }
}

void TDialogBindings::PrepareText(TComponent& c, TControlKind kind) {
  const int tag = PropInt(c, "Tag");
  auto v = BoundValue(c);
  if (kind == TControlKind::Edit || kind == TControlKind::MaskEdit) {
    const bool normalise = kind == TControlKind::Edit;
    Attach(c, "OnChange", normalise ? "Edit1Change" : "MaskEdit1Change");
    if (!normalise) Attach(c, "OnKeyUp", "MaskEdit1KeyUp");
    // The steps run in order: the designed text, then the bound value overriding it, then a tag
    // default only when the text is still empty.
    c.SetProp("Text", DesignedText(c, PropText(c, "Text")));
    if (v) c.SetProp("Text", normalise ? TVariableManager::NormalizeBackslashes(*v) : *v);
    static const char* const kDefaults[] = {"$STARTMENU$", "$TARGETDIR$", "$USERNAME$", "$USERCOMPANY$"};
    // For example, an Edit with Tag 2, empty design text and no bound value gets the expansion of
    // $TARGETDIR$ with normalised backslashes.
    if (PropText(c, "Text").empty() && tag >= 1 && tag <= 4) {
      std::string text = env_.vars.ExpandParameter(kDefaults[tag - 1]);
      c.SetProp("Text", normalise ? TVariableManager::NormalizeBackslashes(text) : text);
    }
    return;
  }
  // Memo and rich edit
  const bool rich = kind == TControlKind::RichEdit;
  if (!PropText(c, "Hint").empty()) Attach(c, "OnChange", rich ? "RichEdit1Change" : "Memo1Change");
  std::string designed = DesignedText(c, LinesText(c));
  if (rich) {
    // Only the rich edit's text is expanded here. A memo's designed lines are shown without
    // expansion.
    designed = env_.texts.Expand(designed);
    c.SetProp("ScrollBars", "ssBoth");
  }
  // A bound value replaces the design, and a readme or licence for Tag 1 or 2 replaces both.
  c.SetStrings("Lines", SplitLines(NewlineMarkerToText(designed)));
  if (v) c.SetStrings("Lines", SplitLines(NewlineMarkerToText(TVariableManager::NormalizeBackslashes(*v))));
  if (tag == 1 || tag == 2) {
    LoadDocument(c, rich ? (tag == 1 ? TDocumentKind::RichReadme : TDocumentKind::RichLicence)
                         : (tag == 1 ? TDocumentKind::MemoReadme : TDocumentKind::MemoLicence));
  }
  std::string& watched = rich ? state_.watchedRichEdit : state_.watchedMemo;
  // Only the first read-only control of each type, in component order, is watched until the next
  // Prepare or Release clears the name.
  if (watched.empty() && PropText(c, "ReadOnly") == "True") watched = c.Name();
}

void TDialogBindings::PrepareFolderControl(TComponent& c, TControlKind kind, const std::string& start) {
  static const std::pair<TControlKind, const char*> kHandlers[] = {
      {TControlKind::FileListBox, "FileListBox1Change"}, {TControlKind::DirectoryListBox, "DirectoryListBox1Change"},
      {TControlKind::DriveComboBox, "DriveComboBox1Change"}, {TControlKind::ShellTree, "PTShellTree1Change"},
      {TControlKind::ShellList, "PTShellList1Change"},       {TControlKind::ShellCombo, "PTShellCombo1Change"}};
  for (const auto& [k, handler] : kHandlers)
    if (k == kind) Attach(c, "OnChange", handler);
  if (kind == TControlKind::ShellTree || kind == TControlKind::ShellList) c.SetProp("HideSelection", "False");
  const IDialogHost& host = env_.host;
  // An empty path counts as missing without asking the host.
  auto dirExists = [&](const std::string& p) { return !p.empty() && host.DirectoryExists(p); };
  const char* folderProp = kind == TControlKind::FileListBox || kind == TControlKind::DirectoryListBox ? "Directory"
                                                                                                      : "Path";
  if (auto v = BoundValue(c)) {
    // File lists and shell lists take the folder part of the bound value. The other controls take
    // the value as a folder.
    std::string folder = kind == TControlKind::FileListBox || kind == TControlKind::ShellList ? ExtractFilePath(*v) : *v;
    if (kind == TControlKind::DriveComboBox) {
      // For a drive combo, the value's first character plus ":\" must exist, and Drive gets that
      // single character.
      if (!v->empty() && dirExists(std::string(1, (*v)[0]) + ":\\")) c.SetProp("Drive", v->substr(0, 1));
    } else if (dirExists(folder)) {
      c.SetProp(folderProp, folder);
    }
  }
  // Tag 1 is applied after the bound value, so the start folder overrides it wherever the checks
  // pass.
  if (PropInt(c, "Tag") != 1) return;
  switch (kind) {
    case TControlKind::FileListBox:
    case TControlKind::ShellList:
      if (dirExists(start)) c.SetProp(folderProp, start);
      break;
    case TControlKind::DirectoryListBox:
    case TControlKind::ShellTree:
      if (dirExists(start)) c.SetProp(folderProp, start);
      else if (dirExists(ParentFolder(start))) c.SetProp(folderProp, ParentFolder(start));
      break;
    case TControlKind::DriveComboBox:
      if (dirExists(start)) c.SetProp("Drive", start.substr(0, 1));
      break;
    case TControlKind::ShellCombo:
      if (dirExists(start)) c.SetProp("Path", start.substr(0, 1));
      break;
    default: break;
  }
}

void TDialogBindings::LoadDocument(TComponent& c, TDocumentKind kind) {
  // Candidates are tried in order. A file that exists but fails to load moves on to the next one.
  for (const std::string& path : DocumentCandidates(kind, env_.dataFolder, env_.language))
    if (env_.host.FileExists(path) && env_.host.LoadDocument(c, path)) return;
  std::string missing = MissingDocumentText(kind, env_.language);
  // The placeholder goes where each kind shows content: HTML for the index page, the caption for
  // the movie and the lines for memos and rich edits.
  if (kind == TDocumentKind::IndexPage) env_.host.ShowHtml(c, missing);
  else if (kind == TDocumentKind::Movie) c.SetProp("Caption", missing);
  else c.SetStrings("Lines", {missing});
}

void TDialogBindings::Release() {
  // The flag keeps the ReadOnly writes below from running handlers. Handlers are detached from
  // each control before its properties change.
  state_.preparing = true;
  for (size_t i = 0, n = form_.ComponentCount(); i < n; ++i) {
    TComponent* c = form_.ComponentAt(i);
    if (!c || SameText(c->Name(), kDesignerComponent)) continue;
    if (TControlState* st = c->State()) st->DetachHandlers();
    TControlKind kind = KindOf(*c);
    if (kind == TControlKind::TreeView) c->SetProp("ReadOnly", "True");
    if (kind == TControlKind::FlashFrame) env_.host.UnloadMovie(*c);
  }
  state_.watchedMemo.clear();
  state_.watchedRichEdit.clear();
  RefreshInformationTexts();
  EvaluateRules();
  state_.preparing = false;
}

}  // namespace tarn
