// The controls of the live wizard: one window per component of a design, and its
// published properties, lists, nodes and scroll facts read from and written to it.
#include "dialogs/win32/WinForm.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>

#include "common/Strings.h"
#include "common/win32/SystemLibraries.h"
#include "dialogs/PictureData.h"
#include "dialogs/win32/FeatureMenu.h"
#include "dialogs/win32/WinControlKit.h"

namespace tarn {

using namespace winui;

// ---- TWinComponent

bool TWinComponent::IsTree() const { return InheritsFrom("TTreeView") || InheritsFrom("TPTShellTree"); }
bool TWinComponent::IsCheckList() const { return InheritsFrom("TCheckListBox"); }
// A class that inherits from TCheckListBox is never treated as a list box here, even if it also
// inherits from one of the list classes; IsCheckList wins and the window becomes a list view.
bool TWinComponent::IsListBox() const {
  return !IsCheckList() && (InheritsFrom("TListBox") || InheritsFrom("TFileListBox") || InheritsFrom("TDirectoryListBox"));
}
// The shell combo counts as a combo, but ItemIndex and Items below test TPTShellCombo separately
// because its window is a ComboBoxEx32, not a plain COMBOBOX.
bool TWinComponent::IsCombo() const {
  return InheritsFrom("TComboBox") || InheritsFrom("TDriveComboBox") || InheritsFrom("TFilterComboBox") ||
         InheritsFrom("TPTShellCombo");
}
// Decides whether Caption and Text are read from and written to the window text. Trees, lists,
// bars, pictures, shapes, animations and tab controls are left out, so for them those properties
// stay in the model.
bool TWinComponent::IsTextWindow() const {
  return !IsTree() && !IsListBox() && !IsCheckList() && !InheritsFrom("TTrackBar") && !InheritsFrom("TProgressBar") &&
         !InheritsFrom("TGauge") && !InheritsFrom("TUpDown") && !InheritsFrom("TImage") && !InheritsFrom("TShape") &&
         !InheritsFrom("TBevel") && !InheritsFrom("TAnimate") && !InheritsFrom("TPageControl");
}

// The order of the tests settles a class that inherits from several of these. Any other class
// yields nullopt and gets no TFolderControl.
std::optional<TFolderKind> TWinComponent::FolderKind() const {
  if (InheritsFrom("TFileListBox")) return TFolderKind::FileList;
  if (InheritsFrom("TDirectoryListBox")) return TFolderKind::DirectoryList;
  if (InheritsFrom("TDriveComboBox")) return TFolderKind::DriveCombo;
  if (InheritsFrom("TPTShellTree")) return TFolderKind::ShellTree;
  if (InheritsFrom("TPTShellList")) return TFolderKind::ShellList;
  if (InheritsFrom("TPTShellCombo")) return TFolderKind::ShellCombo;
  return std::nullopt;
}

// Builds this component's one window as a child of parent. The first matching branch picks the
// class and style, the position in the form's list gives the control id, and then the font,
// initial state and items are applied.
void TWinComponent::Create(HWND parent) {
  RegisterClasses();
  // Missing geometry falls back to 0 through IntOf's default.
  int x = IntOf(m_.GetProp("Left"), 0), y = IntOf(m_.GetProp("Top"), 0);
  int w = IntOf(m_.GetProp("Width"), 0), h = IntOf(m_.GetProp("Height"), 0);
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS, ex = 0;
  // A component without a Visible property is shown; only an explicit false value hides it.
  if (!m_.GetProp("Visible") || TrueText(m_.GetProp("Visible"))) style |= WS_VISIBLE;
  // The window is disabled only when Enabled exists and is false, so a missing Enabled leaves it
  // enabled.
  if (m_.GetProp("Enabled") && !TrueText(m_.GetProp("Enabled"))) style |= WS_DISABLED;
  // Caption wins over Text. Branches below replace or clear this for classes whose content is not
  // a caption.
  std::string cls, text = m_.GetProp("Caption").value_or(m_.GetProp("Text").value_or(""));
  // A non-zero user is stored in GWLP_USERDATA after creation: panels keep their bevel edge flags
  // there, shapes their line direction.
  LONG_PTR user = 0;
  bool container = false;
  // These components get no window, and every accessor then falls back to the model.
  if (InheritsFrom("TVistaGlass") || InheritsFrom("TRzFormShape") || !m_.Class() || !m_.HasProperty("Left")) return;
  if (InheritsFrom("TLabel")) {
    cls = "STATIC";
    // WordWrap picks the wrapping SS_LEFT over SS_LEFTNOWORDWRAP.
    style |= SS_NOTIFY | (TrueText(m_.GetProp("WordWrap")) ? SS_LEFT : SS_LEFTNOWORDWRAP);
    std::string a = m_.GetProp("Alignment").value_or("");
    // The SS_ alignment values share one style field, so the no-wrap value must be cleared before
    // a centre or right value is or-ed in; combining the two would give a different static type.
    if (a == "taCenter") style = (style & ~SS_LEFTNOWORDWRAP) | SS_CENTER;
    if (a == "taRightJustify") style = (style & ~SS_LEFTNOWORDWRAP) | SS_RIGHT;
  } else if (InheritsFrom("TStaticText")) {
    cls = "STATIC";
    style |= SS_NOTIFY | SS_LEFT;
  } else if (InheritsFrom("TRzCheckBox")) {
    cls = "BUTTON";
    style |= BS_AUTOCHECKBOX | WS_TABSTOP;
  } else if (InheritsFrom("TRzRadioButton")) {
    cls = "BUTTON";
    style |= BS_AUTORADIOBUTTON | WS_TABSTOP;
  } else if (InheritsFrom("TGroupBox")) {
    cls = "BUTTON";
    style |= BS_GROUPBOX | WS_CLIPCHILDREN;
    ex |= WS_EX_CONTROLPARENT;
    container = true;
  } else if (InheritsFrom("TButton") || InheritsFrom("TBitBtn") || InheritsFrom("TSpeedButton") ||
             InheritsFrom("TRzBmpButton")) {
    cls = "BUTTON";
    style |= (TrueText(m_.GetProp("Default")) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
    // A button with a glyph draws itself: the glyph beside its caption.
    if (auto glyph = ComponentPicture(m_); glyph && m_.HasProperty("Glyph")) picture_ = LoadPictureBitmap(*glyph);
    // BS_OWNERDRAW lives in the same type field as the push-button styles, so those are cleared
    // first.
    if (picture_) style = (style & ~(BS_DEFPUSHBUTTON | BS_PUSHBUTTON)) | BS_OWNERDRAW;
  } else if (InheritsFrom("TRichEdit") || InheritsFrom("THTMLViewer")) {
    cls = RICHEDIT_CLASSA;
    style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP | ES_SAVESEL;
    // THTMLViewer is shown as a read-only rich edit.
    if (InheritsFrom("THTMLViewer") || TrueText(m_.GetProp("ReadOnly"))) style |= ES_READONLY;
    ex |= WS_EX_CLIENTEDGE;
  } else if (InheritsFrom("TMemo")) {
    cls = "EDIT";
    // ES_WANTRETURN makes Enter insert a line break in the memo rather than act on the dialog.
    style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP | ES_WANTRETURN;
    if (TrueText(m_.GetProp("ReadOnly"))) style |= ES_READONLY;
    ex |= WS_EX_CLIENTEDGE;
    text = JoinLines(m_.GetStrings("Lines").value_or(std::vector<std::string>{}));
  } else if (InheritsFrom("TEdit") || InheritsFrom("TMaskEdit")) {
    cls = "EDIT";
    if (InheritsFrom("TMaskEdit")) {
      // mask_ is kept only when the EditMask really masks. Otherwise mask_ stays null, the field
      // acts as a plain edit and MaskProc passes every message through.
      auto mask = std::make_unique<TMaskEdit>(m_.GetProp("EditMask").value_or(""));
      if (mask->Masked()) mask_ = std::move(mask);
    }
    style |= ES_AUTOHSCROLL | WS_TABSTOP;
    if (TrueText(m_.GetProp("ReadOnly"))) style |= ES_READONLY;
    // A stored "#0" means no password character; any other non-empty value turns on ES_PASSWORD.
    std::string pc = m_.GetProp("PasswordChar").value_or("#0");
    if (!pc.empty() && pc != "#0") style |= ES_PASSWORD;
    ex |= WS_EX_CLIENTEDGE;
    text = m_.GetProp("Text").value_or("");
    // The window shows the mask's display form, while the Text property keeps the raw value (see
    // GetProp).
    if (mask_) {
      mask_->SetValue(text);
      text = mask_->DisplayText();
    }
  } else if (IsCheckList()) {
    // A check list is a single-column report list view without a header. The check-box style and
    // the column are added after creation.
    cls = WC_LISTVIEWA;
    style |= LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP;
    ex |= WS_EX_CLIENTEDGE;
    text.clear();
  } else if (IsListBox()) {
    cls = "LISTBOX";
    style |= LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT;
    if (TrueText(m_.GetProp("MultiSelect"))) style |= LBS_EXTENDEDSEL;
    if (TrueText(m_.GetProp("Sorted"))) style |= LBS_SORT;
    ex |= WS_EX_CLIENTEDGE;
    text.clear();
  } else if (InheritsFrom("TPTShellCombo")) {
    // The shell combo's height is fixed at 200 pixels, so the drop-down has room whatever the
    // design height is.
    cls = WC_COMBOBOXEXA;
    style |= CBS_DROPDOWN | WS_TABSTOP | WS_VSCROLL;
    h = 200;
    text.clear();
  } else if (IsCombo()) {
    cls = "COMBOBOX";
    std::string st = m_.GetProp("Style").value_or("csDropDown");
    // Only a TComboBox honours csDropDown. Drive and filter combos are always drop-down lists, so
    // their text cannot be typed.
    style |= (st == "csDropDownList" || !InheritsFrom("TComboBox") ? CBS_DROPDOWNLIST : CBS_DROPDOWN) | WS_TABSTOP |
             WS_VSCROLL | CBS_AUTOHSCROLL;
    if (TrueText(m_.GetProp("Sorted"))) style |= CBS_SORT;
    h = std::max(h, 200);  // the drop-down list's height
  } else if (IsTree()) {
    cls = WC_TREEVIEWA;
    style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP;
    ex |= WS_EX_CLIENTEDGE;
    text.clear();
  } else if (InheritsFrom("TPTShellList")) {
    cls = WC_LISTVIEWA;
    style |= LVS_LIST | LVS_SHOWSELALWAYS | WS_TABSTOP;
    ex |= WS_EX_CLIENTEDGE;
    text.clear();
  } else if (InheritsFrom("TTrackBar")) {
    cls = TRACKBAR_CLASSA;
    style |= WS_TABSTOP | TBS_AUTOTICKS;
    if (m_.GetProp("Orientation").value_or("") == "trVertical") style |= TBS_VERT;
  } else if (InheritsFrom("TProgressBar") || InheritsFrom("TGauge")) {
    cls = PROGRESS_CLASSA;
  } else if (InheritsFrom("TUpDown")) {
    cls = UPDOWN_CLASSA;
  } else if (InheritsFrom("TAnimate")) {
    cls = ANIMATE_CLASSA;
    style |= ACS_TRANSPARENT | ACS_CENTER;
  } else if (InheritsFrom("TPageControl")) {
    // A page control is a tab control. Its tabs are inserted after creation, one per child
    // TTabSheet, and each sheet is a separate panel window.
    cls = WC_TABCONTROLA;
    style |= WS_CLIPCHILDREN | WS_TABSTOP;
    ex |= WS_EX_CONTROLPARENT;
    container = true;
    text.clear();
  } else if (InheritsFrom("TTabSheet")) {
    // A tab sheet fills the tab control's display area, so parent must be the tab control's
    // window. Its client rectangle, reduced by TabCtrl_AdjustRect to exclude the tab strip,
    // replaces the design's geometry.
    cls = kPanelClass;
    style |= WS_CLIPCHILDREN;
    ex |= WS_EX_CONTROLPARENT;
    container = true;
    RECT r;
    GetClientRect(parent, &r);
    TabCtrl_AdjustRect(parent, FALSE, &r);
    x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    text.clear();  // the tab's caption belongs to the tab control
  } else if (InheritsFrom("TPanel")) {
    cls = kPanelClass;
    style |= WS_CLIPCHILDREN;
    ex |= WS_EX_CONTROLPARENT;
    container = true;
    std::string outer = m_.GetProp("BevelOuter").value_or("bvRaised");
    // bvNone stores 0 (nothing is stored), bvLowered a sunken edge, and anything else, the default
    // bvRaised included, a raised edge.
    user = outer == "bvNone" ? 0 : outer == "bvLowered" ? BDR_SUNKENOUTER : BDR_RAISEDINNER;
  } else if (InheritsFrom("TBevel") || InheritsFrom("TShape")) {
    cls = kShapeClass;
    std::string shape = m_.GetProp("Shape").value_or("");
    // Horizontal line shapes store 1, vertical ones 2, and every other shape 0.
    user = shape == "bsTopLine" || shape == "bsBottomLine" ? 1 : shape == "bsLeftLine" || shape == "bsRightLine" ? 2 : 0;
    text.clear();
  } else if (InheritsFrom("TImage")) {
    cls = "STATIC";
    text.clear();
    style |= SS_NOTIFY;
    if (auto pic = ComponentPicture(m_)) picture_ = LoadPictureBitmap(*pic);
    // SS_BITMAP and its sizing flags are added only when the picture loaded; otherwise the image
    // is an empty static.
    if (picture_) style |= SS_BITMAP | (TrueText(m_.GetProp("Stretch")) ? SS_REALSIZECONTROL : 0) |
                           (TrueText(m_.GetProp("Center")) ? SS_CENTERIMAGE : 0);
  } else if (InheritsFrom("TFlashFrame")) {
    cls = "STATIC";
    style |= SS_NOTIFY | SS_CENTER;
  } else {
    // Any other class becomes a plain static that shows its caption.
    cls = "STATIC";
  }
  // The id is kFirstControlId plus this component's index in form_.comps_; the fourth component,
  // for example, gets kFirstControlId + 3. The component must already be in comps_ when this runs.
  const int ctlId = kFirstControlId + static_cast<int>(std::find_if(form_.comps_.begin(), form_.comps_.end(),
                                                                    [&](const auto& p) { return p.get() == this; }) -
                                                       form_.comps_.begin());
  hwnd_ = CreateWindowExA(ex, cls.c_str(), text.c_str(), style, x, y, w, h, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(ctlId)), GetModuleHandleA(nullptr), nullptr);
  // If creation fails nothing more is set up, and the accessors keep using the model.
  if (!hwnd_) return;
  if (user) SetWindowLongPtrA(hwnd_, GWLP_USERDATA, user);
  // Only a static image gets its bitmap here; a glyph button keeps picture_ for owner draw.
  if (picture_ && cls == "STATIC") SendMessageA(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture_));
  if (container) {
    std::string color = m_.GetProp("Color").value_or("clBtnFace");
    // A brush is created only for a colour other than clBtnFace, and it is attached to the window
    // as its "TarnBrush" property.
    if (!SameText(color, "clBtnFace")) {
      brush_ = CreateSolidBrush(ColorOf(color, GetSysColor(COLOR_BTNFACE)));
      ::SetPropA(hwnd_, "TarnBrush", brush_);
    }
  }
  // Group boxes and tab controls get ForwardingProc; windows of kPanelClass are left out.
  if (container && cls != kPanelClass) SetWindowSubclass(hwnd_, ForwardingProc, 1, 0);
  // Each subclass has its own id (1 to 4) and this component as its reference data, which the
  // procedures cast back to reach the component.
  if (InheritsFrom("TMemo") || InheritsFrom("TRichEdit"))
    SetWindowSubclass(hwnd_, ScrollWatchProc, 2, reinterpret_cast<DWORD_PTR>(this));
  if (InheritsFrom("TMaskEdit")) SetWindowSubclass(hwnd_, MaskProc, 3, reinterpret_cast<DWORD_PTR>(this));
  if (InheritsFrom("TTreeView")) SetWindowSubclass(hwnd_, TreeInputProc, 4, reinterpret_cast<DWORD_PTR>(this));
  // client_ is set only for containers.
  if (container) client_ = hwnd_;
  // font_ is this component's own font. It is made only when the component has Font.Name and
  // ParentFont is not true; null means the font is inherited.
  font_ = TrueText(m_.GetProp("ParentFont")) || !m_.HasProperty("Font.Name") ? nullptr : FontOf(m_);
  HFONT f = font_;
  if (!f) {
    // The nearest ancestor's own font, else the form's.
    f = form_.FormFont();
    // Walks up the model's parents and maps each to its live component by model address. The first
    // one with its own font wins: a label in a panel that has a font, inside a group box, uses the
    // panel's font.
    for (TModelComponent* p = m_.Parent(); p; p = p->Parent()) {
      auto it = std::find_if(form_.comps_.begin(), form_.comps_.end(), [&](const auto& c) { return &c->Model() == p; });
      if (it != form_.comps_.end() && (*it)->font_) {
        f = (*it)->font_;
        break;
      }
    }
  }
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
  // Initial state beyond the window text.
  if (InheritsFrom("TRzCheckBox") || InheritsFrom("TRzRadioButton"))
    SendMessageA(hwnd_, BM_SETCHECK, TrueText(m_.GetProp("Checked")) ? BST_CHECKED : BST_UNCHECKED, 0);
  // MaxLength applies only to plain EDIT windows here; 0 or a negative value keeps the default
  // limit.
  if (int max = IntOf(m_.GetProp("MaxLength"), 0); max > 0 && cls == "EDIT") SendMessageA(hwnd_, EM_LIMITTEXT, max, 0);
  if (cls == RICHEDIT_CLASSA) {
    // The rich edit sends change, link and scroll notifications only once this mask is set.
    SendMessageA(hwnd_, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_LINK | ENM_SCROLL);
    SendMessageA(hwnd_, EM_AUTOURLDETECT, FALSE, 0);
    // A TRichEdit takes its Lines after creation; THTMLViewer keeps the caption text it was
    // created with.
    if (InheritsFrom("TRichEdit")) SetWindowTextA(hwnd_, JoinLines(m_.GetStrings("Lines").value_or(std::vector<std::string>{})).c_str());
  }
  if (IsCheckList()) {
    ListView_SetExtendedListViewStyle(hwnd_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNA col{};
    col.mask = LVCF_WIDTH;
    // The single column is the width less a vertical scroll bar and 4 pixels, so it still fits
    // once a scroll bar appears.
    col.cx = w - GetSystemMetrics(SM_CXVSCROLL) - 4;
    SendMessageA(hwnd_, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  }
  if (InheritsFrom("TTrackBar")) {
    // Min and Max travel as two 16-bit words of the lParam; the default range is 0 to 10.
    SendMessageA(hwnd_, TBM_SETRANGE, TRUE, MAKELPARAM(IntOf(m_.GetProp("Min"), 0), IntOf(m_.GetProp("Max"), 10)));
    SendMessageA(hwnd_, TBM_SETPOS, TRUE, IntOf(m_.GetProp("Position"), 0));
  }
  if (InheritsFrom("TProgressBar") || InheritsFrom("TGauge")) {
    // PBM_SETRANGE32 takes full ints. Each bound tries the progress-bar name first, then the gauge
    // name, then 0 or 100.
    SendMessageA(hwnd_, PBM_SETRANGE32, IntOf(m_.GetProp("Min"), IntOf(m_.GetProp("MinValue"), 0)),
                 IntOf(m_.GetProp("Max"), IntOf(m_.GetProp("MaxValue"), 100)));
    SendMessageA(hwnd_, PBM_SETPOS, IntOf(m_.GetProp("Position"), IntOf(m_.GetProp("Progress"), 0)), 0);
  }
  if (InheritsFrom("TPageControl")) {
    // Tabs are inserted in the order of comps_, so tab i is the i-th TTabSheet child found there.
    // The sheets must already be in comps_.
    int i = 0;
    for (auto& c : form_.comps_)
      if (c->Model().Parent() == &m_ && c->InheritsFrom("TTabSheet")) {
        std::string caption = c->Model().GetProp("Caption").value_or("");
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        SendMessageA(hwnd_, TCM_INSERTITEMA, i++, reinterpret_cast<LPARAM>(&item));
      }
  }
  if (auto kind = FolderKind()) {
    // The folder control takes over the new window and fills it itself; the design's Items are
    // never loaded into it.
    folder_ = TFolderControl::Create(*kind, hwnd_);
    return;  // their items are files, folders and drives
  }
  FillItems();
}

// Lists and combos get the design's Items through SetStrings, which also writes them back to the
// model. A tree is rebuilt from its nodes, and a component without Items keeps an empty window.
void TWinComponent::FillItems() {
  if (!hwnd_) return;
  auto items = m_.GetStrings("Items");
  if (!items || IsTree()) {
    if (IsTree()) FillTree();
    return;
  }
  SetStrings("Items", *items);
}

void TWinComponent::FillTree() {
  // The design's nodes are kept by the model as flat texts; a live tree starts from
  // them as top-level nodes.
  SendMessageA(hwnd_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  // nodes_[i] and nodeParents_[i] mirror model node i, index for index.
  nodes_.clear();
  nodeParents_.clear();
  for (size_t i = 0; i < m_.NodeCount(); ++i) {
    std::string t = m_.NodeText(i);
    int parent = m_.NodeParent(i);
    TVINSERTSTRUCTA ins{};
    // A parent index that is -1 or not yet inserted puts the node at the root. Nodes 0 (parent -1)
    // and 1 (parent 0) give a root and its child, but a node naming parent 5 before node 5 exists
    // lands at the root.
    ins.hParent = parent >= 0 && static_cast<size_t>(parent) < nodes_.size() ? nodes_[parent] : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = t.data();
    nodes_.push_back(reinterpret_cast<HTREEITEM>(SendMessageA(hwnd_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins))));
    nodeParents_.push_back(parent);
  }
}

// Reads the live window where it holds the value and the model otherwise. A component without a
// window, and a property the model lacks, always read from the model.
std::optional<std::string> TWinComponent::GetProp(std::string_view name) const {
  if (!hwnd_ || !m_.HasProperty(name)) return m_.GetProp(name);
  // The folder control's answer wins when its kind has the property; nullopt falls through to the
  // checks below.
  if (folder_ && IsFolderProperty(name))
    if (auto v = folder_->Get(name)) return v;
  if (SameText(name, "Enabled")) return IsWindowEnabled(hwnd_) ? "True" : "False";
  // Reads the style bit rather than IsWindowVisible, so a control inside a hidden parent still
  // reports its own flag.
  if (SameText(name, "Visible")) return (GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE) ? "True" : "False";
  if (SameText(name, "Checked") && (InheritsFrom("TRzCheckBox") || InheritsFrom("TRzRadioButton")))
    return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED ? "True" : "False";
  if (SameText(name, "ItemIndex")) {
    // LB_GETCURSEL gives -1 when nothing is selected, so ItemIndex becomes "-1".
    if (IsListBox()) return std::to_string(static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0)));
    if (IsCombo() && !InheritsFrom("TPTShellCombo"))
      return std::to_string(static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0)));
    // The search starts before item 0, giving the first selected item or -1.
    if (IsCheckList()) return std::to_string(static_cast<int>(SendMessageA(hwnd_, LVM_GETNEXTITEM, -1, LVNI_SELECTED)));
  }
  if (SameText(name, "Position")) {
    if (InheritsFrom("TTrackBar")) return std::to_string(static_cast<int>(SendMessageA(hwnd_, TBM_GETPOS, 0, 0)));
    if (InheritsFrom("TProgressBar")) return std::to_string(static_cast<int>(SendMessageA(hwnd_, PBM_GETPOS, 0, 0)));
  }
  if (SameText(name, "Progress") && InheritsFrom("TGauge"))
    return std::to_string(static_cast<int>(SendMessageA(hwnd_, PBM_GETPOS, 0, 0)));
  // A mask edit's Text is its raw value, not what the window shows.
  if (mask_ && SameText(name, "Text")) return mask_->Value();
  // A tab sheet's caption stays in the model, because the tab text belongs to the tab control.
  if ((SameText(name, "Caption") || SameText(name, "Text")) && IsTextWindow() && !InheritsFrom("TTabSheet"))
    return WindowText(hwnd_);
  return m_.GetProp(name);
}

