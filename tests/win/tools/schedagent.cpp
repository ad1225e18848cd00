// A stand-in for the scheduler program of Windows 95/98/Me ("mstask.exe"): shows
// itself as that program does, by its hidden window, and writes "started" to the
// file named by TARN_SCHEDAGENT_LOG. It ends when the file of that name followed by
// ".stop" appears, or after two minutes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_log;

LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    static int ticks = 0;
    if (GetFileAttributesA((g_log + ".stop").c_str()) != INVALID_FILE_ATTRIBUTES || ++ticks > 600) DestroyWindow(w);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (const char* p = std::getenv("TARN_SCHEDAGENT_LOG")) g_log = p;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = "SAGEWINDOWCLASS";
  RegisterClassA(&wc);
  HWND w = CreateWindowA("SAGEWINDOWCLASS", "SYSTEM AGENT COM WINDOW", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         instance, nullptr);
  if (!w) return 1;
  if (!g_log.empty())
    if (FILE* f = std::fopen(g_log.c_str(), "ab")) {
      std::fprintf(f, "started\n");
      std::fclose(f);
    }
  SetTimer(w, 1, 200, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
