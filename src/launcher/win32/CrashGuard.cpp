#include "launcher/win32/CrashGuard.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <exception>

#include "common/win32/WinFiles.h"
#include "script/LauncherState.h"
#include "common/win32/TraceLog.h"

namespace tarn {

namespace {

std::atomic<TRunPhase> g_phase{TRunPhase::StartUp};
std::atomic<bool> g_ending{false};

// The code a C++ terminate reports as its "exception": the customary one of C++ runtimes.
constexpr unsigned long kCppTerminate = 0xE06D7363;

LONG WINAPI UnhandledFilter(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info ? info->ExceptionRecord : nullptr;
  EndAfterCrash(r ? r->ExceptionCode : 0, r ? r->ExceptionAddress : nullptr);
}

void TerminateHandler() { EndAfterCrash(kCppTerminate, nullptr); }

}  // namespace

void SetRunPhase(TRunPhase phase) { g_phase = phase; }

void EndAfterCrash(unsigned long code, const void* address) {
  const UINT exitCode = g_phase.load() == TRunPhase::Script ? 1603 : 11;
  // A fault while ending (or a second thread crashing meanwhile) ends at once.
  if (g_ending.exchange(true)) TerminateProcess(GetCurrentProcess(), exitCode);
  char entry[96];
  snprintf(entry, sizeof entry, "  <UnhandledException code=\"%08lX\" address=\"%p\"/>", code, address);
  Trace(entry);
  const std::string& support = Launcher().SupportFolder;
  if (!support.empty() && DirectoryExists(support)) RemoveFolderTree(support);
  Trace("</Tarnwickdale>");
  // Not ExitProcess: library detach code and exit handlers must not run in a process
  // whose state is unknown.
  TerminateProcess(GetCurrentProcess(), exitCode);
  for (;;) Sleep(INFINITE);
}

void InstallCrashGuard() {
  UINT mode = SetErrorMode(0);
  SetErrorMode(mode | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(UnhandledFilter);
  std::set_terminate(TerminateHandler);
}

}  // namespace tarn