// Sets the window to the mask's display text and puts the caret at caret. The EN_CHANGE this
// raises runs after mask_ already holds the new value.
void TWinComponent::ShowMask(size_t caret) {
  SetWindowTextA(hwnd_, mask_->DisplayText().c_str());  // EN_CHANGE: the change handler runs
  SendMessageA(hwnd_, EM_SETSEL, caret, caret);
}

// Typing into a mask edit goes through its mask: refused characters beep, literals
// are skipped, deletion empties positions without shifting the rest. Key releases
// are the component's OnKeyUp (auto-advance).
LRESULT CALLBACK TWinComponent::MaskProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
  auto* c = reinterpret_cast<TWinComponent*>(self);
  // Key releases are raised even without a mask, and only after the default handling, so the
  // window already reflects the key.
  if (msg == WM_KEYUP) {
    LRESULT r = DefSubclassProc(w, msg, wp, lp);
    c->form_.Raise(*c, "OnKeyUp");
    return r;
  }
  if (!c->mask_) return DefSubclassProc(w, msg, wp, lp);
  DWORD from = 0, to = 0;
  // The selection [from, to) decides whether an edit key clears a range or acts at one position.
  SendMessageA(w, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  if (msg == WM_CHAR) {
    const char ch = static_cast<char>(wp);
    // Backspace clears a selected range; with a bare caret, the mask's Backspace returns where the
    // caret goes next.
    if (ch == '\b') {
      if (to > from) {
        c->mask_->Clear(from, to);
        c->ShowMask(from);
      } else {
        c->ShowMask(c->mask_->Backspace(from));
      }
      return 0;
    }
    // Other control characters, such as Enter, Tab and Ctrl combinations, keep their default
    // handling.
    if (static_cast<unsigned char>(ch) < ' ') return DefSubclassProc(w, msg, wp, lp);
    // The character is tried on a copy: a selected range is cleared there first, and the copy
    // replaces the mask only if TypeChar returns a caret. A refused character therefore leaves
    // both the value and the selected range untouched.
    TMaskEdit trial = *c->mask_;
    if (to > from) trial.Clear(from, to);
    if (auto caret = trial.TypeChar(from, ch)) {
      *c->mask_ = trial;
      c->ShowMask(*caret);
    } else {
      MessageBeep(MB_OK);
    }
    return 0;
  }
  // Delete mirrors Backspace: a range is cleared, otherwise the mask's DeleteChar gives the new
  // caret.
  if (msg == WM_KEYDOWN && wp == VK_DELETE) {
    if (to > from) {
      c->mask_->Clear(from, to);
      c->ShowMask(from);
    } else {
      c->ShowMask(c->mask_->DeleteChar(from));
    }
    return 0;
  }
  if (msg == WM_PASTE || msg == WM_CUT || msg == WM_CLEAR) return 0;  // the mask decides every character
  return DefSubclassProc(w, msg, wp, lp);
}

