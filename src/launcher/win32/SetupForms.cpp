/*
 * Shows the start-up splash picture and the preparing form (caption, label, icon, progress bar) as
 * plain Win32 windows. Show builds both forms, StartProgress and Step move the bar, and Close
 * destroys the windows and frees the bitmap and font they use. Start-up runs no message loop, so
 * every change goes through Repaint, which paints at once and pumps pending messages.
 */
#include "launcher/win32/SetupForms.h"
#include "common/win32/MessagePump.h"

#include <commctrl.h>

#include "common/win32/OsVersion.h"
#include "dialogs/NotifyRules.h"

namespace tarn {

namespace {

constexpr const char* kSplashClass = "TSetupSplash";
constexpr const char* kInitClass = "TSetupInit";
// Client-area size; AdjustWindowRectEx turns it into the outer window size for the caption and
// border.
constexpr int kInitClientWidth = 369, kInitClientHeight = 89;

LRESULT CALLBACK SplashProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    // Show stores the bitmap handle in the window's user data; the window has the bitmap's size,
    // so one copy from the top-left corner fills it.
    if (auto picture = reinterpret_cast<HBITMAP>(GetWindowLongPtrA(w, GWLP_USERDATA))) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, picture);
      BITMAP bm;
      GetObjectA(picture, sizeof bm, &bm);
      BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    EndPaint(w, &ps);
    return 0;
  }
  if (msg == WM_CLOSE) return 0;  // closed by the launcher only
  return DefWindowProcA(w, msg, wp, lp);
}

LRESULT CALLBACK InitProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) return 0;
  // Draws the label text transparently over the button-face brush, so it blends with the form's
  // background.
  if (msg == WM_CTLCOLORSTATIC) {
    SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  return DefWindowProcA(w, msg, wp, lp);
}

void RegisterFormClasses() {
  // The static's initialiser runs once, so the classes are registered once per process. The second
  // class reuses wc, adding a background brush and an icon, while the splash class has no brush.
  // The progress class must be initialised before bar_ is created.
  static const bool done = [] {
    WNDCLASSA wc{};
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_WAIT);
    wc.lpfnWndProc = SplashProc;
    wc.lpszClassName = kSplashClass;
    RegisterClassA(&wc);
    wc.lpfnWndProc = InitProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIcon(GetModuleHandleA(nullptr), MAKEINTRESOURCE(1));
    wc.lpszClassName = kInitClass;
    RegisterClassA(&wc);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    return true;
  }();
  (void)done;
}

}  // namespace

void TSetupForms::Show(const std::string& bitmapPath, const std::string& caption, const std::string& label) {
  RegisterFormClasses();
  HINSTANCE inst = GetModuleHandleA(nullptr);
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);

  // The preparing form: fixed single border, a caption without system buttons.
  const DWORD style = WS_POPUP | WS_CAPTION, ex = WS_EX_DLGMODALFRAME;
  RECT r{0, 0, kInitClientWidth, kInitClientHeight};
  AdjustWindowRectEx(&r, style, FALSE, ex);
  const int initW = r.right - r.left, initH = r.bottom - r.top;
  init_ = CreateWindowExA(ex, kInitClass, caption.c_str(), style, 0, 0, initW, initH, nullptr, nullptr, inst, nullptr);
  // Without the preparing form nothing else is created and Show returns with no form shown.
  if (!init_) return;
  HDC dc = GetDC(nullptr);
  // A negative height asks for the character height in pixels: 8 points at 96 dpi gives MulDiv(8,
  // 96, 72) = 11, so -11.
  font_ = CreateFontA(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                      "Tahoma");
  ReleaseDC(nullptr, dc);
  HWND text = CreateWindowExA(0, "STATIC", label.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 56, 16,
                              297, 33, init_, nullptr, inst, nullptr);
  SendMessageA(text, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // Image1 on Windows XP and later, Image2 before.
  const TOsVersion& os = OsVersion();
  // Version 5.0 counts as older, while 5.1, 5.2 and any major version above 5 count as newer.
  const bool newer = os.major > 5 || (os.major == 5 && os.minor != 0);
  HICON icon = newer ? static_cast<HICON>(LoadImageA(inst, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, 0))
                     : LoadIcon(nullptr, IDI_INFORMATION);
  // Falls back to the system icon when resource icon 1 cannot be loaded.
  if (!icon) icon = LoadIcon(nullptr, IDI_INFORMATION);
  HWND image = CreateWindowExA(0, "STATIC", newer ? "Image1" : "Image2", WS_CHILD | WS_VISIBLE | SS_ICON, 16, 16, 32,
                               32, init_, nullptr, inst, nullptr);
  SendMessageA(image, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  bar_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 16, 56, 337, 17, init_, nullptr, inst, nullptr);

  // The splash picture, centred, and the preparing form below it.
  TFormPos at = CentredOnScreen(screenW, screenH, initW, initH);
  picture_ = bitmapPath.empty() ? nullptr
                                : static_cast<HBITMAP>(LoadImageA(nullptr, bitmapPath.c_str(), IMAGE_BITMAP, 0, 0,
                                                                  LR_LOADFROMFILE));
  // With no picture, or a file that fails to load, the preparing form stays centred on the screen.
  if (picture_) {
    BITMAP bm;
    GetObjectA(picture_, sizeof bm, &bm);
    TFormPos s = CentredOnScreen(screenW, screenH, bm.bmWidth, bm.bmHeight);
    splash_ = CreateWindowExA(WS_EX_TOOLWINDOW, kSplashClass, "", WS_POPUP, s.left, s.top, bm.bmWidth, bm.bmHeight,
                              nullptr, nullptr, inst, nullptr);
    if (splash_) {
      SetWindowLongPtrA(splash_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture_));
      ShowWindow(splash_, SW_SHOWNORMAL);
      UpdateWindow(splash_);
      at = PreparingBelowSplash(screenW, screenH, s, bm.bmWidth, bm.bmHeight, initW, initH);
    }
  }
  SetWindowPos(init_, HWND_TOP, at.left, at.top, 0, 0, SWP_NOSIZE);
  ShowWindow(init_, SW_SHOWNORMAL);
  Repaint();
}

void TSetupForms::StartProgress(int count) {
  if (!bar_) return;
  // The range runs from 0 to the number of dialogs; PreloadDialogs then calls Step once per dialog
  // loaded.
  SendMessageA(bar_, PBM_SETRANGE32, 0, count);
  SendMessageA(bar_, PBM_SETPOS, 1, 0);
  Repaint();
}

void TSetupForms::Step() {
  if (!bar_) return;
  SendMessageA(bar_, PBM_DELTAPOS, 1, 0);
  Repaint();
}

// Hidden or destroyed forms are skipped; the message pump still runs.
void TSetupForms::Repaint() {
  for (HWND w : {init_, splash_})
    if (w && IsWindowVisible(w)) {
      InvalidateRect(w, nullptr, TRUE);
      UpdateWindow(w);
    }
  PumpPendingMessages();
}

void TSetupForms::Close() {
  // Each window is hidden before it is destroyed, and its handle is cleared, so a second Close
  // does nothing. The bar is a child of init_ and goes with it, and the picture is freed only
  // after the splash that drew it is gone.
  for (HWND* w : {&init_, &splash_})
    if (*w) {
      ShowWindow(*w, SW_HIDE);
      DestroyWindow(*w);
      *w = nullptr;
    }
  bar_ = nullptr;
  if (picture_) DeleteObject(picture_);
  if (font_) DeleteObject(font_);
  picture_ = nullptr;
  font_ = nullptr;
}

}  // namespace tarn
