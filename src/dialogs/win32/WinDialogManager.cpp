#include "dialogs/win32/WinDialogManager.h"
#include "common/win32/MessagePump.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "common/Strings.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/HtmlView.h"
#include "dialogs/win32/WinDialogHost.h"
#include "dialogs/win32/WinForm.h"
#include "dialogs/win32/WinTray.h"
#include "script/LauncherState.h"
#include "script/Translations.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// Restores the process's current directory on every path out.
class TDirectoryScope {
 public:
  explicit TDirectoryScope(const std::string& dir) {
    char buf[MAX_PATH + 1] = {};
    if (GetCurrentDirectoryA(sizeof buf, buf)) saved_ = buf;
    if (!dir.empty()) SetCurrentDirectoryA(dir.c_str());
  }
  ~TDirectoryScope() {
    if (!saved_.empty()) SetCurrentDirectoryA(saved_.c_str());  // fails harmlessly when it is gone
  }
  TDirectoryScope(const TDirectoryScope&) = delete;
  TDirectoryScope& operator=(const TDirectoryScope&) = delete;

 private:
  std::string saved_;
};

}  // namespace

TWinDialogManager::TWinDialogManager(IDialogHost& host) : env_{Variables(), DesignedTextStore(), host, "", "", "", {}} {}

void TWinDialogManager::RefreshEnv() {
  DesignedTextStore().SetExpander([](std::string_view text) { return Variables().ExpandParameter(text); });
  env_.dataFolder = DialogDataFolder();
  env_.language = Translations().CurrentLanguage();
  env_.wizardCaption = WizardCaption(Launcher().Title, Launcher().Logo);
}

TWinForm* TWinDialogManager::Find(std::string_view key) const { return dynamic_cast<TWinForm*>(FindDialog(key)); }

void TWinDialogManager::OnEvent(TWinForm& form, TComponent& control, std::string_view event, const TEventArgs& args) {
  TDialogBindings b(form, form.DialogState(), env_);
  if (event == "OnScroll") {
    b.CheckReadToEnd(control);
    return;
  }
  TControlState* s = control.State();
  if (!s) return;
  if (event == "OnHotSpotClick") {
    // Links of the HTML viewer: sounds, programs, mail and web addresses are the
    // system's; other links are left to the viewer.
    if (!s->AttachedHandler(event).empty())
      FollowHotSpot(reinterpret_cast<HWND>(control.WindowHandle()), args.itemPath);
    return;
  }
  std::string handler = s->AttachedHandler(event);
  if (!handler.empty()) b.Fire(handler, control, args);
  // A message sent from another thread or process (a click by an automation tool)
  // is handled inside GetMessage, which does not return for it: wake the modal
  // wait so that it sees the new result.
  if (form.DialogState().resultCode != kDialogWaiting) PostMessageA(form.Window(), WM_NULL, 0, 0);
}

namespace {

// A pending meta refresh: once its delay has passed, the viewer loads the target
// when it still shows the page that asked for it, and the dialog takes its title.
struct TMetaRefresh {
  TWinForm* form;
  TComponent* viewer;
  std::string page, target;
};
std::map<UINT_PTR, TMetaRefresh>& MetaRefreshes() {
  static std::map<UINT_PTR, TMetaRefresh> pending;
  return pending;
}

void CALLBACK MetaRefreshTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto it = MetaRefreshes().find(id);
  if (it == MetaRefreshes().end()) return;
  TMetaRefresh r = it->second;
  MetaRefreshes().erase(it);
  bool alive = false;  // the dialogs may have been freed meanwhile (shutdown)
  for (size_t i = 0; i < Dialogs().Count(); ++i) alive = alive || Dialogs().FormAt(i) == r.form;
  if (!alive) return;
  HWND w = reinterpret_cast<HWND>(r.viewer->WindowHandle());
  std::optional<THtmlViewerPage> shown = HtmlViewerPage(w);
  if (!shown || shown->path != r.page) return;  // the user went elsewhere meanwhile
  if (std::optional<std::string> title = LoadMetaRefreshTarget(*r.viewer, r.target)) r.form->SetProp("Caption", *title);
}

}  // namespace

void TWinDialogManager::StartMetaRefreshes(TWinForm& form) {
  for (size_t i = 0; i < form.ComponentCount(); ++i) {
    TComponent* c = form.ComponentAt(i);
    if (!c->InheritsFrom("THTMLViewer") || !c->WindowHandle()) continue;
    std::optional<THtmlViewerPage> page = HtmlViewerPage(reinterpret_cast<HWND>(c->WindowHandle()));
    if (!page || !page->refresh || page->refresh->url.empty()) continue;
    std::string target = MetaRefreshTarget(page->refresh->url, env_.dataFolder);
    if (!env_.host.FileExists(target)) continue;
    UINT delay = static_cast<UINT>(std::max(0, page->refresh->delaySeconds)) * 1000u;
    UINT_PTR id = SetTimer(nullptr, 0, std::max(delay, 10u), MetaRefreshTimer);
    if (id) MetaRefreshes()[id] = TMetaRefresh{&form, c, page->path, target};
  }
}

