#include "common/win32/DialogTemplate.h"

#include "common/win32/WideText.h"

namespace tarn {

TDialogTemplate::TDialogTemplate(short cx, short cy, const std::string& caption) {
  Dword(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  Dword(0);  // extended style
  countAt_ = data_.size();
  Word(0);   // controls: counted by Item
  Word(0);   // x, y: DS_CENTER places the form
  Word(0);
  Word(static_cast<uint16_t>(cx));
  Word(static_cast<uint16_t>(cy));
  Word(0);  // no menu
  Word(0);  // the standard dialog class
  Text(caption);
  Word(8);  // font size
  Text("MS Shell Dlg");
}

void TDialogTemplate::Item(uint32_t style, short x, short y, short cx, short cy, uint16_t id, uint16_t classAtom,
                           const std::string& text) {
  if (data_.size() % 2) Word(0);  // DWORD alignment (the buffer starts aligned)
  Dword(style | WS_CHILD);
  Dword(0);  // extended style
  Word(static_cast<uint16_t>(x));
  Word(static_cast<uint16_t>(y));
  Word(static_cast<uint16_t>(cx));
  Word(static_cast<uint16_t>(cy));
  Word(id);
  Word(0xFFFF);
  Word(classAtom);
  Text(text);
  Word(0);  // no creation data
  ++data_[countAt_];
}

void TDialogTemplate::Dword(uint32_t v) {
  Word(static_cast<uint16_t>(v & 0xFFFF));
  Word(static_cast<uint16_t>(v >> 16));
}

void TDialogTemplate::Text(const std::string& ansi) {
  for (wchar_t c : Wide(ansi)) Word(static_cast<uint16_t>(c));
  Word(0);
}

}  // namespace tarn
