/*
 * Turns a loaded model form into a live top-level window with one native control per model
 * component, and keeps the two in step. Property reads and writes go to the window while one
 * exists and to the model otherwise. Realize must run before any window exists. Control
 * notifications arrive through FormProc, or are forwarded by containers to HandleNotification, and
 * become named events ("OnClick", "OnChange", ...) that Raise hands to the single event sink.
 * FormProc also handles the default and cancel keys, the once-a-second progress tick, background
 * painting and close requests, which hide the window rather than destroy it.
 */
#include "dialogs/win32/WinForm.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "common/Strings.h"
#include "dialogs/win32/WinControlKit.h"
#include "dialogs/win32/WinDialogHost.h"
#include "dialogs/win32/WinTray.h"

namespace tarn {

using namespace winui;

// Lookup order is system colour names first, read live through GetSysColor, then fixed names, then
// numbers. Names match in any case because the text is upper-cased, so "clRed" finds "CLRED".
COLORREF ColorOf(std::string_view text, COLORREF fallback) {
  static const std::map<std::string, int> kSystem = {
      {"CLBTNFACE", COLOR_BTNFACE},     {"CLWINDOW", COLOR_WINDOW},       {"CLWINDOWTEXT", COLOR_WINDOWTEXT},
      {"CLBTNTEXT", COLOR_BTNTEXT},     {"CLHIGHLIGHT", COLOR_HIGHLIGHT}, {"CLHIGHLIGHTTEXT", COLOR_HIGHLIGHTTEXT},
      {"CLBTNSHADOW", COLOR_BTNSHADOW}, {"CLGRAYTEXT", COLOR_GRAYTEXT},   {"CLINFOBK", COLOR_INFOBK},
      {"CLINFOTEXT", COLOR_INFOTEXT},   {"CLACTIVECAPTION", COLOR_ACTIVECAPTION}};
  static const std::map<std::string, COLORREF> kNamed = {
      {"CLBLACK", RGB(0, 0, 0)},        {"CLWHITE", RGB(255, 255, 255)}, {"CLRED", RGB(255, 0, 0)},
      {"CLLIME", RGB(0, 255, 0)},       {"CLBLUE", RGB(0, 0, 255)},      {"CLNAVY", RGB(0, 0, 128)},
      {"CLGREEN", RGB(0, 128, 0)},      {"CLMAROON", RGB(128, 0, 0)},    {"CLGRAY", RGB(128, 128, 128)},
      {"CLSILVER", RGB(192, 192, 192)}, {"CLYELLOW", RGB(255, 255, 0)},  {"CLTEAL", RGB(0, 128, 128)},
      {"CLPURPLE", RGB(128, 0, 128)},   {"CLOLIVE", RGB(128, 128, 0)},   {"CLAQUA", RGB(0, 255, 255)},
      {"CLFUCHSIA", RGB(255, 0, 255)}};
  std::string up = UpperCase(text);
  if (auto it = kSystem.find(up); it != kSystem.end()) return GetSysColor(it->second);
  if (auto it = kNamed.find(up); it != kNamed.end()) return it->second;
  std::string t(text);
  // Delphi's '$' hex prefix is turned into "0x" so that strtoul with base 0 reads it as hex.
  // Example: "$00FF8000" becomes 0x00FF8000, which is red 0x00, green 0x80, blue 0xFF.
  if (!t.empty() && t[0] == '$') t = "0x" + t.substr(1);
  char* end = nullptr;
  unsigned long v = std::strtoul(t.c_str(), &end, 0);
  // Empty text, or text with anything left after the number (such as "12px" or a name not in
  // either table), gives the fallback.
  if (t.empty() || (end && *end)) return fallback;
  if (v & 0xFF000000u) return fallback;  // system colour numbers other than the named ones
  return static_cast<COLORREF>(v);      // Delphi colours are 0x00BBGGRR like COLORREF
}

// ---- TWinForm

TWinForm::TWinForm(std::unique_ptr<TModelForm> model) : model_(std::move(model)) {
  // Creates one component per model component, at the same index. comps_ is declared after model_,
  // so the components, which hold references into the model, are destroyed before it.
  for (size_t i = 0; i < model_->ComponentCount(); ++i)
    comps_.push_back(std::make_unique<TWinComponent>(*model_->Model(i), *this));
}

// Clearing GWLP_USERDATA first makes the messages DestroyWindow sends reach FormProc with no form,
// so they go straight to DefWindowProc. The GDI objects are deleted only after the windows that
// use them are gone.
TWinForm::~TWinForm() {
  if (hwnd_) {
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  for (auto& c : comps_) {
    if (c->font_) DeleteObject(c->font_);
    if (c->brush_) DeleteObject(c->brush_);
    if (c->picture_) DeleteObject(c->picture_);
  }
  if (font_) DeleteObject(font_);
  if (background_) DeleteObject(background_);
}

// While a window exists, Caption and the geometry come from it, in screen coordinates, and Width
// and Height are the outer size. Everything else, and everything before Realize, comes from the
// model.
std::optional<std::string> TWinForm::GetProp(std::string_view name) const {
  if (hwnd_) {
    if (SameText(name, "Caption")) return WindowText(hwnd_);
    if (SameText(name, "Left") || SameText(name, "Top") || SameText(name, "Width") || SameText(name, "Height")) {
      RECT r;
      GetWindowRect(hwnd_, &r);
      int v = SameText(name, "Left") ? r.left : SameText(name, "Top") ? r.top : SameText(name, "Width") ? r.right - r.left
                                                                                                        : r.bottom - r.top;
      return std::to_string(v);
    }
  }
  return model_->GetProp(name);
}

// The model must accept the value first. If it refuses, the result is false and the window is left
// untouched. Left and Top are both read back from the model, so changing one keeps the other.
bool TWinForm::SetProp(std::string_view name, std::string_view text) {
  if (!model_->SetProp(name, text)) return false;
  if (hwnd_) {
    if (SameText(name, "Caption")) SetWindowTextA(hwnd_, std::string(text).c_str());
    if (SameText(name, "Left") || SameText(name, "Top"))
      SetWindowPos(hwnd_, nullptr, IntOf(model_->GetProp("Left"), 0), IntOf(model_->GetProp("Top"), 0), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return true;
}

TWinComponent* TWinForm::ComponentOf(HWND w) const {
  // Without this check, a null handle would match every component whose window was never created.
  if (!w) return nullptr;
  for (const auto& c : comps_)
    if (c->hwnd_ == w) return c.get();
  return nullptr;
}

HBRUSH TWinForm::BackgroundOf(const TWinComponent& c) const {
  // The nearest ancestor with its own brush wins. Otherwise the form's brush is used, else the
  // system button-face brush, which must not be deleted.
  for (TModelComponent* p = c.Model().Parent(); p; p = p->Parent())
    for (const auto& pc : comps_)
      if (&pc->Model() == p && pc->brush_) return pc->brush_;
  return background_ ? background_ : GetSysColorBrush(COLOR_BTNFACE);
}

void TWinForm::Raise(TWinComponent& c, std::string_view event, const TEventArgs& args) {
  // While a handler runs, events caused by its own control changes are dropped. The catch clears
  // the flag so that an exception does not block every later event.
  if (!sink_ || raising_) return;
  // A handler that changes controls causes notifications of its own; the bindings
  // run what depends on them themselves.
  raising_ = true;
  try {
    sink_(c, event, args);
  } catch (...) {
    raising_ = false;
    throw;
  }
  raising_ = false;
}

bool TWinForm::HandleNotification(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  *result = 0;
  if (msg == WM_COMMAND || msg == WM_NOTIFY) {
    // For WM_NOTIFY, lp points to an NMHDR naming the sender.
    HWND from = msg == WM_COMMAND ? reinterpret_cast<HWND>(lp) : reinterpret_cast<NMHDR*>(lp)->hwndFrom;
    TWinComponent* c = ComponentOf(from);
    if (!c && msg == WM_COMMAND && from) c = ComponentOf(GetParent(from));  // the combo box inside a ComboBoxEx
    // Folder controls take every WM_COMMAND and WM_NOTIFY they send. Only those their Notify
    // reports as a change become OnChange, and true is returned either way.
    if (c && c->folder_) {
      TEventArgs a;
      if (c->folder_->Notify(msg, wp, lp, &a)) Raise(*c, "OnChange", a);
      return true;
    }
  }
  if (msg == WM_COMMAND) {
    HWND w = reinterpret_cast<HWND>(lp);
    TWinComponent* c = ComponentOf(w);
    if (!c) return false;
    const UINT code = HIWORD(wp);
    if (c->IsListBox() && code == LBN_SELCHANGE) Raise(*c, "OnClick");
    else if (c->IsCombo() && code == CBN_SELCHANGE) {
      // The selection is the combo box's text only after this notification.
      int i = static_cast<int>(SendMessageA(w, CB_GETCURSEL, 0, 0));
      if (i >= 0) {
        int len = static_cast<int>(SendMessageA(w, CB_GETLBTEXTLEN, i, 0));
        // One extra byte for the terminator. The resize then trims the string back to the text
        // actually copied.
        std::string s(static_cast<size_t>(std::max(len, 0)) + 1, '\0');
        SendMessageA(w, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data()));
        s.resize(std::strlen(s.c_str()));
        SetWindowTextA(w, s.c_str());
      }
      // The event order is OnClick, then OnChange, both after the text is updated.
      Raise(*c, "OnClick");
      Raise(*c, "OnChange");
    } else if (c->IsCombo() && code == CBN_EDITCHANGE) Raise(*c, "OnChange");
    else if ((code == EN_CHANGE) && (c->InheritsFrom("TEdit") || c->InheritsFrom("TMaskEdit") ||
                                     c->InheritsFrom("TMemo") || c->InheritsFrom("TRichEdit")))
      Raise(*c, "OnChange");
    else if (code == BN_CLICKED || code == STN_CLICKED) {
      // Shapes report a click as OnMouseUp; every other button or static reports OnClick.
      if (c->InheritsFrom("TShape")) Raise(*c, "OnMouseUp");
      else Raise(*c, "OnClick");
    }
    // True for every command from a known component, even for codes that raise no event.
    return true;
  }
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    TWinComponent* c = ComponentOf(hdr->hwndFrom);
    if (!c) return false;
    if (c->IsTree() && hdr->code == TVN_SELCHANGEDA) {
      TEventArgs a;
      // The new item's node index, or -1 if it is not one of the component's nodes.
      a.node = c->NodeOf(reinterpret_cast<NMTREEVIEWA*>(lp)->itemNew.hItem);
      Raise(*c, "OnChange", a);
    } else if (c->IsCheckList() && hdr->code == LVN_ITEMCHANGED) {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
      if (nm->uChanged & LVIF_STATE) {
        // XOR keeps only the state bits that changed. One notification can raise both events, with
        // the check-box event first.
        if ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK) Raise(*c, "OnClickCheck");
        if ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED) Raise(*c, "OnClick");
      }
    } else if (c->InheritsFrom("TPageControl") && hdr->code == TCN_SELCHANGE) {
      // Counts the page control's tab sheets that have windows, in component order, and shows only
      // the one at the selected tab index.
      int sel = TabCtrl_GetCurSel(hdr->hwndFrom), i = 0;
      for (auto& s : comps_)
        if (s->Model().Parent() == &c->Model() && s->InheritsFrom("TTabSheet") && s->hwnd_)
          ShowWindow(s->hwnd_, i++ == sel ? SW_SHOW : SW_HIDE);
    } else if (hdr->code == EN_LINK) {
      auto* link = reinterpret_cast<ENLINK*>(lp);
      if (link->msg == WM_LBUTTONUP) {
        // The link's address, not its text: the page kept where each link stands.
        TEventArgs a;
        a.itemPath = HtmlLinkAt(hdr->hwndFrom, link->chrg.cpMin);
        // A click where no address was recorded raises nothing.
        if (!a.itemPath.empty()) Raise(*c, "OnHotSpotClick", a);
      }
    }
    return true;
  }
  if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
    TWinComponent* c = ComponentOf(reinterpret_cast<HWND>(lp));
    if (c && c->InheritsFrom("TTrackBar")) Raise(*c, "OnChange");
    // True for any scroll message from a known component, even one that is not a trackbar.
    return c != nullptr;
  }
  if (msg == WM_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    TWinComponent* c = ComponentOf(di->hwndItem);
    // Only controls with a picture are owner-drawn here; the rest keep their default drawing.
    if (!c || !c->picture_) return false;
    c->DrawGlyphButton(*di);
    *result = TRUE;
    return true;
  }
  if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) {
    HDC dc = reinterpret_cast<HDC>(wp);
    TWinComponent* c = ComponentOf(reinterpret_cast<HWND>(lp));
    if (c && (c->InheritsFrom("TEdit") || c->InheritsFrom("TMemo"))) return false;  // read-only edits
    SetBkMode(dc, TRANSPARENT);
    if (c) {
      // The text colour comes from Font.Color, defaulting to clWindowText. An unreadable colour
      // falls back to the system window-text colour.
      COLORREF text = ColorOf(c->Model().GetProp("Font.Color").value_or("clWindowText"), GetSysColor(COLOR_WINDOWTEXT));
      SetTextColor(dc, text);
    }
    *result = reinterpret_cast<LRESULT>(c ? BackgroundOf(*c) : background_ ? background_ : GetSysColorBrush(COLOR_BTNFACE));
    return true;
  }
  return false;
}

