/*
 * Builds a small modal form from an in-memory dialog template and turns the way it closes into a
 * TExtractAnswer. ShowExtractForm lays out the controls, owns the dialog to the wizard's non-modal
 * window and runs it. ExtractFormProc centres the form, selects Download and arms a one-minute
 * timer. OK gives 11 for Extract or 12 for Download, Cancel gives 0, and the timer ends the form
 * with Download.
 */
#include "media/win32/ExtractForm.h"

#include <windows.h>

#include <string>

#include "common/win32/DialogTemplate.h"
#include "script/BuiltinTexts.h"
#include "script/ScriptState.h"

namespace tarn {

namespace {

enum : WORD { kIdMessage = 100, kIdDownload = 101, kIdExtract = 102, kIdNote = 103 };
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimeoutMs = 60000;  // unanswered: a fresh download

// Centred on the owner when there is a visible one (DS_CENTER centres on the screen).
void CenterOnOwner(HWND w) {
  HWND owner = GetWindow(w, GW_OWNER);
  RECT o, r;
  // The dialog stays where it is when there is no owner, the owner is hidden or either rectangle
  // cannot be read.
  if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &o) || !GetWindowRect(w, &r)) return;
  // Example: an owner spanning x 100..700 and a dialog 400 wide give x = 100 + (600 - 400) / 2 =
  // 200.
  int x = o.left + ((o.right - o.left) - (r.right - r.left)) / 2;
  int y = o.top + ((o.bottom - o.top) - (r.bottom - r.top)) / 2;
  SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK ExtractFormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      CenterOnOwner(w);
      CheckRadioButton(w, kIdDownload, kIdExtract, kIdDownload);
      SetTimer(w, kTimerId, kTimeoutMs, nullptr);
      return TRUE;
    case WM_TIMER:
      if (wp == kTimerId) {
        // The timeout selects Download before the radio buttons are read, so an unanswered form
        // always ends with 12.
        CheckRadioButton(w, kIdDownload, kIdExtract, kIdDownload);
        KillTimer(w, kTimerId);
        EndDialog(w, IsDlgButtonChecked(w, kIdExtract) == BST_CHECKED ? 11 : 12);
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        // The timer is stopped on either button, so it cannot fire after the dialog has ended.
        KillTimer(w, kTimerId);
        if (LOWORD(wp) == IDCANCEL) EndDialog(w, 0);
        else EndDialog(w, IsDlgButtonChecked(w, kIdExtract) == BST_CHECKED ? 11 : 12);
        return TRUE;
      }
      return FALSE;
  }
  (void)lp;
  return FALSE;
}

}  // namespace

TExtractAnswer ShowExtractForm() {
  const std::string caption = BuiltinText(33);
  using T = TDialogTemplate;
  T t(260, 132, caption);
  const uint32_t shown = WS_VISIBLE;
  t.Item(SS_LEFT | shown, 8, 8, 244, 24, kIdMessage, T::kStatic, BuiltinText(34));
  t.Item(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | shown, 16, 36, 236, 12, kIdDownload, T::kButton, BuiltinText(35));
  t.Item(BS_AUTORADIOBUTTON | shown, 16, 52, 236, 12, kIdExtract, T::kButton, BuiltinText(36));
  t.Item(SS_LEFT | shown, 8, 72, 244, 24, kIdNote, T::kStatic, BuiltinText(37));
  t.Item(BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP | shown, 136, 108, 56, 16, IDOK, T::kButton, BuiltinText(38));
  t.Item(BS_PUSHBUTTON | WS_TABSTOP | shown, 196, 108, 56, 16, IDCANCEL, T::kButton, BuiltinText(39));
  HWND owner = reinterpret_cast<HWND>(ScriptState().Wizard.nonModalWindow);
  INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Get(), owner, ExtractFormProc, 0);
  // Any other result, such as 0 from Cancel or -1 when the dialog cannot be created, counts as
  // Cancel.
  if (r == 11) return TExtractAnswer::Extract;
  if (r == 12) return TExtractAnswer::Download;
  return TExtractAnswer::Cancel;
}

}  // namespace tarn
