#include "common/win32/OsVersion.h"
#include "launcher/win32/LanguageForm.h"

#include <cstdint>

#include "script/BuiltinTexts.h"

namespace tarn {

namespace {

// A dialog template in memory: DLGTEMPLATE, then one DLGITEMTEMPLATE per control,
// DWORD aligned, strings in UTF-16. The texts are set when the form is shown.
class TemplateWriter {
 public:
  void Word(uint16_t v) { data_.push_back(v); }
  void Dword(uint32_t v) {
    Word(static_cast<uint16_t>(v & 0xFFFF));
    Word(static_cast<uint16_t>(v >> 16));
  }
  void Text(const char* ascii) {
    for (; *ascii; ++ascii) Word(static_cast<uint16_t>(static_cast<unsigned char>(*ascii)));
    Word(0);
  }
  void Item(uint32_t style, short x, short y, short cx, short cy, uint16_t id, uint16_t classAtom) {
    if (data_.size() % 2) Word(0);
    Dword(style | WS_CHILD);
    Dword(0);  // extended style
    Word(static_cast<uint16_t>(x));
    Word(static_cast<uint16_t>(y));
    Word(static_cast<uint16_t>(cx));
    Word(static_cast<uint16_t>(cy));
    Word(id);
    Word(0xFFFF);
    Word(classAtom);
    Word(0);  // no text
    Word(0);  // no creation data
  }
  std::vector<uint16_t> Take() { return std::move(data_); }

 private:
  std::vector<uint16_t> data_;
};

constexpr uint16_t kButtonClass = 0x0080;
constexpr uint16_t kStaticClass = 0x0082;
constexpr uint16_t kComboBoxClass = 0x0085;

std::vector<uint16_t> BuildTemplate() {
  TemplateWriter t;
  t.Dword(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.Dword(0);   // extended style
  t.Word(6);    // controls
  t.Word(0);    // x, y: DS_CENTER centres the form on the screen
  t.Word(0);
  t.Word(240);  // width, height in dialog units
  t.Word(88);
  t.Word(0);    // no menu
  t.Word(0);    // the standard dialog class
  t.Word(0);    // caption: set on showing
  t.Word(8);    // font size
  t.Text("MS Shell Dlg");
  // The buttons come first so that OK is the first button of the form.
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 112, 66, 56, 15, TSetLanguage::kBitBtn1, kButtonClass);
  t.Item(BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 176, 66, 56, 15, TSetLanguage::kBitBtn2, kButtonClass);
  // Image1 and Image2 share one place; only one of them is shown.
  t.Item(SS_ICON, 8, 8, 21, 20, TSetLanguage::kImage1, kStaticClass);
  t.Item(SS_ICON, 8, 8, 21, 20, TSetLanguage::kImage2, kStaticClass);
  t.Item(SS_LEFT | WS_VISIBLE, 40, 8, 192, 24, TSetLanguage::kLabel1, kStaticClass);
  t.Item(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 40, 38, 192, 120, TSetLanguage::kLangCombo,
         kComboBoxClass);
  return t.Take();
}

// Windows XP (5.1) and later.
bool XpOrLater() {
  const TOsVersion& v = OsVersion();
  if (!v.known) return true;
  return v.major > 5 || (v.major == 5 && v.minor >= 1);
}

}  // namespace

void TSetLanguage::SetItemIndex(int index) {
  index_ = (index >= 0 && static_cast<size_t>(index) < names_.size()) ? index : -1;
}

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
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index_), 0);
  SetForegroundWindow(w);
}

INT_PTR CALLBACK TSetLanguage::DialogProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(w, DWLP_USER, lp);
      reinterpret_cast<TSetLanguage*>(lp)->OnCreate(w);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wp);
      if (id == kBitBtn1 || id == kBitBtn2) {
        auto* self = reinterpret_cast<TSetLanguage*>(GetWindowLongPtrA(w, DWLP_USER));
        if (id == kBitBtn1 && self) {
          LRESULT sel = SendDlgItemMessageA(w, kLangCombo, CB_GETCURSEL, 0, 0);
          self->SetItemIndex(sel == CB_ERR ? -1 : static_cast<int>(sel));
        }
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
  std::vector<uint16_t> tmpl = BuildTemplate();
  INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data()),
                                      owner, DialogProc, reinterpret_cast<LPARAM>(this));
  if (r == kBitBtn1) return TModalResult::Ok;
  return r == -1 || r == 0 ? TModalResult::NotShown : TModalResult::Cancel;
}

}  // namespace tarn
