// A window for the Terminate Program tests: class "TarnCloseMeWindow", its title
// the command line. It ends with exit code 0 when asked to close, and by itself
// with exit code 9 after 60 seconds.
#include <windows.h>

namespace {

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  if (m == WM_TIMER) {
    PostQuitMessage(9);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR line, int) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = "TarnCloseMeWindow";
  if (!RegisterClassA(&wc)) return 2;
  HWND w = CreateWindowA("TarnCloseMeWindow", line && *line ? line : "Tarn close me", WS_OVERLAPPEDWINDOW, 10, 10,
                         200, 100, nullptr, nullptr, instance, nullptr);
  if (!w) return 3;
  ShowWindow(w, SW_SHOWNOACTIVATE);
  SetTimer(w, 1, 60000, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return static_cast<int>(msg.wParam);
}
