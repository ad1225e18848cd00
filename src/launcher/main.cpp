/*
 * Installs the crash guard before anything else runs, then exits with the launcher's code.
 */
#include <windows.h>

#include "launcher/CrashGuard.h"
#include "launcher/Launcher.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  tarn::InstallCrashGuard();
  int code = tarn::RunLauncher();
  ExitProcess(static_cast<UINT>(code));
}
