// The live wizard's progress display: the marquee style of progress bars, the
// script's progress refresh, the per-line refresh and the forms' progress tick.
// The rules are ProgressRules' (portable); this file only reaches the windows.
#include <windows.h>
#include "common/win32/MessagePump.h"
#include <commctrl.h>

#include <cstdlib>

#include "common/win32/OsVersion.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/win32/WinDialogManager.h"
#include "dialogs/win32/WinForm.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

#ifndef PBS_MARQUEE
#define PBS_MARQUEE 0x08
#endif
constexpr UINT kSetMarquee = WM_USER + 10;  // PBM_SETMARQUEE (1034)
constexpr UINT kMarqueeIntervalMs = 100;

class TWinProgressStyle : public IProgressStyle {
 public:
  bool MarqueeCapable() const override {
    const TOsVersion& v = OsVersion();
    return MarqueeSupported(static_cast<int>(v.major), static_cast<int>(v.minor));
  }
  bool HasMarquee(const TComponent& bar) const override {
    HWND w = reinterpret_cast<HWND>(bar.WindowHandle());
    return w && (GetWindowLongA(w, GWL_STYLE) & PBS_MARQUEE);
  }
  void SetMarquee(TComponent& bar, bool on) override {
    HWND w = reinterpret_cast<HWND>(bar.WindowHandle());
    if (!w) return;
    LONG style = GetWindowLongA(w, GWL_STYLE);
    if (on) {
      SetWindowLongA(w, GWL_STYLE, style | PBS_MARQUEE);
      SendMessageA(w, kSetMarquee, TRUE, kMarqueeIntervalMs);
    } else {
      SendMessageA(w, kSetMarquee, FALSE, 0);
      SetWindowLongA(w, GWL_STYLE, style & ~PBS_MARQUEE);
      // Back to a bar that shows its range and position.
      SendMessageA(w, PBM_SETRANGE32, IntOf(bar.GetProp("Min")), IntOf(bar.GetProp("Max"), 100));
      SendMessageA(w, PBM_SETPOS, IntOf(bar.GetProp("Position")), 0);
      InvalidateRect(w, nullptr, TRUE);
    }
  }

 private:
  static int IntOf(const std::optional<std::string>& text, int fallback = 0) {
    if (!text) return fallback;
    char* end = nullptr;
    long v = std::strtol(text->c_str(), &end, 10);
    return end && *end == '\0' ? static_cast<int>(v) : fallback;
  }
};

}  // namespace

TProgressDisplay& TWinDialogManager::Progress() {
  if (!progress_) {
    progressStyle_ = std::make_unique<TWinProgressStyle>();
    progress_ = std::make_unique<TProgressDisplay>(Variables(), DesignedTextStore(), *progressStyle_);
  }
  return *progress_;
}

TWinForm* TWinDialogManager::CurrentForm() const { return currentKey_.empty() ? nullptr : Find(currentKey_); }

void TWinDialogManager::RefreshProgress(const std::string& text, int position) {
  Progress().Refresh(CurrentForm(), text, false, 0, 100, position);
}

void TWinDialogManager::RefreshLineProgress() {
  // Looked at before every line, so that "changed since the last line" holds also
  // for changes made while no dialog was shown.
  std::optional<TLineProgressWatch::TChange> change = lineProgress_.Changed(Variables());
  if (!change || Variables().Silent()) return;
  TWinForm* form = CurrentForm();
  if (!form) return;
  PublishProgress(Variables(), change->text, 0, 100, change->position);
  Progress().Refresh(form, change->text, false, 0, 100, change->position);
  PumpOneMessage();
}

void TWinDialogManager::RefreshWorkEnded() {
  if (Variables().Silent()) return;
  if (TWinForm* form = CurrentForm()) Progress().Refresh(form, "$VOXL$", false, 0, 0, 0);
}

void TWinDialogManager::ProgressTick(TWinForm& form) {
  // Every form has its own tick, but only the current dialog is refreshed: the
  // tick of a hidden form would only repeat the shown one's.
  if (!form.Window() || !IsWindowVisible(form.Window())) return;
  Progress().Tick(CurrentForm());
}

}  // namespace tarn
