// The language form `TSetLanguage`: a modal dialog, centred on the screen, with the
// label `Label1`, the drop-down list `LangCombo`, the buttons `BitBtn1` (OK) and
// `BitBtn2` (Cancel) and two 32x32 icons, `Image1` shown on Windows XP and later,
// `Image2` on earlier systems. Caption, label and buttons are built-in texts
// 89, 90, 38 and 39.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace tarn {

class TSetLanguage {
 public:
  // Control identifiers of the designed controls.
  enum : int {
    kBitBtn1 = IDOK,
    kBitBtn2 = IDCANCEL,
    kLabel1 = 1001,
    kLangCombo = 1002,
    kImage1 = 1003,
    kImage2 = 1004,
  };

  TSetLanguage() = default;
  TSetLanguage(const TSetLanguage&) = delete;
  TSetLanguage& operator=(const TSetLanguage&) = delete;

  void AddLanguage(const std::string& name) { names_.push_back(name); }
  const std::vector<std::string>& Languages() const { return names_; }
  // Selects list entry `index` (ignored outside the list).
  void SetItemIndex(int index);
  int ItemIndex() const { return index_; }
  // The selected entry, or empty.
  std::string Selected() const;

  enum class TModalResult { Ok, Cancel, NotShown };
  // Shows the form modally. Ok: the selection is the user's; Cancel: Cancel or the
  // window closed; NotShown: the form could not be created (no desktop), the
  // selection is unchanged.
  TModalResult ShowModal(HWND owner = nullptr);

 private:
  static INT_PTR CALLBACK DialogProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  void OnCreate(HWND w);
  std::vector<std::string> names_;
  int index_ = -1;
};

}  // namespace tarn
