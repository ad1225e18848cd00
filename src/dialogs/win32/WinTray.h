// The engine's one icon in the notification area, the balloons shown at it, and
// the restore behaviour the icon shares with the dialogs: while the engine sits in
// the notification area a dialog that should appear is only recorded (deferred)
// and shown when the user clicks the icon.
//
// The icon belongs to a hidden top-level window of its own (class
// kTrayWindowClass) that receives the icon's mouse messages as kTrayCallback and
// the shell's "TaskbarCreated" broadcast, upon which a visible icon is added again.
#pragma once
#include <windows.h>

#include <string>

#include "dialogs/NotifyRules.h"

namespace tarn {

struct TTrayState {
  bool minimizedToTray = false;
  HWND deferred = nullptr;       // the dialog to show on restore
  HWND restoreWindow = nullptr;  // the window a restore brings back
};
TTrayState& TrayState();

inline constexpr UINT kTrayCallback = WM_APP + 0x154;
inline constexpr const char* kTrayWindowClass = "TTarnTrayWindow";

// Makes the icon visible with `tip` as its tool tip. False when the shell did not
// take it (no notification area): nothing then stands for the engine there.
bool ShowTrayIcon(const std::string& tip);
void HideTrayIcon();
// The icon is wanted and the shell holds it.
bool TrayIconVisible();
// A balloon at the icon (made visible first with `tip`). On systems without
// balloons of their own the engine's balloon window shows beside the icon.
void ShowTrayBalloon(const std::string& tip, const std::string& title, const std::string& text, TBalloonIcon icon,
                     int seconds);

// Present a dialog window, or only record it while minimised to the tray.
void ShowOrDefer(HWND dialog);
// Brings the engine back from the tray (click on the icon, close request).
void RestoreFromTray();
// A dialog minimised by its title bar while the icon is visible goes to the tray.
void MinimizedByUser(HWND dialog);

}  // namespace tarn
