/*
 * Builds two modal dialogs in memory from a dialog template and runs them with their dialog
 * procedures. Each Show function passes a pointer to caller-side state as the creation parameter.
 * The procedure stores that pointer in DWLP_USER at WM_INITDIALOG and reads it back when a button
 * is pressed. The proxy form copies its four edit fields into the caller's settings only on Yes.
 * The download form arms a one-shot close timer and copies the radio choice into its state on OK
 * or on timeout.
 */
#include "media/win32/RetryForms.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/win32/DialogTemplate.h"
#include "script/BuiltinTexts.h"

namespace tarn {

namespace {

// Control ids (the buttons carry their result codes).
enum : uint16_t {
  // The ids 100 to 131 stay clear of the result codes 1, 2, 6 and 7, which the buttons use as
  // their control ids.
  kMessage = 100,
  kGroup = 101,
  kServerLabel = 102,
  kPortLabel = 103,
  kUserLabel = 104,
  kPasswordLabel = 105,
  kServer = 110,
  kPort = 111,
  kUser = 112,
  kPassword = 113,
  kNote = 120,
  kQuestion = 121,
  kResume = 130,
  kNewCopy = 131,
};

constexpr uint16_t kButtonClass = TDialogTemplate::kButton;
constexpr uint16_t kEditClass = TDialogTemplate::kEdit;
constexpr uint16_t kStaticClass = TDialogTemplate::kStatic;
// Timer id of the download form's automatic close; RetryProc leaves WM_TIMER unhandled for any
// other id.
constexpr UINT_PTR kCloseTimer = 1;

// Every control of these forms is visible; the texts come from the built-in
// texts when a form opens.
class TFormTemplate : public TDialogTemplate {
 public:
  TFormTemplate(short cx, short cy) : TDialogTemplate(cx, cy) {}
  // Adds WS_VISIBLE to every item so that no caller has to pass it.
  void Item(uint32_t style, short x, short y, short cx, short cy, uint16_t id, uint16_t classAtom) {
    TDialogTemplate::Item(style | WS_VISIBLE, x, y, cx, cy, id, classAtom);
  }
};

void SetText(HWND w, int id, int builtin) { SetDlgItemTextA(w, id, BuiltinText(builtin).c_str()); }

// Reads n characters into a buffer one byte larger for the NUL that GetWindowTextA writes, then
// trims back to n; an empty field gives an empty string.
std::string ItemText(HWND w, int id) {
  HWND item = GetDlgItem(w, id);
  int n = GetWindowTextLengthA(item);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(item, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

// ---------------------------------------------------------------- ToruProxy

INT_PTR CALLBACK ProxyProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      // DWLP_USER keeps the caller's settings pointer for WM_COMMAND; the pointer stays valid
      // because DialogBoxIndirectParamA blocks until EndDialog.
      SetWindowLongPtrA(w, DWLP_USER, lp);
      auto* p = reinterpret_cast<TProxySettings*>(lp);
      SetWindowTextA(w, BuiltinText(25).c_str());
      SetText(w, kMessage, 26);
      SetText(w, kGroup, 27);
      SetText(w, kServerLabel, 28);
      SetText(w, kPortLabel, 29);
      SetText(w, kUserLabel, 41);
      SetText(w, kPasswordLabel, 42);
      SetText(w, kNote, 30);
      SetText(w, kRetryYes, 31);
      SetText(w, kRetryNo, 32);
      SetDlgItemTextA(w, kServer, p->server.c_str());
      SetDlgItemTextA(w, kPort, p->port.c_str());
      SetDlgItemTextA(w, kUser, p->user.c_str());
      SetDlgItemTextA(w, kPassword, p->password.c_str());
      SetForegroundWindow(w);
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wp);
      if (id == kRetryYes) {
        auto* p = reinterpret_cast<TProxySettings*>(GetWindowLongPtrA(w, DWLP_USER));
        p->server = ItemText(w, kServer);
        p->port = ItemText(w, kPort);
        p->user = ItemText(w, kUser);
        p->password = ItemText(w, kPassword);
        EndDialog(w, kRetryYes);
        return TRUE;
      }
      // IDCANCEL (Escape or the close box) also ends the form as No, leaving the settings
      // untouched.
      if (id == kRetryNo || id == IDCANCEL) {
        EndDialog(w, kRetryNo);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// ---------------------------------------------------------------- ToruProxyEx

struct TRetryState {
  bool resume = true;
  unsigned timeoutMs = 60000;
};

// Called only on OK and on the timer, so Cancel never overwrites the state's resume flag.
void KeepSelection(HWND w) {
  auto* s = reinterpret_cast<TRetryState*>(GetWindowLongPtrA(w, DWLP_USER));
  s->resume = IsDlgButtonChecked(w, kResume) == BST_CHECKED;
}

INT_PTR CALLBACK RetryProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(w, DWLP_USER, lp);
      auto* s = reinterpret_cast<TRetryState*>(lp);
      SetWindowTextA(w, BuiltinText(25).c_str());
      SetText(w, kMessage, 49);
      SetText(w, kQuestion, 50);
      SetText(w, kResume, 51);
      SetText(w, kNewCopy, 52);
      SetText(w, kNote, 53);
      SetText(w, kRetryOk, 38);
      SetText(w, kRetryCancel, 39);
      // Resume starts selected, so a form left alone until the timer fires ends as OK with resume
      // true.
      CheckRadioButton(w, kResume, kNewCopy, kResume);
      SetTimer(w, kCloseTimer, s->timeoutMs, nullptr);
      SetForegroundWindow(w);
      return TRUE;
    }
    case WM_TIMER:
      if (wp != kCloseTimer) return FALSE;
      // Stops the repeating timer before closing so that it cannot end the dialog a second time.
      KillTimer(w, kCloseTimer);
      KeepSelection(w);
      EndDialog(w, kRetryOk);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wp);
      if (id == kRetryOk || id == kRetryCancel) {
        KillTimer(w, kCloseTimer);
        if (id == kRetryOk) KeepSelection(w);
        // The pressed button's id is the dialog result: 1 for OK, 2 for Cancel.
        EndDialog(w, id);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

int ShowProxyRetryForm(HWND owner, TProxySettings& inout) {
  TFormTemplate t(260, 166);
  // The buttons first: Yes is the form's default button.
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 146, 52, 14, kRetryYes, kButtonClass);
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 200, 146, 52, 14, kRetryNo, kButtonClass);
  t.Item(SS_LEFT, 8, 8, 244, 20, kMessage, kStaticClass);
  t.Item(BS_GROUPBOX, 8, 32, 244, 78, kGroup, kButtonClass);
  t.Item(SS_LEFT, 16, 46, 70, 10, kServerLabel, kStaticClass);
  t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 90, 44, 154, 12, kServer, kEditClass);
  t.Item(SS_LEFT, 16, 62, 70, 10, kPortLabel, kStaticClass);
  t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 90, 60, 154, 12, kPort, kEditClass);
  t.Item(SS_LEFT, 16, 78, 70, 10, kUserLabel, kStaticClass);
  t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 90, 76, 154, 12, kUser, kEditClass);
  t.Item(SS_LEFT, 16, 94, 70, 10, kPasswordLabel, kStaticClass);
  t.Item(ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 90, 92, 154, 12, kPassword, kEditClass);
  t.Item(SS_LEFT, 8, 116, 244, 26, kNote, kStaticClass);
  // Modal call that returns the EndDialog value; a failure (0 or -1) is not kRetryYes and so reads
  // as No below.
  INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Get(), owner, ProxyProc,
                                      reinterpret_cast<LPARAM>(&inout));
  return r == kRetryYes ? kRetryYes : kRetryNo;
}

