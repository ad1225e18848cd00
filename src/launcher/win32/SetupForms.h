// The start-up forms: the splash picture ("setup.bmp" beside the engine, window
// class "TSetupSplash") and the preparing form with its progress bar (window class
// "TSetupInit"), shown while the launcher prepares the run and destroyed before
// the script starts.
#pragma once
#include <windows.h>

#include <string>

namespace tarn {

class TSetupForms {
 public:
  TSetupForms() = default;
  ~TSetupForms() { Close(); }
  TSetupForms(const TSetupForms&) = delete;
  TSetupForms& operator=(const TSetupForms&) = delete;

  // Shows the splash when `bitmapPath` names a readable picture, and the preparing
  // form below it (centred without a picture).
  void Show(const std::string& bitmapPath, const std::string& caption, const std::string& label);
  // Progress of the dialog preloading: 0 .. count, at 1 before the first dialog.
  void StartProgress(int count);
  void Step();
  // The preparing form (owner of the launcher's message boxes), or none.
  HWND Preparing() const { return init_; }
  void Close();

 private:
  void Repaint();
  HWND splash_ = nullptr, init_ = nullptr, bar_ = nullptr;
  HBITMAP picture_ = nullptr;
  HFONT font_ = nullptr;
};

}  // namespace tarn
