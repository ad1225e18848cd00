// The wizard commands: `Display Dialog` and `Hide Dialog`. Navigation between the
// dialogs of a `Wizard Loop` is the execution loop's (script/mscriptexec.cpp); these
// handlers set its direction from each dialog's result.
#include <string>

#include "common/Strings.h"
#include "dialogs/DialogManager.h"
#include "platform/Platform.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "script/ScriptState.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

namespace tarn {

std::string DialogResultWord(int code, std::string_view custom) {
  switch (code) {
    case kDialogNotModal: return "NOTMODAL";
    case kDialogCancel: return "CANCEL";
    case kDialogNext: return "NEXT";
    case kDialogBack: return "BACK";
    case kDialogCustom: return UpperCase(custom);
    default: return "RESULT" + std::to_string(code);
  }
}

namespace {

// The manager that shows dialogs, or none: silent runs and a process without a
// window host show nothing.
IDialogManager* Shown(const TCommandContext& c) { return c.Vars().Silent() ? nullptr : Platform().dialogs; }

void SetWindowHandle(TCommandContext& c, uintptr_t window, const char* origin) {
  ScriptState().Wizard.nonModalWindow = window;
  c.Vars().DefineVariable("WINDOWHANDLE", std::to_string(window), origin);
}

// Unlocks the window locked for preparation on every path out.
class TUpdateLock {
 public:
  TUpdateLock(IDialogManager* m, uintptr_t window) : m_(window ? m : nullptr) {
    if (m_) m_->LockWindowUpdate(window);
  }
  ~TUpdateLock() {
    if (m_) m_->LockWindowUpdate(0);
  }
  TUpdateLock(const TUpdateLock&) = delete;
  TUpdateLock& operator=(const TUpdateLock&) = delete;

 private:
  IDialogManager* m_;
};

void DisplayDialog(TCommandContext& c) {
  TVariableManager& v = c.Vars();
  TWizardNavigation& w = ScriptState().Wizard;
  // Skip test: the condition variable's truth equals the skip value's.
  std::string condition = c.Raw(4);
  if (!condition.empty()) {
    std::string value = v.GetVariable(TVariableManager::NameIn(condition));
    if (IsTrue(value) == IsTrue(c.Raw(6))) return;
  }
  IDialogManager* m = Shown(c);
  const std::string key = std::to_string(c.Line());
  if (!w.pendingRelease.empty()) {
    if (m) m->ReleaseDialog(w.pendingRelease);
    w.pendingRelease.clear();
  }
  if (m) {
    TUpdateLock lock(m, w.nonModalWindow);
    m->PrepareDialog(key);
  }
  const bool modal = w.mode || IsTrue(c.Raw(3));
  // Nothing shown (silent): every display, modal or not, is NEXT and leaves no window.
  TShowResult r;
  SetCancelRequested(false);  // every display starts without a cancel, also one that shows nothing
  if (m) {
    r = m->ShowDialog(key, modal);
    if (!modal) r.code = kDialogNotModal;
  }
  if (modal) {
    w.pendingRelease = key;
    if (!w.mode) SetWindowHandle(c, 0, "Display Dialog");
  } else {
    SetWindowHandle(c, m ? r.window : 0, "Display Dialog");
  }
  c.StoreResult(2, DialogResultWord(r.code, r.custom));
  if (w.mode) {
    if (r.code == kDialogCancel) w.direction = 0;
    else if (r.code == kDialogNext) w.direction = +1;
    else if (r.code == kDialogBack) w.direction = -1;
  }
}

void HideDialog(TCommandContext& c) {
  if (IDialogManager* m = Shown(c)) m->HideDialog("temp");
  SetWindowHandle(c, 0, "Hide Dialog");
}

}  // namespace

void RegisterDialogCommands(TCommandTable& t) {
  t.Attach("Display Dialog", DisplayDialog);
  t.Attach("Hide Dialog", HideDialog);
}

}  // namespace tarn
