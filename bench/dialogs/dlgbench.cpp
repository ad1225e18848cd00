// dlgbench: timings of the live wizard and of its floor under Wine.
//
//   dlgbench floor N
//       The floor: N times, one top-level window with the 30 controls of a bench page
//       (project.py) made with plain CreateWindowEx, shown, its pending messages
//       handled (painting), destroyed. Prints the mean of each step and
//       "floor_ms_per_dialog=X", after one page made outside the timing.
//   dlgbench floor-wizard N
//       The same pages as a wizard: page 1 is shown; each click on its Next button
//       creates and shows the next page, then destroys the previous one; Next on the
//       last page ends the program. Captions are "Floor page NNN".
//   dlgbench startup TRACEFILE
//       Starts the command line held in DLGBENCH_CMDLINE and watches TRACEFILE (the
//       engine's /l= trace) grow: prints the milliseconds from the start to the first
//       sight of "<ExtractArchive>", "<Dialogs>" and "</Dialogs>" and to the end of the
//       process. With DLGBENCH_TRACE_LINES set, each poll that saw the trace grow prints
//       its time and the last tag then written.
//   dlgbench drive N PREFIX
//       Starts DLGBENCH_CMDLINE, waits for the visible window "PREFIX 001" of the started
//       process (first_visible_ms), then N times: BM_CLICK on the page's "&Next >"
//       button and the time until the window "PREFIX <next>" is visible. Prints the
//       page changes' mean, median, minimum and maximum, and the exit code (with
//       DLGBENCH_EACH set, each change as well). With DLGBENCH_TRACE naming the
//       started setup's /l= trace, the time "</Dialogs>" was first seen there too.
// NAME=VALUE arguments after these set environment variables of the started program
// (Wine takes TEMP and TMP from its registry otherwise).
// The trace and the foreground window are polled about once a millisecond (Sleep(1)),
// the list of all top-level windows every 25th poll (see WaitPage).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double g_freq = 0;

double NowMs() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) * 1000.0 / g_freq;
}

// ---- the floor

const char* const kFloorForm = "DlgBenchForm";
const char* const kFloorPanel = "DlgBenchPanel";
constexpr int kNextId = 1001;

struct Ctl {
  const char* cls;
  std::string text;
  DWORD style, ex;
  int x, y, w, h;
  int parent;  // index into the page's list, -1 for the form
  bool bold;
  int id;
};

