/*
 * Builds the language form's dialog template in memory and runs it modally. ShowModal passes the
 * object's pointer as the creation parameter, and DialogProc stores it in the window on
 * WM_INITDIALOG. OnCreate then fills in the texts, the icons and the list from names_ and index_.
 * Only OK copies the list's selection back into index_, and ShowModal turns the dialog's return
 * value into Ok, Cancel or NotShown.
 */
#include "launcher/win32/LanguageForm.h"

#include <cstdint>

#include "common/win32/DialogTemplate.h"
#include "common/win32/OsVersion.h"

#include "script/BuiltinTexts.h"

namespace tarn {

namespace {

// The texts are set when the form is shown.
TDialogTemplate BuildTemplate() {
  using T = TDialogTemplate;
  T t(240, 88);
  // The buttons come first so that OK is the first button of the form.
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 112, 66, 56, 15, TSetLanguage::kBitBtn1, T::kButton);
  t.Item(BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 176, 66, 56, 15, TSetLanguage::kBitBtn2, T::kButton);
  // Image1 and Image2 share one place; only one of them is shown.
  t.Item(SS_ICON, 8, 8, 21, 20, TSetLanguage::kImage1, T::kStatic);
  t.Item(SS_ICON, 8, 8, 21, 20, TSetLanguage::kImage2, T::kStatic);
  t.Item(SS_LEFT | WS_VISIBLE, 40, 8, 192, 24, TSetLanguage::kLabel1, T::kStatic);
  t.Item(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 40, 38, 192, 120, TSetLanguage::kLangCombo,
         T::kComboBox);
  return t;
}

// Windows XP (5.1) and later.
bool XpOrLater() {
  const TOsVersion& v = OsVersion();
  // An unknown version counts as XP or later, so Image1 is the icon shown.
  if (!v.known) return true;
  // For example, 5.1 and 6.0 pass and 5.0 fails.
  return v.major > 5 || (v.major == 5 && v.minor >= 1);
}

}  // namespace

void TSetLanguage::SetItemIndex(int index) {
  // Any out-of-range value becomes -1, meaning no selection. With an empty list every index does,
  // so index_ is always -1 or a valid position in names_.
  index_ = (index >= 0 && static_cast<size_t>(index) < names_.size()) ? index : -1;
}

// Safe to index because names_ only grows and SetItemIndex keeps index_ in range.
std::string TSetLanguage::Selected() const { return index_ >= 0 ? names_[static_cast<size_t>(index_)] : std::string(); }

void TSetLanguage::OnCreate(HWND w) {
  bool xp = XpOrLater();
  HWND image1 = GetDlgItem(w, kImage1);
  HWND image2 = GetDlgItem(w, kImage2);
  SendMessageA(image1, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_QUESTION)), 0);
  SendMessageA(image2, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_INFORMATION)), 0);
  ShowWindow(image1, xp ? SW_SHOW : SW_HIDE);
  ShowWindow(image2, xp ? SW_HIDE : SW_SHOW);

  SetWindowTextA(w, BuiltinText(89).c_str());
  SetDlgItemTextA(w, kLabel1, BuiltinText(90).c_str());
  SetDlgItemTextA(w, kBitBtn1, BuiltinText(38).c_str());
  SetDlgItemTextA(w, kBitBtn2, BuiltinText(39).c_str());
  HWND combo = GetDlgItem(w, kLangCombo);
  for (const auto& n : names_) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  // When index_ is -1 the cast gives an all-ones WPARAM, which CB_SETCURSEL treats as clearing the
  // selection.
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index_), 0);
  SetForegroundWindow(w);
}

INT_PTR CALLBACK TSetLanguage::DialogProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      // Keeps the object pointer so that later WM_COMMAND messages can reach the form.
      SetWindowLongPtrA(w, DWLP_USER, lp);
      reinterpret_cast<TSetLanguage*>(lp)->OnCreate(w);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wp);
      if (id == kBitBtn1 || id == kBitBtn2) {
        auto* self = reinterpret_cast<TSetLanguage*>(GetWindowLongPtrA(w, DWLP_USER));
        // Only OK takes the list's choice; Cancel, including closing the window, leaves index_
        // unchanged.
        if (id == kBitBtn1 && self) {
          LRESULT sel = SendDlgItemMessageA(w, kLangCombo, CB_GETCURSEL, 0, 0);
          self->SetItemIndex(sel == CB_ERR ? -1 : static_cast<int>(sel));
        }
        // The dialog returns the button's id, which ShowModal maps to its result.
        EndDialog(w, id);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

TSetLanguage::TModalResult TSetLanguage::ShowModal(HWND owner) {
  // CBS_SORT is not used: the list keeps the order of the support folder's files.
  TDialogTemplate tmpl = BuildTemplate();
  INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), tmpl.Get(), owner, DialogProc,
                                      reinterpret_cast<LPARAM>(this));
  if (r == kBitBtn1) return TModalResult::Ok;
  // DialogBoxIndirectParamA gives -1 when the dialog cannot be created and 0 for an invalid owner.
  // Both mean NotShown; any other value counts as Cancel.
  return r == -1 || r == 0 ? TModalResult::NotShown : TModalResult::Cancel;
}

}  // namespace tarn
