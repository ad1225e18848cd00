// tarnrun [NAME=VALUE ...] [--parallel N] [--close-boxes [--show-combos]] [--pid]
// Sets environment variables (Wine overrides TEMP/TMP from its own registry, so
// tests pass theirs here), then starts the command line held in the environment
// variable TARNRUN_CMDLINE exactly as written (Wine would re-quote an argument),
// waits, and exits with its exit code. With --parallel N it
// starts N copies at the same moment and prints each exit code; the result is the
// first non-zero code, else 0. The last line printed is always "EXIT: <code>" with
// the full 32-bit code (the host sees only 8 bits of a Wine program's exit code). With --close-boxes, every message box the started
// processes show is printed as "BOX: caption | text" and answered with its first
// button (OK), so non-silent runs can be tested without a person. With --show-combos as
// well, each drop-down list of such a window is printed first as "COMBO: selected text".
// With --pid, "PID: <id>" is printed (and flushed) as each process starts, so a window
// driver can tell the started program's windows from others on the same desktop.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct BoxSearch {
  std::vector<DWORD> pids;
  std::vector<HWND> found;
};

std::string TextOf(HWND w) {
  char buf[4096] = {};
  SendMessageA(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  return buf;
}

BOOL CALLBACK FindBoxes(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<BoxSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (IsWindowVisible(w) && std::strcmp(cls, "#32770") == 0)
    for (DWORD p : s->pids)
      if (p == pid) s->found.push_back(w);
  return TRUE;
}

BOOL CALLBACK FindStatic(HWND w, LPARAM lp) {
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  auto* out = reinterpret_cast<std::string*>(lp);
  if (_stricmp(cls, "Static") == 0) {
    std::string t = TextOf(w);
    if (!t.empty()) {
      *out = t;
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CALLBACK FindButton(HWND w, LPARAM lp) {
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (_stricmp(cls, "Button") == 0) {
    *reinterpret_cast<HWND*>(lp) = w;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK PrintCombos(HWND w, LPARAM) {
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  // A drop-down list's window text is its selected entry (WM_GETTEXT crosses processes).
  if (_stricmp(cls, "ComboBox") == 0) std::printf("COMBO: %s\n", TextOf(w).c_str());
  return TRUE;
}

bool g_showCombos = false;

void CloseBoxes(BoxSearch& s) {
  s.found.clear();
  EnumWindows(FindBoxes, reinterpret_cast<LPARAM>(&s));
  for (HWND w : s.found) {
    std::string text;
    EnumChildWindows(w, FindStatic, reinterpret_cast<LPARAM>(&text));
    if (g_showCombos) EnumChildWindows(w, PrintCombos, 0);
    std::printf("BOX: %s | %s\n", TextOf(w).c_str(), text.c_str());
    std::fflush(stdout);
    HWND button = nullptr;
    EnumChildWindows(w, FindButton, reinterpret_cast<LPARAM>(&button));
    if (button)
      SendMessageA(button, BM_CLICK, 0, 0);
    else
      PostMessageA(w, WM_CLOSE, 0, 0);
    Sleep(200);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool closeBoxes = false;
  bool printPid = false;
  char raw[32768];
  DWORD n = GetEnvironmentVariableA("TARNRUN_CMDLINE", raw, sizeof raw);
  if (n == 0 || n >= sizeof raw) {
    std::fprintf(stderr, "usage: TARNRUN_CMDLINE=... tarnrun [NAME=VALUE ...] [--parallel N] [--close-boxes [--show-combos]] [--pid]\n");
    return 120;
  }
  std::string cmd(raw, n);
  SetEnvironmentVariableA("TARNRUN_CMDLINE", nullptr);
  int copies = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--close-boxes") == 0) {
      closeBoxes = true;
      continue;
    }
    if (std::strcmp(argv[i], "--pid") == 0) {
      printPid = true;
      continue;
    }
    if (std::strcmp(argv[i], "--show-combos") == 0) {
      g_showCombos = true;
      continue;
    }
    if (std::strcmp(argv[i], "--parallel") == 0 && i + 1 < argc) {
      copies = std::atoi(argv[++i]);
      continue;
    }
    const char* eq = std::strchr(argv[i], '=');
    if (eq) SetEnvironmentVariableA(std::string(argv[i], static_cast<size_t>(eq - argv[i])).c_str(), eq + 1);
  }
  std::vector<PROCESS_INFORMATION> procs;
  for (int i = 0; i < copies; ++i) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      std::fprintf(stderr, "tarnrun: cannot start: %s (error %lu)\n", cmd.c_str(), GetLastError());
      return 121;
    }
    procs.push_back(pi);
    if (printPid) {
      std::printf("PID: %lu\n", pi.dwProcessId);
      std::fflush(stdout);
    }
  }
  int result = 0;
  BoxSearch search;
  for (auto& pi : procs) search.pids.push_back(pi.dwProcessId);
  for (auto& pi : procs) {
    while (WaitForSingleObject(pi.hProcess, closeBoxes ? 100 : INFINITE) == WAIT_TIMEOUT) CloseBoxes(search);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    if (copies > 1) std::printf("%lu\n", code);
    std::fflush(stdout);
    if (code && !result) result = static_cast<int>(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  std::printf("EXIT: %d\n", result);
  return result;
}
