// crashprobe PHASE KIND SUPPORTDIR LOG: installs the engine's crash guard, names
// SUPPORTDIR as the support folder and LOG as the trace log, then crashes in the
// given phase ("startup" or "script") by the given kind ("fault": an access
// violation; "throw": a C++ exception nobody catches; "thread": an access violation
// on a worker thread). The end-to-end tests check the exit code, the trace entry and
// that the folder is gone. (A crash during the script cannot be caused from a setup
// script yet, which is why this probe exists.)
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "launcher/win32/CrashGuard.h"
#include "script/LauncherState.h"
#include "common/win32/TraceLog.h"

namespace {
void Fault() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}
DWORD WINAPI Worker(void*) {
  Fault();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  tarn::InstallCrashGuard();
  tarn::Launcher().SupportFolder = argv[3];
  tarn::SetTraceLogPath(argv[4]);
  tarn::Trace("<Tarnwickdale>");
  if (std::strcmp(argv[1], "script") == 0) tarn::SetRunPhase(tarn::TRunPhase::Script);
  if (std::strcmp(argv[2], "throw") == 0) throw std::runtime_error("nobody catches this");
  if (std::strcmp(argv[2], "thread") == 0) {
    HANDLE t = CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    return 3;
  }
  Fault();
  return 4;
}