int ShowDownloadRetryForm(HWND owner, bool& resume, unsigned timeoutMs) {
  TRetryState state;
  // The timeout reaches WM_INITDIALOG inside the state, and RetryProc arms the timer from there.
  state.timeoutMs = timeoutMs;
  TFormTemplate t(260, 130);
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 110, 52, 14, kRetryOk, kButtonClass);
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 200, 110, 52, 14, kRetryCancel, kButtonClass);
  t.Item(SS_LEFT, 8, 8, 244, 20, kMessage, kStaticClass);
  t.Item(SS_LEFT, 8, 32, 244, 10, kQuestion, kStaticClass);
  // WS_GROUP starts the radio group; the next button has no WS_GROUP, so the two auto radio
  // buttons switch together.
  t.Item(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 16, 46, 236, 12, kResume, kButtonClass);
  t.Item(BS_AUTORADIOBUTTON, 16, 60, 236, 12, kNewCopy, kButtonClass);
  t.Item(SS_LEFT, 8, 78, 244, 26, kNote, kStaticClass);
  INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Get(), owner, RetryProc,
                                      reinterpret_cast<LPARAM>(&state));
  // A failed dialog counts as Cancel, and `resume` is written only on OK, including the timed
  // close.
  if (r != kRetryOk) return kRetryCancel;
  resume = state.resume;
  return kRetryOk;
}

}  // namespace tarn