// Pushes the model's current value of one property to the window. It runs after the model has
// changed, so it reads m_; unknown names and components without a window do nothing.
void TWinComponent::ApplyToWindow(std::string_view name) {
  if (!hwnd_) return;
  auto v = m_.GetProp(name);
  if (!v) return;
  if (SameText(name, "Enabled")) {
    EnableWindow(hwnd_, SameText(*v, "True"));
  } else if (SameText(name, "Visible")) {
    // SW_SHOWNA shows the control without activating it, so focus stays where it was.
    ShowWindow(hwnd_, SameText(*v, "True") ? SW_SHOWNA : SW_HIDE);
  } else if (SameText(name, "Checked") && (InheritsFrom("TRzCheckBox") || InheritsFrom("TRzRadioButton"))) {
    SendMessageA(hwnd_, BM_SETCHECK, SameText(*v, "True") ? BST_CHECKED : BST_UNCHECKED, 0);
  } else if (SameText(name, "ItemIndex")) {
    // An unparsable ItemIndex counts as -1.
    int i = IntOf(v, -1);
    if (IsListBox()) {
      // A multi-select list first deselects every item (index -1 means all), then selects i alone,
      // so -1 leaves nothing selected. A single-select list uses LB_SETCURSEL, where -1 clears the
      // selection.
      if (TrueText(m_.GetProp("MultiSelect"))) SendMessageA(hwnd_, LB_SETSEL, FALSE, -1);
      if (TrueText(m_.GetProp("MultiSelect")) && i >= 0) SendMessageA(hwnd_, LB_SETSEL, TRUE, i);
      else SendMessageA(hwnd_, LB_SETCURSEL, i, 0);
    } else if (IsCombo()) {
      SendMessageA(hwnd_, CB_SETCURSEL, i, 0);
    }
  } else if ((SameText(name, "Min") || SameText(name, "Max") || SameText(name, "MinValue") ||
              SameText(name, "MaxValue")) &&
             (InheritsFrom("TProgressBar") || InheritsFrom("TGauge"))) {
    // The range of a progress control (a gauge is one too).
    const bool gauge = InheritsFrom("TGauge");
    // A change to either bound resends the whole range from the model, so the other bound keeps
    // its stored value.
    SendMessageA(hwnd_, PBM_SETRANGE32, IntOf(m_.GetProp(gauge ? "MinValue" : "Min"), 0),
                 IntOf(m_.GetProp(gauge ? "MaxValue" : "Max"), 100));
  } else if (SameText(name, "Position") || SameText(name, "Progress")) {
    int p = IntOf(v, 0);
    if (InheritsFrom("TTrackBar")) SendMessageA(hwnd_, TBM_SETPOS, TRUE, p);
    else if (InheritsFrom("TProgressBar") || InheritsFrom("TGauge")) SendMessageA(hwnd_, PBM_SETPOS, p, 0);
  } else if (SameText(name, "MaxLength")) {
    // Rich edits are skipped. A limit of 0 makes EM_LIMITTEXT go back to the edit's default
    // maximum.
    if (!InheritsFrom("TRichEdit") && !InheritsFrom("THTMLViewer")) {
      int max = IntOf(v, 0);
      SendMessageA(hwnd_, EM_LIMITTEXT, max > 0 ? max : 0, 0);
    }
  } else if (SameText(name, "ReadOnly")) {
    SendMessageA(hwnd_, EM_SETREADONLY, SameText(*v, "True"), 0);
  } else if (SameText(name, "Left") || SameText(name, "Top") || SameText(name, "Width") || SameText(name, "Height")) {
    // A change to any of the four moves the window, with all four read afresh from the model.
    MoveWindow(hwnd_, IntOf(m_.GetProp("Left"), 0), IntOf(m_.GetProp("Top"), 0), IntOf(m_.GetProp("Width"), 0),
               IntOf(m_.GetProp("Height"), 0), TRUE);
  } else if (mask_ && SameText(name, "Text")) {
    mask_->SetValue(*v);
    if (WindowText(hwnd_) != mask_->DisplayText()) SetWindowTextA(hwnd_, mask_->DisplayText().c_str());
  } else if ((SameText(name, "Caption") || SameText(name, "Text")) && IsTextWindow() && !InheritsFrom("TTabSheet")) {
    if (WindowText(hwnd_) != *v) SetWindowTextA(hwnd_, v->c_str());
  }
}