// The controls of bench page n, in the order project.py writes them.
std::vector<Ctl> PageControls() {
  std::vector<Ctl> v;
  const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  auto add = [&](const char* cls, std::string text, DWORD style, DWORD ex, int x, int y, int w, int h, int parent,
                 bool bold = false, int id = 0) {
    v.push_back({cls, std::move(text), child | style, ex, x, y, w, h, parent, bold, id});
    return static_cast<int>(v.size()) - 1;
  };
  int banner = add(kFloorPanel, "", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 0, 0, 600, 50, -1);
  add("STATIC", "Heading", SS_NOTIFY | SS_LEFTNOWORDWRAP, 0, 16, 10, 400, 16, banner, true);
  add("STATIC", "", SS_ETCHEDHORZ, 0, 0, 372, 600, 2, -1);
  add("STATIC", "Fill in the fields below, then click Next.", SS_NOTIFY | SS_LEFTNOWORDWRAP, 0, 16, 58, 560, 16, -1);
  const char* what[] = {"Name", "Company", "Serial", "Folder"};
  for (int i = 0; i < 4; ++i) {
    add("STATIC", std::string("&") + what[i] + ":", SS_NOTIFY | SS_LEFTNOWORDWRAP, 0, 16, 85 + i * 26, 80, 16, -1);
    add("EDIT", std::string(what[i]) + " 1", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 100, 82 + i * 26, 220, 21,
        -1);
  }
  int options = add("BUTTON", "Options", BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 336, 80, 248, 100, -1);
  for (int i = 0; i < 3; ++i)
    add("BUTTON", "Option &" + std::to_string(i + 1), BS_AUTOCHECKBOX | WS_TABSTOP, 0, 12, 20 + i * 24, 220, 17,
        options);
  int mode = add("BUTTON", "Mode", BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 336, 186, 248, 100, -1);
  const char* modes[] = {"Typical", "Complete", "Custom"};
  for (int i = 0; i < 3; ++i)
    add("BUTTON", modes[i], BS_AUTORADIOBUTTON | WS_TABSTOP, 0, 12, 20 + i * 24, 220, 17, mode);
  add("LISTBOX", "", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE, 16, 190, 150, 80,
      -1);
  add("COMBOBOX", "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL, 0, 176, 190, 144, 200, -1);
  add("EDIT", "First line of the notes\r\nSecond line\r\nThird line",
      ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP | ES_WANTRETURN, WS_EX_CLIENTEDGE, 176, 218, 144, 52, -1);
  int space = add(kFloorPanel, "", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 16, 292, 568, 64, -1);
  add("STATIC", "Space required: 12 MB", SS_NOTIFY | SS_LEFTNOWORDWRAP, 0, 8, 8, 300, 16, space);
  add("STATIC", "Space available: 34 MB", SS_NOTIFY | SS_LEFTNOWORDWRAP, 0, 8, 32, 300, 16, space);
  add("BUTTON", "B&rowse...", BS_PUSHBUTTON | WS_TABSTOP, 0, 476, 20, 80, 25, space);
  add("BUTTON", "< &Back", BS_PUSHBUTTON | WS_TABSTOP, 0, 336, 384, 75, 25, -1);
  add("BUTTON", "&Next >", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 416, 384, 75, 25, -1, false, kNextId);
  add("BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 0, 504, 384, 75, 25, -1);
  return v;
}

struct FloorPage {
  HWND form = nullptr;
  HFONT font = nullptr, bold = nullptr;
};

HFONT MakeFont(int height, bool bold) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynA(lf.lfFaceName, "Tahoma", LF_FACESIZE);
  return CreateFontIndirectA(&lf);
}

FloorPage CreateFloorPage(int n) {
  static const std::vector<Ctl> controls = PageControls();
  FloorPage p;
  p.font = MakeFont(-11, false);
  p.bold = MakeFont(-13, true);
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_MINIMIZEBOX;
  DWORD ex = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
  RECT r{0, 0, 600, 420};
  AdjustWindowRectEx(&r, style, FALSE, ex);
  char caption[64];
  std::snprintf(caption, sizeof caption, "Floor page %03d", n);
  p.form = CreateWindowExA(ex, kFloorForm, caption, style, 100, 60, r.right - r.left, r.bottom - r.top, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  std::vector<HWND> made;
  made.reserve(controls.size());
  for (size_t i = 0; i < controls.size(); ++i) {
    const Ctl& c = controls[i];
    HWND parent = c.parent < 0 ? p.form : made[static_cast<size_t>(c.parent)];
    int id = c.id ? c.id : 2000 + static_cast<int>(i);
    HWND w = CreateWindowExA(c.ex, c.cls, c.text.c_str(), c.style, c.x, c.y, c.w, c.h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    made.push_back(w);
    SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(c.bold ? p.bold : p.font), FALSE);
    if (std::strcmp(c.cls, "LISTBOX") == 0)
      for (int k = 1; k <= 5; ++k)
        SendMessageA(w, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Item " + std::to_string(k)).c_str()));
    if (std::strcmp(c.cls, "COMBOBOX") == 0)
      for (int k = 1; k <= 5; ++k)
        SendMessageA(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Choice " + std::to_string(k)).c_str()));
    if (c.text == "Option &1" || c.text == "Typical") SendMessageA(w, BM_SETCHECK, BST_CHECKED, 0);
  }
  return p;
}

void DestroyFloorPage(FloorPage& p) {
  DestroyWindow(p.form);
  DeleteObject(p.font);
  DeleteObject(p.bold);
  p = FloorPage{};
}

void PumpPending() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Clicks on Next not yet answered. A click may arrive while the previous one's
// pending messages are handled, so it is counted, not posted.
int g_nextClicks = 0;

LRESULT CALLBACK FloorFormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && LOWORD(wp) == kNextId && HIWORD(wp) == BN_CLICKED) {
    ++g_nextClicks;
    PostMessageA(w, WM_NULL, 0, 0);  // wakes GetMessage when the click was sent from another thread
    return 0;
  }
  if (msg == WM_CLOSE) return 0;
  return DefWindowProcA(w, msg, wp, lp);
}

void RegisterFloorClasses() {
  WNDCLASSA wc{};
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpfnWndProc = FloorFormProc;
  wc.lpszClassName = kFloorForm;
  RegisterClassA(&wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kFloorPanel;
  RegisterClassA(&wc);
}

int Floor(int n) {
  RegisterFloorClasses();
  // One page outside the timing: the classes' first use (comctl32, fonts) is start-up.
  FloorPage warm = CreateFloorPage(0);
  ShowWindow(warm.form, SW_SHOW);
  PumpPending();
  DestroyFloorPage(warm);
  PumpPending();
  double create = 0, show = 0, destroy = 0;
  for (int i = 1; i <= n; ++i) {
    double t0 = NowMs();
    FloorPage p = CreateFloorPage(i);
    double t1 = NowMs();
    ShowWindow(p.form, SW_SHOW);
    UpdateWindow(p.form);
    PumpPending();
    double t2 = NowMs();
    DestroyFloorPage(p);
    PumpPending();
    double t3 = NowMs();
    create += t1 - t0, show += t2 - t1, destroy += t3 - t2;
  }
  double total = create + show + destroy;
  std::printf("floor_create_ms=%.3f\nfloor_show_ms=%.3f\nfloor_destroy_ms=%.3f\n", create / n, show / n, destroy / n);
  std::printf("floor_ms_per_dialog=%.3f\n", total / n);
  return 0;
}

int FloorWizard(int n) {
  RegisterFloorClasses();
  int page = 1;
  FloorPage current = CreateFloorPage(page);
  ShowWindow(current.form, SW_SHOW);
  SetForegroundWindow(current.form);
  MSG msg;
  while (page <= n && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    while (g_nextClicks > 0 && page <= n) {
      --g_nextClicks;
      if (page == n) {
        ++page;
        break;
      }
      FloorPage next = CreateFloorPage(++page);
      ShowWindow(next.form, SW_SHOW);
      SetForegroundWindow(next.form);
      PumpPending();
      DestroyFloorPage(current);
      current = next;
    }
  }
  DestroyFloorPage(current);
  return 0;
}

// ---- the trace

// The trace is UTF-16LE; its tags are ASCII, so every other byte is enough.
std::string NarrowTrace(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(h);
  std::string s;
  for (size_t i = 0; i < bytes.size(); i += 2) s += bytes[i];
  return s;
}

// The times, from t0, at which the trace was first seen holding each of tags.
class TraceWatch {
 public:
  TraceWatch(const char* path, std::vector<std::string> tags, double t0)
      : path_(path ? path : ""), tags_(std::move(tags)), seen_(tags_.size(), -1), t0_(t0) {}
  void Poll() {
    if (path_.empty()) return;
    double now = NowMs();
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &a)) return;
    ULONGLONG size = (static_cast<ULONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    if (size == size_) return;
    size_ = size;
    std::string t = NarrowTrace(path_.c_str());
    if (std::getenv("DLGBENCH_TRACE_LINES") && t.size() > 3)
      std::printf("%9.2f ms: %s\n", now - t0_, t.substr(t.rfind('<', t.size() - 3)).c_str());
    for (size_t i = 0; i < tags_.size(); ++i)
      if (seen_[i] < 0 && t.find(tags_[i]) != std::string::npos) seen_[i] = now - t0_;
  }
  double Seen(size_t i) const { return seen_[i]; }

 private:
  std::string path_;
  std::vector<std::string> tags_;
  std::vector<double> seen_;
  double t0_;
  ULONGLONG size_ = 0;
};

// ---- driving a started program

PROCESS_INFORMATION Start(int argc, char** argv, int firstEnv) {
  for (int i = firstEnv; i < argc; ++i) {
    std::string a = argv[i];
    size_t eq = a.find('=');
    if (eq != std::string::npos) SetEnvironmentVariableA(a.substr(0, eq).c_str(), a.substr(eq + 1).c_str());
  }
  const char* cmd = std::getenv("DLGBENCH_CMDLINE");
  if (!cmd) {
    std::fprintf(stderr, "DLGBENCH_CMDLINE is not set\n");
    std::exit(2);
  }
  std::string line = cmd;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "CreateProcess failed: %lu\n", GetLastError());
    std::exit(2);
  }
  return pi;
}

