// progbench: the engine's progress display while a worker publishes progress in a
// tight loop, against the same page with no publisher, in one run.
//
//   progbench DESIGN.dfm SECONDS [PASSES]
//
// The page is a real wizard dialog: the design is loaded into the dialog registry
// as a live form, prepared and shown without waiting by the engine's dialog
// manager, so its one-second progress tick is the engine's. The user-interface
// thread waits for a worker as a long command does (WaitForWork: busy flag held,
// window messages dispatched). The process is bound to its first processor, as the
// engine binds itself at start-up, so publisher and page share one processor.
// Two phases of SECONDS each:
//   reference: the worker only sleeps;
//   publish:   the worker calls PublishProgress in a tight loop (a total of five
//              thousand million, the position moving on).
// Meanwhile a probe thread sends WM_NULL to the page every 20 ms and times the
// round trip. The two phases take turns PASSES times (default 1). Prints key=value
// lines per pass and phase, then for each phase those of its pass with the lowest
// 95th percentile: publishes per second, the user-interface thread's share of one
// processor, the round trip's median, 95th percentile and maximum, and the bar's
// state at the end; and the worst round trip of all passes.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/win32/WorkerThread.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/win32/WinDialogHost.h"
#include "dialogs/win32/WinDialogManager.h"
#include "dialogs/win32/WinForm.h"
#include "platform/Platform.h"
#include "script/win32/WorkWait.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

using namespace tarn;

namespace {

double Now() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

double CpuSeconds(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
  auto s = [](const FILETIME& f) {
    return static_cast<double>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
  };
  return s(kernel) + s(user);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

BOOL CALLBACK FindBarChild(HWND w, LPARAM lp) {
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (lstrcmpiA(cls, PROGRESS_CLASSA) != 0) return TRUE;
  *reinterpret_cast<HWND*>(lp) = w;
  return FALSE;
}

HWND FindBar(HWND page) {
  HWND found = nullptr;
  EnumChildWindows(page, FindBarChild, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct TPhaseResult {
  double seconds = 0, publishesPerSecond = 0, uiCpuPercent = 0;
  std::vector<double> trips;  // WM_NULL round trips in ms
  int barPos = -1, barMax = -1;
};

TPhaseResult Phase(HWND page, double seconds, bool publish) {
  std::atomic<bool> stop{false}, probeEnded{false};
  std::atomic<unsigned long long> publishes{0};
  TPhaseResult r;
  std::thread probe([&] {
    while (!stop.load()) {
      double t0 = Now();
      SendMessageA(page, WM_NULL, 0, 0);
      r.trips.push_back((Now() - t0) * 1000.0);
      Sleep(20);
    }
    probeEnded = true;
  });
  HANDLE ui = GetCurrentThread();
  const double cpu0 = CpuSeconds(ui), t0 = Now();
  {
    TWorkerThread worker([&] {
      const double end = Now() + seconds;
      if (!publish) {
        while (Now() < end) Sleep(10);
        return;
      }
      const long long total = 5000000000LL;
      unsigned long long n = 0;
      while ((n & 255) != 0 || Now() < end) {
        PublishProgress(Variables(), "Copying", 0, total, static_cast<long long>(n * 997) % total);
        ++n;
      }
      publishes = n;
    });
    WaitForWork(worker, false);
  }
  r.seconds = Now() - t0;
  const double cpu = CpuSeconds(ui) - cpu0;
  stop = true;
  // The probe may be inside a SendMessage to the page: serve it until the probe ends.
  while (!probeEnded.load()) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(1);
  }
  probe.join();
  r.publishesPerSecond = static_cast<double>(publishes.load()) / r.seconds;
  r.uiCpuPercent = 100.0 * cpu / r.seconds;
  if (HWND bar = FindBar(page)) {
    r.barPos = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
    r.barMax = static_cast<int>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
  }
  return r;
}

void Print(const std::string& name, const TPhaseResult& r) {
  const char* n = name.c_str();
  std::printf("%s_seconds=%.3f\n", n, r.seconds);
  std::printf("%s_publishes_per_s=%.0f\n", n, r.publishesPerSecond);
  std::printf("%s_ui_cpu_percent=%.2f\n", n, r.uiCpuPercent);
  std::printf("%s_rtt_samples=%zu\n", n, r.trips.size());
  std::printf("%s_rtt_median_ms=%.3f\n", n, Percentile(r.trips, 0.5));
  std::printf("%s_rtt_p95_ms=%.3f\n", n, Percentile(r.trips, 0.95));
  std::printf("%s_rtt_max_ms=%.3f\n", n, r.trips.empty() ? 0.0 : *std::max_element(r.trips.begin(), r.trips.end()));
  std::printf("%s_bar=%d/%d\n", n, r.barPos, r.barMax);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: progbench DESIGN.dfm SECONDS [PASSES]\n");
    return 2;
  }
  SetProcessAffinityMask(GetCurrentProcess(), 1);  // as the engine does at start-up
  InstallPlatform(Win32Platform());
  Dialogs().SetFactory(BuildWinForm);
  static TWinDialogHost host;
  static TWinDialogManager manager(host);
  try {
    std::string design = argv[1];
    InitDialogs(design.substr(0, design.find_last_of("\\/") + 1));
    LoadDialog("1", design);
    manager.PrepareDialog("1");
    HWND page = reinterpret_cast<HWND>(manager.ShowDialog("1", false).window);
    if (!page) throw std::runtime_error("the page did not show");
    const double seconds = std::atof(argv[2]);
    const int passes = argc == 4 ? std::max(1, std::atoi(argv[3])) : 1;
    // The phases take turns; per phase the pass with the lowest 95th percentile
    // counts (the machine's other work only ever adds time), and the worst round
    // trip of all passes is printed too.
    TPhaseResult best[2];
    double worst[2] = {0, 0};
    for (int pass = 1; pass <= passes; ++pass) {
      for (int phase = 0; phase < 2; ++phase) {
        TPhaseResult r = Phase(page, seconds, phase == 1);
        std::string name = std::string("pass") + std::to_string(pass) + (phase ? "_publish" : "_reference");
        Print(name, r);
        for (double t : r.trips) worst[phase] = std::max(worst[phase], t);
        if (pass == 1 || Percentile(r.trips, 0.95) < Percentile(best[phase].trips, 0.95)) best[phase] = std::move(r);
      }
    }
    Print("reference", best[0]);
    Print("publish", best[1]);
    std::printf("reference_rtt_worst_of_all_ms=%.3f\npublish_rtt_worst_of_all_ms=%.3f\n", worst[0], worst[1]);
  } catch (const std::exception& e) {
    std::printf("error=%s\n", e.what());
    return 1;
  }
  std::printf("exit=0\n");
  std::fflush(stdout);
  ExitProcess(0);
}
