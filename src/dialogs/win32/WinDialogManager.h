// The dialog manager of the live wizard: prepares, shows, hides and releases the
// dialogs of the registry (TWinForm), places them, waits for a modal result and
// routes the controls' events to the bindings. The composition root installs it
// in the platform record when the engine runs with a user interface.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "dialogs/DialogBindings.h"
#include "dialogs/DialogManager.h"
#include "dialogs/ProgressRules.h"
#include "platform/UserInterface.h"

namespace tarn {

class TWinForm;

class TWinDialogManager : public IDialogManager, public IUserInterface {
 public:
  explicit TWinDialogManager(IDialogHost& host);
  void PrepareDialog(std::string_view key) override;
  void ReleaseDialog(std::string_view key) override;
  TShowResult ShowDialog(std::string_view key, bool modal) override;
  void HideDialog(std::string_view extraKey) override;
  void LockWindowUpdate(uintptr_t window) override;

  const std::string& CurrentDialogKey() const { return currentKey_; }
  // The dialog whose window was shown last, or nullptr.
  TWinForm* ShownDialog() const { return shown_; }
  TDialogEnv& Env() { return env_; }

  // The progress display (WinProgress.cpp). RefreshProgress and
  // RefreshLineProgress are the script's (IUserInterface); a form's progress
  // tick comes through ProgressTick.
  void RefreshProgress(const std::string& text, int position) override;
  void RefreshLineProgress() override;
  void RefreshWorkEnded() override;
  void ProgressTick(TWinForm& form);
  // The current dialog's form, or nullptr.
  TWinForm* CurrentForm() const;

 private:
  TWinForm* Find(std::string_view key) const;
  void Present(TWinForm& form, bool wasVisible);
  void HideForm(TWinForm& form);
  void OnEvent(TWinForm& form, TComponent& control, std::string_view event, const TEventArgs& args);
  void RefreshEnv();
  // Viewers whose page asks for a meta refresh to an existing file start its timer.
  void StartMetaRefreshes(TWinForm& form);

  TProgressDisplay& Progress();

  TDialogEnv env_;
  std::unique_ptr<IProgressStyle> progressStyle_;
  std::unique_ptr<TProgressDisplay> progress_;
  TLineProgressWatch lineProgress_;
  std::string currentKey_;
  TWinForm* shown_ = nullptr;
  HWND lastUnbound_ = nullptr;
  POINT lastPos_{0, 0};
  SIZE lastSize_{0, 0};
  bool recentre_ = true;
};

}  // namespace tarn
