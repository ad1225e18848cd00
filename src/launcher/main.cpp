#include <windows.h>

#include "launcher/Launcher.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int code = tarn::RunLauncher();
  ExitProcess(static_cast<UINT>(code));
}