LRESULT CALLBACK TWinForm::FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // The pointer is null until Realize stores it, and again after the destructor clears it, so
  // those messages get default handling.
  auto* f = reinterpret_cast<TWinForm*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  if (f) {
    LRESULT r = 0;
    switch (msg) {
      case WM_COMMAND:
        // lp is 0 for commands that come from no control window; IDOK and IDCANCEL are the
        // keyboard's Enter and Escape.
        if (lp == 0 && (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK)) {
          // Enter and Escape through the dialog manager's keyboard handling: the
          // default and cancel buttons of the design.
          const char* prop = LOWORD(wp) == IDOK ? "Default" : "Cancel";
          // The first enabled, visible component flagged Default (or Cancel) is clicked. BM_CLICK
          // sends the same BN_CLICKED a mouse click would. With none flagged, the key does
          // nothing.
          for (auto& c : f->comps_)
            if (c->hwnd_ && TrueText(c->Model().GetProp(prop)) && IsWindowEnabled(c->hwnd_) &&
                IsWindowVisible(c->hwnd_)) {
              SendMessageA(c->hwnd_, BM_CLICK, 0, 0);
              break;
            }
          return 0;
        }
        if (f->HandleNotification(msg, wp, lp, &r)) return r;
        break;
      case WM_TIMER:
        if (wp == kProgressTimer) {
          // The progress tick: the timer stays stopped while the display refreshes.
          KillTimer(w, kProgressTimer);
          if (f->tick_) f->tick_();
          // Restarted only if the window still exists after the tick.
          if (IsWindow(w)) SetTimer(w, kProgressTimer, kProgressTickMs, nullptr);
          return 0;
        }
        break;
      case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(w, &rc);
        // Returning 1 tells the system the background is erased.
        FillRect(reinterpret_cast<HDC>(wp), &rc, f->background_ ? f->background_ : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
      }
      case kScrolledMessage:  // a watched memo or rich edit scrolled (ScrollWatchProc)
        // lp carries a component pointer. Matching it against the list means an unknown pointer
        // raises nothing.
        for (auto& c : f->comps_)
          if (reinterpret_cast<LPARAM>(c.get()) == lp) f->Raise(*c, "OnScroll");
        return 0;
      case DM_GETDEFID:
        // Reports the first component flagged Default as the default button; 0 means there is
        // none.
        for (auto& c : f->comps_)
          if (c->hwnd_ && TrueText(c->Model().GetProp("Default")))
            return MAKELRESULT(GetDlgCtrlID(c->hwnd_), DC_HASDEFID);
        return 0;
      case WM_SYSCOMMAND:
        // The low four bits of WM_SYSCOMMAND's wParam are used by the system, so they are masked
        // off before comparing.
        if ((wp & 0xFFF0) == kAboutCommand) {
          MessageBoxA(w,
                      "Tarnwickdale Wizard\r\n\r\nThis setup was made with Tarnwickdale, the run-time engine that "
                      "installs, maintains, repairs and removes the product.",
                      "Tarnwickdale Wizard", MB_OK | MB_ICONINFORMATION);
          return 0;
        }
        if ((wp & 0xFFF0) == SC_MINIMIZE) {
          // Minimised while the tray icon shows: the engine goes to the tray.
          LRESULT done = DefWindowProcA(w, msg, wp, lp);
          MinimizedByUser(w);
          return done;
        }
        break;
      case WM_CLOSE:
        // A wizard dialog is never closed by the user: the engine hides it.
        if (!f->state_.mayClose && TrayIconVisible()) {
          RestoreFromTray();
          return 0;
        }
        // Without a tray icon, the window is shown again and brought to the front instead of
        // closing. Only mayClose lets it hide.
        if (!f->state_.mayClose) {
          ShowWindow(w, SW_SHOW);
          SetForegroundWindow(w);
          return 0;
        }
        ShowWindow(w, SW_HIDE);
        return 0;
      default:
        // Other messages go to HandleNotification only when ForwardedToTheForm selects them.
        if (ForwardedToTheForm(msg) && f->HandleNotification(msg, wp, lp, &r)) return r;
        break;
    }
  }
  return DefWindowProcA(w, msg, wp, lp);
}

