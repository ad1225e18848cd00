// The message commands: `MessageBox`, `MessageBalloon` and `System Tray`. Their
// rules (styles, answer words, time-outs, which parameters act) are in
// dialogs/NotifyRules.cpp; the icon and the restore behaviour in WinTray.cpp.
#include <windows.h>

#include "common/win32/OsVersion.h"
#include "dialogs/NotifyRules.h"
#include "dialogs/win32/WinTray.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "script/ScriptState.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// The owner of message boxes: the non-modal wizard window recorded in the script state.
HWND NonModalWindow() { return reinterpret_cast<HWND>(ScriptState().Wizard.nonModalWindow); }

// The tray tip is the TITLE variable, or empty when it does not exist.
std::string TrayTip(TVariableManager& v) { return v.VariableExists("TITLE") ? v.GetVariable("TITLE") : std::string(); }

void MessageBoxCommand(TCommandContext& c) {
  const std::string title = c.Localized(1, 1), text = c.Localized(2, 2);
  // The parameters are read and the style is built before the silent check.
  const UINT style = MessageBoxCommandStyle(c.Text(3), c.Text(4));
  if (c.Vars().Silent()) return;
  SetLastError(0);
  int answer = MessageBoxA(NonModalWindow(), text.c_str(), title.c_str(), style);
  // When RetryWithoutOwner accepts the answer and error code, the box is shown again with no
  // owner.
  if (RetryWithoutOwner(answer, GetLastError())) answer = MessageBoxA(nullptr, text.c_str(), title.c_str(), style);
  // The answer word is stored only when a fifth parameter is given.
  if (!c.Raw(5).empty()) c.StoreResult(5, MessageBoxAnswerWord(answer));
}

void MessageBalloon(TCommandContext& c) {
  const std::string title = c.Localized(1, 1), text = c.Localized(2, 2);
  const TBalloonIcon icon = BalloonIconOf(c.Text(3));
  const int seconds = BalloonTimeoutSeconds(c.Text(4));
  if (c.Vars().Silent()) return;
  ShowTrayBalloon(TrayTip(c.Vars()), title, text, icon, seconds);
}

// Shows, raises, un-minimises and activates the window, then clears a deferred restore aimed at
// it. minimizedToTray is cleared even when there is no window.
void RestoreNonModal() {
  if (HWND w = NonModalWindow(); w && IsWindow(w)) {
    ShowWindow(w, SW_SHOW);
    BringWindowToTop(w);
    SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(w);
    if (TrayState().deferred == w) TrayState().deferred = nullptr;
  }
  TrayState().minimizedToTray = false;
}

void SystemTray(TCommandContext& c) {
  const TTrayRequest r = TrayRequestOf(c.Raw(1), c.Raw(2), c.Raw(3), c.Raw(4));
  const bool silent = c.Vars().Silent();
  if (r.minimize && !silent) {
    // Only behind an icon the shell really shows: without one nobody could bring
    // the wizard back.
    if (ShowTrayIcon(TrayTip(c.Vars()))) {
      if (HWND w = NonModalWindow(); w && IsWindow(w)) ShowWindow(w, SW_HIDE);
      TrayState().minimizedToTray = true;
    }
  }
  if (r.showIcon && !silent) ShowTrayIcon(TrayTip(c.Vars()));
  // Restoring, and removing the icon, also run in silent mode. Removing the icon restores the
  // wizard too, so it is never left hidden with no icon.
  if (r.restore) RestoreNonModal();
  if (r.removeIcon) {
    HideTrayIcon();
    RestoreNonModal();
  }
}

}  // namespace

void RegisterNotifyCommands(TCommandTable& t) {
  t.Attach("MessageBox", MessageBoxCommand);
  t.Attach("MessageBalloon", MessageBalloon);
  t.Attach("System Tray", SystemTray);
}

}  // namespace tarn
