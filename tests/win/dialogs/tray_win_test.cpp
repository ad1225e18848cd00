// The notification-area icon under Wine's shell: shown, hidden, added again after
// the taskbar was re-created, balloons with texts longer than the record's fields,
// and the deferred dialog that a click on the icon brings back.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "dialogs/win32/WinTray.h"

using namespace tarn;

namespace {

HWND TrayOwner() { return FindWindowA(kTrayWindowClass, nullptr); }

// Whether the shell holds the engine's icon: only an existing icon can be modified.
bool ShellHoldsIcon() {
  NOTIFYICONDATAA d{};
  d.cbSize = NOTIFYICONDATAA_V2_SIZE;
  d.hWnd = TrayOwner();
  d.uID = 1;
  d.uFlags = NIF_TIP;
  lstrcpyA(d.szTip, "probe");
  return Shell_NotifyIconA(NIM_MODIFY, &d) != FALSE;
}

void DeleteBehindTheEnginesBack() {
  NOTIFYICONDATAA d{};
  d.cbSize = NOTIFYICONDATAA_V2_SIZE;
  d.hWnd = TrayOwner();
  d.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
}

void TaskbarCreated() { SendMessageA(TrayOwner(), RegisterWindowMessageA("TaskbarCreated"), 0, 0); }

HWND PlainWindow() {
  return CreateWindowExA(0, "STATIC", "deferred", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

class TrayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    HideTrayIcon();
    TrayState() = TTrayState();
  }
};

}  // namespace

TEST_F(TrayTest, IconAddedAgainWhenTheTaskbarIsRecreated) {
  ASSERT_TRUE(ShowTrayIcon("Test Product"));
  EXPECT_TRUE(TrayIconVisible());
  EXPECT_TRUE(ShellHoldsIcon());
  DeleteBehindTheEnginesBack();
  EXPECT_FALSE(ShellHoldsIcon());
  TaskbarCreated();
  EXPECT_TRUE(ShellHoldsIcon());
  EXPECT_TRUE(TrayIconVisible());
  // A hidden icon stays hidden when the taskbar comes back.
  HideTrayIcon();
  EXPECT_FALSE(TrayIconVisible());
  EXPECT_FALSE(ShellHoldsIcon());
  TaskbarCreated();
  EXPECT_FALSE(ShellHoldsIcon());
}

TEST_F(TrayTest, BalloonTextsLongerThanTheRecordAreCut) {
  const std::string huge(5000, 'x');
  ShowTrayBalloon(huge, huge, huge, TBalloonIcon::Warning, BalloonTimeoutSeconds("not a number"));
  EXPECT_TRUE(TrayIconVisible());
  EXPECT_TRUE(ShellHoldsIcon());
}

TEST_F(TrayTest, DialogDeferredInTheTrayShowsOnRestore) {
  HWND w = PlainWindow();
  ASSERT_TRUE(w);
  TrayState().minimizedToTray = true;
  ShowOrDefer(w);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(TrayState().deferred, w);
  RestoreFromTray();
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_FALSE(TrayState().minimizedToTray);
  EXPECT_EQ(TrayState().deferred, nullptr);
  EXPECT_EQ(TrayState().restoreWindow, w);
  DestroyWindow(w);
}

TEST_F(TrayTest, MinimisingGoesToTheTrayOnlyBehindAVisibleIcon) {
  HWND w = PlainWindow();
  ASSERT_TRUE(w);
  ShowOrDefer(w);
  ASSERT_TRUE(IsWindowVisible(w));
  MinimizedByUser(w);  // no icon: the window stays where the user can reach it
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_FALSE(TrayState().minimizedToTray);
  ASSERT_TRUE(ShowTrayIcon("Test Product"));
  MinimizedByUser(w);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_TRUE(TrayState().minimizedToTray);
  // The click on the icon: the window comes back.
  SendMessageA(TrayOwner(), kTrayCallback, 1, WM_LBUTTONUP);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_FALSE(TrayState().minimizedToTray);
  DestroyWindow(w);
}