struct Search {
  DWORD pid;
  const char* title;
  HWND found;
};

bool IsPage(HWND w, const Search& s) {
  if (!w || !IsWindowVisible(w)) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s.pid) return false;
  char text[256] = {};
  GetWindowTextA(w, text, sizeof text);
  return std::strncmp(text, s.title, std::strlen(s.title)) == 0;
}

BOOL CALLBACK FindPage(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  if (!IsPage(w, *s)) return TRUE;
  s->found = w;
  return FALSE;
}

int g_foundByForeground = 0, g_foundByList = 0;

// The visible top-level window of process pid whose caption starts with title, or
// null when the process ended or the time ran out. Every poll asks for the foreground
// window (the wizards make each page they show the foreground window), a few server
// requests; every 25th walks all top-level windows, a request or more per window,
// which would slow the wizard down if done every millisecond: hidden pages pile up.
HWND WaitPage(DWORD pid, HANDLE process, const char* title, double timeoutMs, TraceWatch* watch = nullptr) {
  double until = NowMs() + timeoutMs;
  HWND checked = nullptr;
  for (int poll = 0;; ++poll) {
    if (watch) watch->Poll();
    Search s{pid, title, nullptr};
    HWND fg = GetForegroundWindow();
    if (fg != checked || poll % 4 == 0) {
      checked = fg;
      if (IsPage(fg, s)) {
        ++g_foundByForeground;
        return fg;
      }
    }
    if (poll % 25 == 24) {
      EnumWindows(FindPage, reinterpret_cast<LPARAM>(&s));
      if (s.found) {
        ++g_foundByList;
        return s.found;
      }
    }
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0 || NowMs() > until) return nullptr;
    Sleep(1);
  }
}