void TWinForm::Realize() {
  // A successful first call makes later calls return here. After a failed creation, hwnd_ stays
  // null and the next call tries again.
  if (hwnd_) return;
  RegisterClasses();
  // The window class is registered once per process, on the first Realize.
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hIcon = LoadIcon(GetModuleHandleA(nullptr), MAKEINTRESOURCE(1));
    wc.lpfnWndProc = FormProc;
    wc.lpszClassName = kFormClass;
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  TModelForm& m = *model_;
  // Sizes come from ClientWidth and ClientHeight, else Width and Height, else 470 by 200.
  // AdjustWindowRectEx then grows that client size into the outer size for this style.
  int cw = IntOf(m.GetProp("ClientWidth"), IntOf(m.GetProp("Width"), 470));
  int ch = IntOf(m.GetProp("ClientHeight"), IntOf(m.GetProp("Height"), 200));
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  // Without BorderIcons in the design, the minimise box is kept.
  std::string icons = m.GetProp("BorderIcons").value_or("[biSystemMenu,biMinimize]");
  if (icons.find("biMinimize") != std::string::npos) style |= WS_MINIMIZEBOX;
  DWORD ex = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
  RECT r{0, 0, cw, ch};
  AdjustWindowRectEx(&r, style, FALSE, ex);
  font_ = FontOf(m);
  std::string color = m.GetProp("Color").value_or("clBtnFace");
  // Only a colour other than clBtnFace gets its own brush. A null brush means the system
  // button-face brush.
  if (!SameText(color, "clBtnFace")) background_ = CreateSolidBrush(ColorOf(color, GetSysColor(COLOR_BTNFACE)));
  std::string caption = m.GetProp("Caption").value_or("");
  hwnd_ = CreateWindowExA(ex, kFormClass, caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                          r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!hwnd_) return;
  // Stored only after creation, so messages sent during CreateWindowExA get default handling.
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetTimer(hwnd_, kProgressTimer, kProgressTickMs, nullptr);  // the progress tick, for the window's life
  // The system menu: Close greyed (the engine hides its dialogs itself), and an About item.
  if (HMENU sys = GetSystemMenu(hwnd_, FALSE)) {
    EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(sys, MF_STRING, kAboutCommand, "About Tarnwickdale Wizard...");
  }
  // Controls in component order (a parent always comes before its children), then
  // the tab order: windowed controls of each parent sorted by TabOrder.
  for (auto& c : comps_) {
    // A component goes into its parent's client window if that window exists, otherwise onto the
    // form itself.
    HWND parent = hwnd_;
    if (TModelComponent* p = c->Model().Parent())
      for (auto& pc : comps_)
        if (&pc->Model() == p && pc->ClientWindow()) parent = pc->ClientWindow();
    c->Create(parent);
  }
  std::map<HWND, std::vector<std::pair<int, HWND>>> byParent;
  // Tab stops and containers are grouped by their real parent window. A missing TabOrder sorts
  // last, and the stable sort keeps component order for ties.
  for (auto& c : comps_)
    if (c->hwnd_ && (GetWindowLongA(c->hwnd_, GWL_STYLE) & WS_TABSTOP || c->client_))
      byParent[GetParent(c->hwnd_)].push_back({IntOf(c->Model().GetProp("TabOrder"), 1 << 20), c->hwnd_});
  for (auto& [parent, list] : byParent) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each window is placed right after the previous one, so the z-order, which dialog keyboard
    // navigation follows, equals the tab order.
    HWND after = HWND_TOP;
    for (auto& [order, w] : list) {
      SetWindowPos(w, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      after = w;
    }
  }
  // Only the active page of a page control shows.
  for (auto& pc : comps_) {
    if (!pc->InheritsFrom("TPageControl") || !pc->hwnd_) continue;
    std::string active = pc->Model().GetProp("ActivePage").value_or("");
    // sel stays 0, the first sheet, when ActivePage names no sheet.
    int i = 0, sel = 0;
    for (auto& s : comps_)
      if (s->Model().Parent() == &pc->Model() && s->InheritsFrom("TTabSheet")) {
        if (SameText(s->Name(), active)) sel = i;
        ++i;
      }
    TabCtrl_SetCurSel(pc->hwnd_, sel);
    i = 0;
    for (auto& s : comps_)
      if (s->Model().Parent() == &pc->Model() && s->InheritsFrom("TTabSheet") && s->hwnd_)
        ShowWindow(s->hwnd_, i++ == sel ? SW_SHOW : SW_HIDE);
  }
}

std::unique_ptr<TForm> BuildWinForm(const TDesignComponent& root) {
  return std::make_unique<TWinForm>(BuildModelForm(root));
}

}  // namespace tarn