void TWinDialogManager::PrepareDialog(std::string_view key) {
  TWinForm* f = Find(key);
  if (!f) return;
  RefreshEnv();
  f->Realize();
  f->SetEventSink([this, f](TWinComponent& c, std::string_view event, const TEventArgs& a) { OnEvent(*f, c, event, a); });
  f->SetTickSink([this, f] { ProgressTick(*f); });
  TDialogBindings(*f, f->DialogState(), env_).Prepare();
  StartMetaRefreshes(*f);
}

void TWinDialogManager::ReleaseDialog(std::string_view key) {
  TWinForm* f = Find(key);
  if (!f) return;
  lastUnbound_ = f->Window();
  TDialogBindings(*f, f->DialogState(), env_).Release();
}

void TWinDialogManager::HideForm(TWinForm& form) {
  form.DialogState().mayClose = true;
  if (form.Window()) ShowWindow(form.Window(), SW_HIDE);
  if (shown_ && shown_->Window()) ShowWindow(shown_->Window(), SW_HIDE);
  if (lastUnbound_ && lastUnbound_ != form.Window()) ShowWindow(lastUnbound_, SW_HIDE);
  PumpPendingMessages();
}

// Shows the new dialog before the previous one hides, so the wizard never flickers
// through an empty screen.
void TWinDialogManager::Present(TWinForm& form, bool wasVisible) {
  (void)wasVisible;
  form.DialogState().mayClose = false;
  HWND w = form.Window();
  // While the engine sits in the notification area the dialog is only recorded.
  ShowOrDefer(w);
  if (shown_ && shown_ != &form) {
    TWinForm* previous = shown_;
    shown_ = nullptr;
    HideForm(*previous);
  }
  shown_ = &form;
  ShowOrDefer(w);
}

TShowResult TWinDialogManager::ShowDialog(std::string_view key, bool modal) {
  TWinForm* f = Find(key);
  if (!f) return {kDialogNext, {}, 0};
  f->DialogState().cancelRequested = false;
  SetCancelRequested(false);
  TDirectoryScope dir(DialogDataFolder());
  currentKey_ = std::string(key);
  f->Realize();
  HWND w = f->Window();
  if (!w) throw std::runtime_error("The dialog window could not be created");
  const bool wasVisible = IsWindowVisible(w);
  // Placement: the first dialog and every dialog of a new size are centred; a run
  // of equally sized dialogs stays where the user left the window. The window is
  // moved, never re-created (its controls and their subclassing stay).
  RECT r;
  GetWindowRect(w, &r);
  SIZE size{r.right - r.left, r.bottom - r.top};
  if (!recentre_ && (size.cx != lastSize_.cx || size.cy != lastSize_.cy)) recentre_ = true;
  if (recentre_) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int x = work.left + (work.right - work.left - size.cx) / 2, y = work.top + (work.bottom - work.top - size.cy) / 2;
    SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    lastSize_ = size;
  } else {
    SetWindowPos(w, nullptr, lastPos_.x, lastPos_.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  recentre_ = false;
  TDialogBindings(*f, f->DialogState(), env_).Show();
  // A text that fits counts as read at once: checked before the window shows (an edit
  // knows its lines already) and again once it shows (a rich edit lays out then).
  TDialogBindings(*f, f->DialogState(), env_).CheckWatchedControls();
  TShowResult result;
  if (modal) {
    f->DialogState().resultCode = kDialogWaiting;
    Present(*f, wasVisible);
    TDialogBindings(*f, f->DialogState(), env_).CheckWatchedControls();
    MSG msg;
    while (f->DialogState().resultCode == kDialogWaiting) {
      BOOL got = GetMessageA(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1 || !IsWindow(w)) {
        // The message loop ends (WM_QUIT) or the window is gone: a cancel, and the
        // quit goes on to the loop above.
        f->DialogState().resultCode = kDialogCancel;
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (!IsDialogMessageA(w, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    result.code = f->DialogState().resultCode;
    if (result.code == kDialogCustom) result.custom = f->DialogState().customResult;
    currentKey_.clear();
  } else {
    result.code = kDialogNotModal;
    result.window = reinterpret_cast<uintptr_t>(w);
    Present(*f, wasVisible);
    TDialogBindings(*f, f->DialogState(), env_).CheckWatchedControls();
  }
  GetWindowRect(w, &r);
  lastPos_ = {r.left, r.top};
  return result;
}

void TWinDialogManager::HideDialog(std::string_view extraKey) {
  for (std::string key : {currentKey_, std::string(extraKey)}) {
    TWinForm* f = key.empty() ? nullptr : Find(key);
    if (!f) continue;
    HideForm(*f);
    if (TrayState().restoreWindow == f->Window()) TrayState().restoreWindow = nullptr;
    if (TrayState().deferred == f->Window()) TrayState().deferred = nullptr;
    if (shown_ == f) shown_ = nullptr;
    currentKey_.clear();
    if (f->Window()) {
      RECT r;
      GetWindowRect(f->Window(), &r);
      lastPos_ = {r.left, r.top};
    }
  }
}

void TWinDialogManager::LockWindowUpdate(uintptr_t window) { ::LockWindowUpdate(reinterpret_cast<HWND>(window)); }

}  // namespace tarn