DWORD Finish(PROCESS_INFORMATION& pi, DWORD timeoutMs) {
  DWORD code = 0;
  if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

int Drive(int n, const char* prefix, int argc, char** argv) {
  double t0 = NowMs();
  PROCESS_INFORMATION pi = Start(argc, argv, 4);
  char title[128];
  std::snprintf(title, sizeof title, "%s %03d", prefix, 1);
  if (std::getenv("DLGBENCH_TRACE")) DeleteFileA(std::getenv("DLGBENCH_TRACE"));
  TraceWatch watch(std::getenv("DLGBENCH_TRACE"), {"</Dialogs>", "<RunScript>"}, t0);
  HWND page = WaitPage(pi.dwProcessId, pi.hProcess, title, 120000, &watch);
  if (!page) {
    std::printf("error=no window \"%s\"\nexit=%lu\n", title, Finish(pi, 5000));
    return 1;
  }
  std::printf("first_visible_ms=%.1f\n", NowMs() - t0);
  if (std::getenv("DLGBENCH_TRACE"))
    std::printf("dialogs_close_ms=%.1f\nrun_script_ms=%.1f\n", watch.Seen(0), watch.Seen(1));
  std::fflush(stdout);
  std::vector<double> changes;
  for (int i = 1; i <= n; ++i) {
    HWND next = FindWindowExA(page, nullptr, "Button", "&Next >");
    if (!next) {
      std::printf("error=no Next button on page %d\n", i);
      break;
    }
    double t = NowMs();
    DWORD_PTR r = 0;
    SendMessageTimeoutA(next, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &r);
    if (i == n) break;
    std::snprintf(title, sizeof title, "%s %03d", prefix, i + 1);
    page = WaitPage(pi.dwProcessId, pi.hProcess, title, 30000);
    if (!page) {
      std::printf("error=no window \"%s\"\n", title);
      break;
    }
    changes.push_back(NowMs() - t);
    if (std::getenv("DLGBENCH_EACH")) std::printf("change %d->%d %.2f ms\n", i, i + 1, changes.back());
  }
  DWORD code = Finish(pi, 60000);
  if (!changes.empty()) {
    std::vector<double> s = changes;
    std::sort(s.begin(), s.end());
    double sum = 0;
    for (double c : s) sum += c;
    std::printf("page_changes=%zu\npage_change_mean_ms=%.2f\npage_change_median_ms=%.2f\n", s.size(), sum / s.size(),
                s[s.size() / 2]);
    std::printf("page_change_min_ms=%.2f\npage_change_max_ms=%.2f\n", s.front(), s.back());
  }
  std::printf("found_by_foreground=%d\nfound_by_window_list=%d\n", g_foundByForeground, g_foundByList);
  std::printf("exit=%lu\n", code);
  return 0;
}

int Startup(const char* trace, int argc, char** argv) {
  DeleteFileA(trace);
  double t0 = NowMs();
  PROCESS_INFORMATION pi = Start(argc, argv, 3);
  TraceWatch watch(trace, {"<ExtractArchive>", "<Dialogs>", "</Dialogs>"}, t0);
  for (;;) {
    bool ended = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
    watch.Poll();
    if (ended) break;
    Sleep(1);
  }
  double exited = NowMs() - t0;
  DWORD code = Finish(pi, 0);
  std::printf("extract_open_ms=%.2f\ndialogs_open_ms=%.2f\ndialogs_close_ms=%.2f\nexit_ms=%.2f\nexit=%lu\n", watch.Seen(0),
              watch.Seen(1), watch.Seen(2), exited, code);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  g_freq = static_cast<double>(f.QuadPart);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "floor" && argc > 2) return Floor(std::atoi(argv[2]));
  if (mode == "floor-wizard" && argc > 2) return FloorWizard(std::atoi(argv[2]));
  if (mode == "startup" && argc > 2) return Startup(argv[2], argc, argv);
  if (mode == "drive" && argc > 3) return Drive(std::atoi(argv[2]), argv[3], argc, argv);
  std::fprintf(stderr, "usage: dlgbench floor N | floor-wizard N | startup TRACEFILE | drive N PREFIX [NAME=VALUE...]\n");
  return 2;
}
