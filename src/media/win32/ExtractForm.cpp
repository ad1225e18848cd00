#include "media/win32/ExtractForm.h"

#include <windows.h>

#include <string>
#include <vector>

#include "script/BuiltinTexts.h"
#include "script/ScriptState.h"

namespace tarn {

namespace {

enum : WORD { kIdMessage = 100, kIdDownload = 101, kIdExtract = 102, kIdNote = 103 };
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimeoutMs = 60000;  // unanswered: a fresh download

// An in-memory dialog template (DLGTEMPLATE and its items, strings in UTF-16).
class TTemplate {
 public:
  TTemplate(const std::string& caption, short cx, short cy, WORD items) {
    Align(4);
    DWORD style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    Dword(style);
    Dword(0);
    Word(items);
    Word(0), Word(0), Word(cx), Word(cy);
    Word(0);  // no menu
    Word(0);  // default class
    Text(caption);
    Word(8);
    Text("MS Shell Dlg");
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const std::string& text) {
    Align(4);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(x), Word(y), Word(cx), Word(cy);
    Word(id);
    Word(0xFFFF);
    Word(cls);
    Text(text);
    Word(0);
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(buf_.data()); }

 private:
  void Word(WORD w) { buf_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Align(size_t bytes) {
    while ((buf_.size() * 2) % bytes) buf_.push_back(0);
  }
  void Text(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> w(n > 0 ? n : 1);
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    for (wchar_t c : w) buf_.push_back(static_cast<WORD>(c));
    if (n <= 0) buf_.push_back(0);
  }
  std::vector<WORD> buf_;
};

// Centred on the owner when there is a visible one (DS_CENTER centres on the screen).
void CenterOnOwner(HWND w) {
  HWND owner = GetWindow(w, GW_OWNER);
  RECT o, r;
  if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &o) || !GetWindowRect(w, &r)) return;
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
        CheckRadioButton(w, kIdDownload, kIdExtract, kIdDownload);
        KillTimer(w, kTimerId);
        EndDialog(w, IsDlgButtonChecked(w, kIdExtract) == BST_CHECKED ? 11 : 12);
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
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
  TTemplate t(caption, 260, 132, 6);
  t.Item(SS_LEFT, 8, 8, 244, 24, kIdMessage, 0x0082, BuiltinText(34));
  t.Item(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 16, 36, 236, 12, kIdDownload, 0x0080, BuiltinText(35));
  t.Item(BS_AUTORADIOBUTTON, 16, 52, 236, 12, kIdExtract, 0x0080, BuiltinText(36));
  t.Item(SS_LEFT, 8, 72, 244, 24, kIdNote, 0x0082, BuiltinText(37));
  t.Item(BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 136, 108, 56, 16, IDOK, 0x0080, BuiltinText(38));
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 196, 108, 56, 16, IDCANCEL, 0x0080, BuiltinText(39));
  HWND owner = reinterpret_cast<HWND>(ScriptState().Wizard.nonModalWindow);
  INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Get(), owner, ExtractFormProc, 0);
  if (r == 11) return TExtractAnswer::Extract;
  if (r == 12) return TExtractAnswer::Download;
  return TExtractAnswer::Cancel;
}

}  // namespace tarn
