// drivetarget LOGFILE [TITLE]
// A small window with one control of each kind the window driver (tarndrive) acts
// on. Every notification it receives is appended to LOGFILE as one line, flushed at
// once, so a test sees what a driven control told its parent:
//   BN_CLICKED ID [STATE]          a button click (STATE for the check box)
//   EN_CHANGE ID TEXT              the edit's text changed
//   LBN_SELCHANGE ID INDEX TEXT    the list box selection changed
//   CBN_SELCHANGE ID INDEX TEXT    the combo box selection changed
//   EN_VSCROLL ID                  the memo scrolled
//   TRACKBAR CODE POS              WM_HSCROLL from the track bar (POS as the bar holds it)
//   TVN_SELCHANGED TEXT            the tree's selection changed
//   NM_CLICK 109                   the tree was clicked
//   BOX RESULT                     the answer to the message box of the Ask button
//   WM_CLOSE                       the window is being closed
// Finish (id 100) writes "FINAL agree=N list=N combo=N memo_at_end=0|1 track=N
// tree=TEXT:STATEIMAGE/... edit=TEXT" with the state of every control (the edit's
// text last) and ends the
// program with exit code 7; closing the window ends it with 3.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum : int {
  kFinish = 100,
  kEdit = 101,
  kAgree = 102,
  kList = 103,
  kCombo = 104,
  kMemo = 105,
  kTrack = 106,
  kDisabled = 107,
  kAsk = 108,
  kTree = 109,
};

FILE* g_log = nullptr;
int g_exitCode = 0;

