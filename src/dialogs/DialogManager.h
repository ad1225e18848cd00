// What the wizard commands ask of the dialog manager, and the words they store.
//
// `Display Dialog` prepares a dialog (after releasing the one displayed before),
// shows it modally or not and stores the result word; `Hide Dialog` hides the
// current one. The manager that shows windows is installed through the platform
// record (TPlatform::dialogs) by the composition root; without one, and always in
// silent mode, nothing is shown and every display returns NEXT.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// Dialog result codes (a modal display ends when its code leaves kDialogWaiting).
enum : int {
  kDialogWaiting = -1,
  kDialogNotModal = 0,  // shown without waiting
  kDialogCancel = 2,
  kDialogNext = 6,
  kDialogBack = 7,
  kDialogCustom = 8,  // a control with Tag 5 ended the dialog; the custom text is its Name
};

struct TShowResult {
  int code = kDialogNext;
  std::string custom;       // with kDialogCustom: the Name of the control that ended the dialog
  uintptr_t window = 0;     // without waiting: the dialog's window handle
};

class IDialogManager {
 public:
  virtual ~IDialogManager() = default;
  // A key that names no dialog makes Prepare, Release and Hide do nothing.
  virtual void PrepareDialog(std::string_view key) = 0;
  virtual void ReleaseDialog(std::string_view key) = 0;
  // Modal: waits and returns the result code (and the custom text). Not modal:
  // returns at once with kDialogNotModal and the window handle.
  virtual TShowResult ShowDialog(std::string_view key, bool modal) = 0;
  // Hides the current dialog and the one named by `extraKey`.
  virtual void HideDialog(std::string_view extraKey) = 0;
  // Locks the window against repainting while the next dialog is prepared
  // (0: unlock). Always unlocked again, also when preparation fails.
  virtual void LockWindowUpdate(uintptr_t window) = 0;
};

// The word `Display Dialog` stores for a result: "NOTMODAL", "CANCEL", "NEXT",
// "BACK", the custom text upper-cased, and for a code no control produces
// "RESULT" followed by the code.
std::string DialogResultWord(int code, std::string_view custom);

}  // namespace tarn
