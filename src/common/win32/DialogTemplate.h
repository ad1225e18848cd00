// The engine's own small forms (language choice, proxy and download retry, the
// extract-or-download question) as dialog templates built in memory: a
// DLGTEMPLATE with the modal frame, centred, in 8-point "MS Shell Dlg", then one
// DWORD-aligned DLGITEMTEMPLATE per control, strings in UTF-16. The control count
// in the header follows the items added.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

class TDialogTemplate {
 public:
  // Predefined window classes by their atoms.
  static constexpr uint16_t kButton = 0x0080;
  static constexpr uint16_t kEdit = 0x0081;
  static constexpr uint16_t kStatic = 0x0082;
  static constexpr uint16_t kComboBox = 0x0085;

  // Size in dialog units; an empty caption is set when the form opens.
  TDialogTemplate(short cx, short cy, const std::string& caption = std::string());
  // A control: `style` gets WS_CHILD (WS_VISIBLE is the caller's choice); an empty
  // text is set when the form opens.
  void Item(uint32_t style, short x, short y, short cx, short cy, uint16_t id, uint16_t classAtom,
            const std::string& text = std::string());
  LPCDLGTEMPLATEA Get() const { return reinterpret_cast<LPCDLGTEMPLATEA>(data_.data()); }

 private:
  void Word(uint16_t v) { data_.push_back(v); }
  void Dword(uint32_t v);
  void Text(const std::string& ansi);
  std::vector<uint16_t> data_;
  size_t countAt_ = 0;
};

}  // namespace tarn