void Log(const std::string& line) {
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

std::string Text(HWND w) {
  char buf[1024] = {};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

std::string ItemText(HWND w, bool list, LRESULT i) {
  char buf[256] = {};
  if (i >= 0) SendMessageA(w, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
  return buf;
}

HWND Make(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy, int id) {
  return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

void Create(HWND w) {
  Make(w, "BUTTON", "&Finish", BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 90, 26, kFinish);
  Make(w, "BUTTON", "&Disabled", BS_PUSHBUTTON | WS_DISABLED, 110, 10, 90, 26, kDisabled);
  Make(w, "BUTTON", "&Ask", BS_PUSHBUTTON, 210, 10, 90, 26, kAsk);
  Make(w, "EDIT", "", WS_BORDER | ES_AUTOHSCROLL, 10, 46, 200, 24, kEdit);
  Make(w, "BUTTON", "I &agree", BS_AUTOCHECKBOX, 220, 46, 120, 24, kAgree);
  HWND list = Make(w, "LISTBOX", "", WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 10, 80, 120, 80, kList);
  for (const char* s : {"alpha", "beta", "gamma"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  HWND combo = Make(w, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 140, 80, 120, 120, kCombo);
  for (const char* s : {"red", "green", "blue"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  std::string memo;
  for (int i = 1; i <= 60; ++i) memo += "Line " + std::to_string(i) + " of the licence text\r\n";
  memo += "The end.";
  Make(w, "EDIT", memo.c_str(), WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 10, 170, 300, 80,
       kMemo);
  HWND track = Make(w, TRACKBAR_CLASSA, "", TBS_HORZ, 10, 260, 200, 30, kTrack);
  SendMessageA(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  // Wine 8 clears the check boxes of a tree created with TVS_CHECKBOXES when it is
  // first shown; the style set afterwards keeps them.
  HWND tree = Make(w, WC_TREEVIEWA, "", WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT, 330, 80, 200, 170,
                   kTree);
  SetWindowLongA(tree, GWL_STYLE, GetWindowLongA(tree, GWL_STYLE) | TVS_CHECKBOXES);
  auto add = [tree](HTREEITEM parent, const char* text, bool checked) {
    TVINSERTSTRUCTA ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_STATE;
    ins.item.pszText = const_cast<char*>(text);
    ins.item.stateMask = TVIS_STATEIMAGEMASK;
    ins.item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  };
  HTREEITEM program = add(TVI_ROOT, "Program", true);
  add(program, "Core", true);
  add(program, "Help", false);
  add(TVI_ROOT, "Samples", false);
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(program));
}

std::string TreeStates(HWND tree) {
  std::string out;
  std::vector<HTREEITEM> stack;
  if (auto root = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))) stack.push_back(root);
  while (!stack.empty()) {
    HTREEITEM item = stack.back();
    stack.pop_back();
    char text[128] = {};
    TVITEMA tv = {};
    tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE;
    tv.hItem = item;
    tv.stateMask = TVIS_STATEIMAGEMASK;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    if (!out.empty()) out += '/';
    out += text;
    out += ':' + std::to_string((tv.state & TVIS_STATEIMAGEMASK) >> 12);
    if (auto next = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
      stack.push_back(next);
    if (auto child = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))))
      stack.push_back(child);
  }
  return out;
}

void Final(HWND w) {
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(GetDlgItem(w, kMemo), SB_VERT, &si);
  bool atEnd = si.nMax - si.nPos - static_cast<int>(si.nPage) + 1 <= 0;
  Log("FINAL agree=" + std::to_string(SendDlgItemMessageA(w, kAgree, BM_GETCHECK, 0, 0)) +
      " list=" + std::to_string(SendDlgItemMessageA(w, kList, LB_GETCURSEL, 0, 0)) +
      " combo=" + std::to_string(SendDlgItemMessageA(w, kCombo, CB_GETCURSEL, 0, 0)) +
      " memo_at_end=" + std::to_string(atEnd ? 1 : 0) +
      " track=" + std::to_string(SendDlgItemMessageA(w, kTrack, TBM_GETPOS, 0, 0)) +
      " tree=" + TreeStates(GetDlgItem(w, kTree)) + " edit=" + Text(GetDlgItem(w, kEdit)));
}

LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      Create(w);
      return 0;
    case WM_COMMAND: {
      int id = LOWORD(wp);
      int code = HIWORD(wp);
      HWND control = reinterpret_cast<HWND>(lp);
      if (code == BN_CLICKED && id == kAgree) {
        Log("BN_CLICKED 102 " + std::to_string(SendMessageA(control, BM_GETCHECK, 0, 0)));
      } else if (code == BN_CLICKED && id == kAsk) {
        Log("BN_CLICKED 108");
        int r = MessageBoxA(w, "Proceed with the test?", "Driver question", MB_YESNO | MB_ICONQUESTION);
        Log("BOX " + std::to_string(r));
      } else if (code == BN_CLICKED) {
        Log("BN_CLICKED " + std::to_string(id));
        if (id == kFinish) {
          Final(w);
          g_exitCode = 7;
          DestroyWindow(w);
        }
      } else if (code == EN_CHANGE) {
        Log("EN_CHANGE " + std::to_string(id) + " " + Text(control));
      } else if (code == EN_VSCROLL) {
        Log("EN_VSCROLL " + std::to_string(id));
      } else if (code == LBN_SELCHANGE && id == kList) {
        LRESULT i = SendMessageA(control, LB_GETCURSEL, 0, 0);
        Log("LBN_SELCHANGE 103 " + std::to_string(i) + " " + ItemText(control, true, i));
      } else if (code == CBN_SELCHANGE && id == kCombo) {
        LRESULT i = SendMessageA(control, CB_GETCURSEL, 0, 0);
        Log("CBN_SELCHANGE 104 " + std::to_string(i) + " " + ItemText(control, false, i));
      }
      return 0;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->idFrom != kTree) return 0;
      if (hdr->code == NM_CLICK) Log("NM_CLICK 109");
      if (hdr->code == TVN_SELCHANGEDA || hdr->code == TVN_SELCHANGEDW) {
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(lp);
        char text[128] = {};
        TVITEMA tv = {};
        tv.mask = TVIF_HANDLE | TVIF_TEXT;
        tv.hItem = nm->itemNew.hItem;
        tv.pszText = text;
        tv.cchTextMax = sizeof text;
        SendMessageA(hdr->hwndFrom, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
        Log(std::string("TVN_SELCHANGED ") + text);
      }
      return 0;
    }
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lp) == GetDlgItem(w, kTrack))
        Log("TRACKBAR " + std::to_string(LOWORD(wp)) + " " +
            std::to_string(SendMessageA(reinterpret_cast<HWND>(lp), TBM_GETPOS, 0, 0)));
      return 0;
    case WM_CLOSE:
      Log("WM_CLOSE");
      g_exitCode = 3;
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(g_exitCode);
      return 0;
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: drivetarget LOGFILE [TITLE]\n");
    return 120;
  }
  g_log = std::fopen(argv[1], "w");
  if (!g_log) return 121;
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "TarnDriveTarget";
  RegisterClassA(&wc);
  const char* title = argc > 2 ? argv[2] : "Drive target";
  HWND w = CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 40, 40, 560, 340, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  Log("READY");
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  std::fclose(g_log);
  return static_cast<int>(m.wParam);
}