// Writes a property through the model to the window. A folder property the control has is tried on
// the control first, and a target that does not exist fails the whole set, leaving both control
// and model unchanged.
bool TWinComponent::SetProp(std::string_view name, std::string_view text) {
  // A folder control takes only what exists.
  if (folder_ && IsFolderProperty(name) && folder_->Get(name) && !folder_->Set(name, std::string(text))) return false;
  // If the model refuses, the window is not touched.
  if (!m_.SetProp(name, text)) return false;
  ApplyToWindow(name);
  return true;
}

// Lists and combos report their live items and memos or rich edits their lines; everything else,
// including a shell combo's items, comes from the model.
std::optional<std::vector<std::string>> TWinComponent::GetStrings(std::string_view name) const {
  if (!hwnd_) return m_.GetStrings(name);
  if (SameText(name, "Lines") && (InheritsFrom("TMemo") || InheritsFrom("TRichEdit")))
    return SplitLines(WindowText(hwnd_));
  if (SameText(name, "Items")) {
    std::vector<std::string> items;
    if (IsListBox() || (IsCombo() && !InheritsFrom("TPTShellCombo"))) {
      const bool list = IsListBox();
      int n = static_cast<int>(SendMessageA(hwnd_, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        int len = static_cast<int>(SendMessageA(hwnd_, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, i, 0));
        // One extra byte holds the terminator and the resize to strlen drops it. A length of -1
        // (an error) gives an empty string.
        std::string s(static_cast<size_t>(std::max(len, 0)) + 1, '\0');
        SendMessageA(hwnd_, list ? LB_GETTEXT : CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data()));
        s.resize(std::strlen(s.c_str()));
        items.push_back(s);
      }
      return items;
    }
    if (IsCheckList()) {
      int n = static_cast<int>(SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        // Item texts longer than 1023 characters come back cut to the buffer.
        char buf[1024] = {};
        LVITEMA it{};
        it.iSubItem = 0;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        SendMessageA(hwnd_, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
        items.push_back(buf);
      }
      return items;
    }
  }
  return m_.GetStrings(name);
}

// The model is written first; the window is reloaded only when the model accepts the lines.
bool TWinComponent::SetStrings(std::string_view name, const std::vector<std::string>& lines) {
  if (!m_.SetStrings(name, lines)) return false;
  if (!hwnd_) return true;
  if (SameText(name, "Lines") && (InheritsFrom("TMemo") || InheritsFrom("TRichEdit"))) {
    SetWindowTextA(hwnd_, JoinLines(lines).c_str());
  } else if (SameText(name, "Items")) {
    if (IsListBox()) {
      SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
      for (const auto& s : lines) SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    } else if (IsCombo() && !InheritsFrom("TPTShellCombo")) {
      std::string keep = WindowText(hwnd_);
      SendMessageA(hwnd_, CB_RESETCONTENT, 0, 0);
      for (const auto& s : lines) SendMessageA(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
      if (!(GetWindowLongA(hwnd_, GWL_STYLE) & CBS_DROPDOWNLIST)) SetWindowTextA(hwnd_, keep.c_str());
    } else if (IsCheckList()) {
      // New items get their (empty) check boxes from the list: no click of the user.
      const bool was = form_.raising_;
      // While raising_ is set, the list's notifications for the new items are not taken as user
      // clicks. The previous value is restored afterwards, so nested uses keep working.
      form_.raising_ = true;
      SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0);
      for (size_t i = 0; i < lines.size(); ++i) {
        std::string s = lines[i];
        LVITEMA it{};
        it.mask = LVIF_TEXT;
        it.iItem = static_cast<int>(i);
        it.pszText = s.data();
        SendMessageA(hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
      }
      form_.raising_ = was;
    }
  }
  return true;
}

bool TWinComponent::ItemSelected(size_t i) const {
  if (!hwnd_) return m_.ItemSelected(i);
  // LB_GETSEL gives a positive value for a selected item, 0 for an unselected one and -1 for a bad
  // index, so only a value above 0 counts.
  if (IsListBox()) return SendMessageA(hwnd_, LB_GETSEL, i, 0) > 0;
  if (IsCheckList()) return ListView_GetItemState(hwnd_, static_cast<int>(i), LVIS_SELECTED) != 0;
  return false;
}

// Model first, then window. A single-select list can only move its selection, so turning an item
// off changes nothing in that window.
void TWinComponent::SetItemSelected(size_t i, bool on) {
  m_.SetItemSelected(i, on);
  if (!hwnd_) return;
  if (IsListBox()) {
    if (GetWindowLongA(hwnd_, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) SendMessageA(hwnd_, LB_SETSEL, on, i);
    else if (on) SendMessageA(hwnd_, LB_SETCURSEL, i, 0);
  } else if (IsCheckList()) {
    // Selecting an item also focuses it; deselecting clears both flags.
    ListView_SetItemState(hwnd_, static_cast<int>(i), on ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
}

bool TWinComponent::ItemChecked(size_t i) const {
  if (!hwnd_ || !IsCheckList()) return m_.ItemChecked(i);
  return ListView_GetCheckState(hwnd_, static_cast<UINT>(i)) != 0;
}

void TWinComponent::SetItemChecked(size_t i, bool on) {
  m_.SetItemChecked(i, on);
  if (!hwnd_ || !IsCheckList()) return;
  // A check mark the engine sets is no click of the user: the list's
  // notification raises no OnClickCheck.
  const bool was = form_.raising_;
  // The flag is saved and restored around the change so that an enclosing setter's state survives.
  form_.raising_ = true;
  ListView_SetCheckState(hwnd_, static_cast<UINT>(i), on);
  form_.raising_ = was;
}

// Live node i is nodes_[i]; an index beyond the live nodes reads the model. Texts longer than 1023
// characters come back cut.
std::string TWinComponent::NodeText(size_t i) const {
  if (!hwnd_ || i >= nodes_.size()) return m_.NodeText(i);
  char buf[1024] = {};
  TVITEMA it{};
  it.mask = TVIF_TEXT;
  it.hItem = nodes_[i];
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(hwnd_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return buf;
}

void TWinComponent::SetNodeText(size_t i, std::string_view text) {
  m_.SetNodeText(i, text);
  if (!hwnd_ || i >= nodes_.size()) return;
  std::string t(text);
  TVITEMA it{};
  it.mask = TVIF_TEXT;
  it.hItem = nodes_[i];
  it.pszText = t.data();
  SendMessageA(hwnd_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

// Live parents come from nodeParents_: AppendNode stores -1 for a parent that was out of range,
// while FillTree stores the model's index as given.
int TWinComponent::NodeParent(size_t i) const {
  if (!hwnd_) return m_.NodeParent(i);
  return i < nodeParents_.size() ? nodeParents_[i] : -1;
}

// A linear search that returns -1 for any item not in nodes_, including null when nothing is
// selected.
int TWinComponent::NodeOf(HTREEITEM item) const {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i] == item) return static_cast<int>(i);
  return -1;
}

int TWinComponent::SelectedNode() const {
  if (!hwnd_) return m_.SelectedNode();
  return NodeOf(reinterpret_cast<HTREEITEM>(SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

// An index out of range, -1 included, changes only the model.
void TWinComponent::SelectNode(int i) {
  m_.SelectNode(i);
  if (hwnd_ && i >= 0 && static_cast<size_t>(i) < nodes_.size())
    SendMessageA(hwnd_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(nodes_[i]));
}

// Nodes are expanded in insertion order, so a parent is always expanded before the children
// appended after it.
void TWinComponent::ExpandAllNodes() {
  m_.ExpandAllNodes();
  for (HTREEITEM n : nodes_) SendMessageA(hwnd_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(n));
}

void TWinComponent::ClearNodes() {
  m_.ClearNodes();
  if (!hwnd_) return;
  const bool was = form_.raising_;  // the selection that goes with the nodes is no user's choice
  form_.raising_ = true;
  // Deleting TVI_ROOT removes every node, and the selection change this causes is sent while
  // raising_ is set.
  SendMessageA(hwnd_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  form_.raising_ = was;
  nodes_.clear();
  nodeParents_.clear();
}

// Appends to the model, then inserts the node last under its parent's live node. The live index
// (nodes_.size() - 1) is returned; it equals the model's index only while both lists stay in step,
// and without a window the model's index is returned.
int TWinComponent::AppendNode(std::string_view text, int parent) {
  int index = m_.AppendNode(text, parent);
  if (!hwnd_) return index;
  // A parent that is out of range becomes -1, so the node goes to the root.
  if (parent < 0 || static_cast<size_t>(parent) >= nodes_.size()) parent = -1;
  std::string t(text);
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent >= 0 ? nodes_[parent] : TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  // Image, selected image and param come from the zeroed struct, so a new node starts with picture
  // 0 and data 0.
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  ins.item.pszText = t.data();
  nodes_.push_back(reinterpret_cast<HTREEITEM>(SendMessageA(hwnd_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins))));
  nodeParents_.push_back(parent);
  return static_cast<int>(nodes_.size()) - 1;
}

void TWinComponent::SetNodeData(size_t i, int data) {
  m_.SetNodeData(i, data);
  if (!hwnd_ || i >= nodes_.size()) return;
  TVITEMA it{};
  it.mask = TVIF_PARAM;
  it.hItem = nodes_[i];
  // The int is stored as the item's lParam.
  it.lParam = data;
  SendMessageA(hwnd_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

int TWinComponent::NodePicture(size_t i) const {
  if (!hwnd_ || i >= nodes_.size()) return m_.NodePicture(i);
  TVITEMA it{};
  it.mask = TVIF_IMAGE;
  it.hItem = nodes_[i];
  SendMessageA(hwnd_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return it.iImage;
}

void TWinComponent::SetNodePicture(size_t i, int picture) {
  m_.SetNodePicture(i, picture);
  if (!hwnd_ || i >= nodes_.size()) return;
  TVITEMA it{};
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.hItem = nodes_[i];
  // The same picture is used selected and unselected, so the icon does not change when a node is
  // selected.
  it.iImage = it.iSelectedImage = picture;
  SendMessageA(hwnd_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

// Mouse releases and key releases of a tree view are its OnMouseUp and OnKeyUp.
// A click is tracked by the tree itself while the button is down (it may become a
// drag), and the release it takes from the queue never reaches the window: the
// release is raised once the press is handled, by then with the node selected, at
// the point of the press (a release that moved further would have been a drag).
LRESULT CALLBACK TWinComponent::TreeInputProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
  auto* c = reinterpret_cast<TWinComponent*>(self);
  // The tree runs its own mouse loop inside the default handling of the press. If the button is
  // already up when that returns, the release was swallowed and is raised here at the press point,
  // provided a handler has not destroyed the window meanwhile.
  if (msg == WM_LBUTTONDOWN) {
    LRESULT r = DefSubclassProc(w, msg, wp, lp);
    if (!(GetKeyState(VK_LBUTTON) & 0x8000) && IsWindow(w))
      c->RaiseTreeMouseUp(POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
    return r;
  }
  // A release that does reach the window is raised as it comes.
  if (msg == WM_LBUTTONUP) {
    LRESULT r = DefSubclassProc(w, msg, wp, lp);
    c->RaiseTreeMouseUp(POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
    return r;
  }
  if (msg == WM_KEYUP) {
    LRESULT r = DefSubclassProc(w, msg, wp, lp);
    TEventArgs a;
    // OnKeyUp carries the virtual-key code.
    a.key = static_cast<int>(wp);
    c->form_.Raise(*c, "OnKeyUp", a);
    return r;
  }
  return DefSubclassProc(w, msg, wp, lp);
}

// overSelectedIcon is true only when the point lies on the icon of the node that is now selected.
// A click on an icon selects that node, so the release reports true; a click on a label reports
// false.
void TWinComponent::RaiseTreeMouseUp(POINT client) {
  TVHITTESTINFO hit{};
  hit.pt = client;
  SendMessageA(hwnd_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  HTREEITEM selected = reinterpret_cast<HTREEITEM>(SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_CARET, 0));
  TEventArgs a;
  a.overSelectedIcon = (hit.flags & TVHT_ONITEMICON) && hit.hItem && hit.hItem == selected;
  // The point is recorded for the feature menu before the handler runs.
  NoteFeatureMenuPoint(hwnd_, client);
  form_.Raise(*this, "OnMouseUp", a);
}

int TWinComponent::SelLength() const {
  if (!hwnd_) return m_.SelLength();
  DWORD from = 0, to = 0;
  SendMessageA(hwnd_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  // EM_GETSEL gives the start and end of the selection, so a bare caret gives 0.
  return static_cast<int>(to - from);
}

std::optional<TScrollFacts> TWinComponent::VerticalScroll() const {
  if (!hwnd_) return m_.VerticalScroll();
  if (InheritsFrom("TMemo")) {
    // An edit's scroll bar keeps its initial range until the control first lays out
    // its text; the lines themselves are exact at once: the end shows when the last
    // line lies within the visible ones.
    int lines = static_cast<int>(SendMessageA(hwnd_, EM_GETLINECOUNT, 0, 0));
    int first = static_cast<int>(SendMessageA(hwnd_, EM_GETFIRSTVISIBLELINE, 0, 0));
    RECT r;
    SendMessageA(hwnd_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    // Visible lines are the format rectangle's height divided by the font's line height, at least
    // 1; 130 pixels at 13 per line gives 10.
    int visible = tm.tmHeight > 0 ? std::max(1, static_cast<int>((r.bottom - r.top) / tm.tmHeight)) : 1;
    return TScrollFacts{lines - 1, first, visible - 1};
  }
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(hwnd_, SB_VERT, &si)) return TScrollFacts{0, 0, 1};  // no scroll bar: the text fits
  // nPage is the visible span in scroll units; subtracting one matches the memo's form.
  return TScrollFacts{si.nMax, si.nPos, static_cast<int>(si.nPage) - 1};
}

// Paints an owner-drawn glyph button: the frame, then the glyph cell and caption centred together
// as one block, both shifted one pixel down and right while pushed, then a focus rectangle.
void TWinComponent::DrawGlyphButton(const DRAWITEMSTRUCT& di) {
  HDC dc = di.hDC;
  RECT r = di.rcItem;
  const bool pushed = di.itemState & ODS_SELECTED, disabled = di.itemState & ODS_DISABLED;
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  // The glyph: the first of NumGlyphs cells side by side (the second, when there is one,
  // is the disabled look); its bottom-left pixel is the transparent colour.
  BITMAP bm{};
  GetObjectA(picture_, sizeof bm, &bm);
  // A NumGlyphs below 1 is taken as 1.
  int cells = std::max(1, IntOf(m_.GetProp("NumGlyphs"), 1));
  // A 32x16 bitmap with NumGlyphs 2 gives 16x16 cells, and the second cell is drawn when the
  // button is disabled.
  int gw = bm.bmWidth / cells, gh = bm.bmHeight;
  int cell = disabled && cells > 1 ? 1 : 0;
  std::string caption = WindowText(hwnd_);
  SIZE text{0, 0};
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
  GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
  const int spacing = caption.empty() ? 0 : 4, shift = pushed ? 1 : 0;
  // Glyph, gap and text are centred as one block. In a 100-pixel button with a 16-pixel glyph, a
  // 4-pixel gap and 40 pixels of text, x = left + (100 - 16 - 4 - 40) / 2 = left + 20.
  int x = r.left + (r.right - r.left - gw - spacing - text.cx) / 2 + shift;
  int y = r.top + (r.bottom - r.top - gh) / 2 + shift;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ oldBmp = SelectObject(mem, picture_);
  // The transparent colour is read from the bottom-left pixel of the chosen cell, not of the whole
  // bitmap.
  COLORREF transparent = GetPixel(mem, cell * gw, gh - 1);
  LateTransparentBlt(dc, x, y, gw, gh, mem, cell * gw, 0, gw, gh, transparent);
  SelectObject(mem, oldBmp);
  DeleteDC(mem);
  // The text starts just after the glyph and gap and is centred vertically over the button's
  // height.
  RECT tr{x + gw + spacing, r.top + shift, r.right, r.bottom + shift};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  DrawTextA(dc, caption.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, oldFont);
  if (di.itemState & ODS_FOCUS) {
    RECT fr = r;
    // The focus rectangle sits 4 pixels inside the frame.
    InflateRect(&fr, -4, -4);
    DrawFocusRect(dc, &fr);
  }
}
}  // namespace tarn
