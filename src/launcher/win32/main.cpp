#include <windows.h>

#include "launcher/win32/CrashGuard.h"
#include "launcher/win32/Launcher.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  tarn::InstallCrashGuard();
  int code = tarn::RunLauncher();
  ExitProcess(static_cast<UINT>(code));
}
