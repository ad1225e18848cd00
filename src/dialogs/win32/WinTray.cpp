/*
 * Keeps one notification-area icon for the engine on a hidden owner window, and shows balloons
 * either through the shell or through a popup window of its own. It also moves dialogs into and
 * out of the tray. Icon() holds the icon state that every function here shares: ShowTrayIcon
 * creates the owner window lazily through Owner(), marks the icon wanted and adds it, and TrayProc
 * adds it again on the shell's TaskbarCreated broadcast and turns clicks into RestoreFromTray.
 * TrayState() links MinimizedByUser, which hides a dialog and sets minimizedToTray, ShowOrDefer,
 * which then only records a dialog, and RestoreFromTray, which shows what was recorded.
 */
#include "dialogs/win32/WinTray.h"
#include "common/win32/MessagePump.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "common/win32/OsVersion.h"

namespace tarn {

namespace {

// Together with the owner window this id names the icon in every Shell_NotifyIconA call, so add,
// modify and delete all reach the same icon through Record.
constexpr UINT kTrayId = 1;
// Timer id set on each own balloon window; its WM_TIMER destroys that window.
constexpr UINT_PTR kBalloonTimer = 1;

// wanted and added can differ: after the shell restarts, wanted stays true while added is false
// until TrayProc adds the icon again.
struct TTrayIcon {
  HWND owner = nullptr;
  bool wanted = false;  // a command asked for the icon
  bool added = false;   // the shell holds it
  std::string tip;
  // Stays 0 until Owner() first runs, which is why TrayProc tests it before comparing it with a
  // message id.
  UINT taskbarCreated = 0;
};
// Function-local static, created on the first call and shared by every function in this file.
TTrayIcon& Icon() {
  static TTrayIcon icon;
  return icon;
}

// The same answer sets the record size in Record, the tip length in AddIcon and the balloon path
// in ShowTrayBalloon.
bool NativeBalloons() { return SystemShowsBalloons(OsVersion().major, OsVersion().minor); }

// The record in the size the system understands: with balloons (shell 5) or the
// first version (64-character tip) on older systems.
NOTIFYICONDATAA Record(UINT flags) {
  NOTIFYICONDATAA d;
  // Zeroing leaves every field not set below empty; the shell reads only the fields that the flags
  // name.
  std::memset(&d, 0, sizeof d);
  // The shell reads only cbSize bytes, so with the V1 size the balloon fields never reach it.
  d.cbSize = NativeBalloons() ? NOTIFYICONDATAA_V2_SIZE : NOTIFYICONDATAA_V1_SIZE;
  d.hWnd = Icon().owner;
  d.uID = kTrayId;
  d.uFlags = flags;
  return d;
}

bool LeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

void CopyField(char* field, size_t size, const std::string& text) {
  // memcpy below copies fit.size() + 1 bytes including the terminator, so FitField must return
  // fewer than size bytes; LeadByte lets it find where double-byte characters start.
  std::string fit = FitField(text, size, LeadByte);
  std::memcpy(field, fit.c_str(), fit.size() + 1);
}

HICON EngineIcon() {
  // Uses resource 1 at the small-icon size, and falls back to the stock application icon when the
  // module has no such icon.
  HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  return icon ? icon : LoadIcon(nullptr, IDI_APPLICATION);
}

bool AddIcon() {
  NOTIFYICONDATAA d = Record(NIF_ICON | NIF_TIP | NIF_MESSAGE);
  d.uCallbackMessage = kTrayCallback;
  d.hIcon = EngineIcon();
  CopyField(d.szTip, NativeBalloons() ? size_t{kTipField} : size_t{64}, Icon().tip);
  // Trying NIM_MODIFY first updates an icon the shell already holds, for example a new tip on a
  // repeated ShowTrayIcon; only if that fails is the icon added, so it is never added twice.
  if (Shell_NotifyIconA(NIM_MODIFY, &d)) return true;
  return Shell_NotifyIconA(NIM_ADD, &d) != FALSE;
}

LRESULT CALLBACK TrayProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  TTrayIcon& t = Icon();
  if (msg == kTrayCallback) {
    // lp carries the mouse message; only a left release or a double click restores, and every
    // other message is swallowed.
    if (lp == WM_LBUTTONUP || lp == WM_LBUTTONDBLCLK) RestoreFromTray();
    return 0;
  }
  if (t.taskbarCreated && msg == t.taskbarCreated) {
    // The notification area was (re)created, e.g. after the shell restarted: the
    // icon it held is gone.
    t.added = false;
    // Only an icon that is still wanted comes back; HideTrayIcon cleared wanted, so a hidden icon
    // stays gone.
    if (t.wanted) t.added = AddIcon();
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

HWND Owner() {
  TTrayIcon& t = Icon();
  // The window is created once; if creation failed, owner stays null and the next call tries
  // again, ignoring RegisterClassA's failure for the class it already registered.
  if (t.owner) return t.owner;
  WNDCLASSA wc{};
  wc.lpfnWndProc = TrayProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kTrayWindowClass;
  RegisterClassA(&wc);
  // The same string yields the same message id in every process, so this value matches the shell's
  // broadcast.
  t.taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
  // A top-level window (never shown): broadcasts such as "TaskbarCreated" do not
  // reach message-only windows.
  t.owner = CreateWindowExA(WS_EX_TOOLWINDOW, kTrayWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  return t.owner;
}

// ---- The engine's own balloon window (systems without balloons of their own).

struct TOwnBalloon {
  std::string title, text;
  TBalloonIcon icon;
};

LRESULT CALLBACK BalloonProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Set only after CreateWindowExA returns, so messages during creation see null; that is why
  // painting checks b.
  auto* b = reinterpret_cast<TOwnBalloon*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (b) {
        RECT rc;
        GetClientRect(w, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_INFOBK));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        int x = 8;
        // Any other icon value draws no icon, and the title then starts at x = 8 instead of 30.
        LPCSTR stock = b->icon == TBalloonIcon::Warning ? IDI_WARNING
                       : b->icon == TBalloonIcon::Error ? IDI_ERROR
                       : b->icon == TBalloonIcon::Information ? IDI_INFORMATION
                                                              : nullptr;
        if (stock) {
          DrawIconEx(dc, 8, 8, LoadIcon(nullptr, stock), 16, 16, 0, nullptr, DI_NORMAL);
          x = 30;
        }
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        // The title gets one line from y 8 to 26; the body below runs from 30 to 8 pixels above
        // the bottom.
        RECT t{x, 8, rc.right - 8, 26};
        DrawTextA(dc, b->title.c_str(), -1, &t, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        RECT body{8, 30, rc.right - 8, rc.bottom - 8};
        DrawTextA(dc, b->text.c_str(), -1, &body, DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
      }
      EndPaint(w, &ps);
      return 0;
    }
    // Timer expiry or a click closes the balloon; destruction then reaches WM_NCDESTROY, where its
    // data is freed.
    case WM_TIMER:
    case WM_LBUTTONUP:
      DestroyWindow(w);
      return 0;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message the window gets, so the TOwnBalloon it owns is freed here
      // and the stored pointer cleared.
      delete b;
      SetWindowLongPtrA(w, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

void ShowOwnBalloon(const std::string& title, const std::string& text, TBalloonIcon icon, int seconds) {
  // The static lambda registers the class once per process; its result is not used.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = BalloonProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "TTarnBalloon";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  constexpr int kWidth = 280;
  auto* b = new TOwnBalloon{title, text, icon};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT r{0, 0, kWidth - 16, 0};
  // DT_CALCRECT measures the wrapped body at width kWidth - 16 without drawing, setting r.bottom
  // to the text height.
  DrawTextA(dc, text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Adds 40 for the title line and margins, and caps the body at 400: a measured 60 gives a window
  // 100 high, and a measured 900 gives 440 with the body clipped.
  int height = std::min<int>(r.bottom - r.top, 400) + 40;
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Sits 8 pixels inside the bottom-right corner of the work area.
  HWND w = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "TTarnBalloon", title.c_str(), WS_POPUP | WS_BORDER,
                           work.right - kWidth - 8, work.bottom - height - 8, kWidth, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  // Without a window nothing will reach WM_NCDESTROY, so the balloon is freed here.
  if (!w) {
    delete b;
    return;
  }
  SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(b));
  // The timer takes milliseconds: 5 seconds becomes 5000.
  SetTimer(w, kBalloonTimer, static_cast<UINT>(seconds) * 1000u, nullptr);
  // SW_SHOWNOACTIVATE leaves the focus where it was.
  ShowWindow(w, SW_SHOWNOACTIVATE);
  UpdateWindow(w);
}

}  // namespace

TTrayState& TrayState() {
  static TTrayState state;
  return state;
}

bool ShowTrayIcon(const std::string& tip) {
  TTrayIcon& t = Icon();
  // If the owner window cannot be created, the state is left untouched and the result is false.
  if (!Owner()) return false;
  t.wanted = true;
  t.tip = tip;
  // wanted stays true even when the shell refuses, so a later TaskbarCreated tries the add again.
  t.added = AddIcon();
  return t.added;
}

void HideTrayIcon() {
  TTrayIcon& t = Icon();
  // NIM_DELETE is sent only for an icon the shell holds.
  if (t.added) {
    NOTIFYICONDATAA d = Record(0);
    Shell_NotifyIconA(NIM_DELETE, &d);
  }
  t.wanted = t.added = false;
}

bool TrayIconVisible() { return Icon().wanted && Icon().added; }

void ShowTrayBalloon(const std::string& tip, const std::string& title, const std::string& text, TBalloonIcon icon,
                     int seconds) {
  // The icon is shown or updated first on both paths; the own balloon appears even when the shell
  // refused the icon.
  bool shown = ShowTrayIcon(tip);
  if (!NativeBalloons()) {
    ShowOwnBalloon(title, text, icon, seconds);
    return;
  }
  if (!shown) return;
  // Only NIF_INFO is set, so the tip and icon stay as AddIcon left them.
  NOTIFYICONDATAA d = Record(NIF_INFO);
  CopyField(d.szInfo, kInfoField, text);
  CopyField(d.szInfoTitle, kInfoTitleField, title);
  // uTimeout is in milliseconds.
  d.uTimeout = static_cast<UINT>(seconds) * 1000u;
  d.dwInfoFlags = BalloonIconFlag(icon);
  Shell_NotifyIconA(NIM_MODIFY, &d);
}

void ShowOrDefer(HWND dialog) {
  TTrayState& s = TrayState();
  // A later call replaces an earlier deferred dialog, so only the last one shows on restore.
  if (s.minimizedToTray) {
    s.deferred = dialog;
    return;
  }
  s.deferred = nullptr;
  ShowWindow(dialog, SW_SHOW);
  SetFocus(dialog);
  SetForegroundWindow(dialog);
  // The dialog just shown becomes the window a later restore brings back.
  s.restoreWindow = dialog;
  PumpPendingMessages();
}

void RestoreFromTray() {
  TTrayState& s = TrayState();
  if (s.minimizedToTray) {
    s.minimizedToTray = false;
    // IsWindow skips a deferred dialog destroyed while the engine sat in the tray.
    if (s.deferred && IsWindow(s.deferred)) {
      ShowWindow(s.deferred, SW_SHOW);
      SetFocus(s.deferred);
      PumpPendingMessages();
      // The deferred dialog takes over as the window restored below.
      s.restoreWindow = s.deferred;
    }
    s.deferred = nullptr;
    if (!s.restoreWindow || !IsWindow(s.restoreWindow)) return;
    ShowWindow(s.restoreWindow, SW_SHOW);
    BringWindowToTop(s.restoreWindow);
    // SC_RESTORE undoes the title-bar minimise that MinimizedByUser answered by hiding.
    SendMessageA(s.restoreWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
  } else {
    // Outside the tray nothing was hidden, so the window is only brought forward, with no restore
    // command.
    if (!s.restoreWindow || !IsWindow(s.restoreWindow)) return;
    ShowWindow(s.restoreWindow, SW_SHOW);
    BringWindowToTop(s.restoreWindow);
  }
  SetForegroundWindow(s.restoreWindow);
}

void MinimizedByUser(HWND dialog) {
  // Without a visible icon the dialog stays minimised as usual, because hiding it would leave
  // nothing to click for its return.
  if (!TrayIconVisible()) return;
  ShowWindow(dialog, SW_HIDE);
  // From here on ShowOrDefer only records dialogs until RestoreFromTray clears the flag.
  TrayState().minimizedToTray = true;
}

}  // namespace tarn
