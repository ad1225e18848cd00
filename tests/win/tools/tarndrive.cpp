// tarndrive: drives the windows of other programs on the Wine desktop for the
// end-to-end tests, as a user with a mouse and a keyboard would.
//
// It reads one command per line on standard input and answers each with one line on
// standard output, flushed at once: "OK ..." or "ERR message". Commands that return
// several records print one line per record first (starting with a letter and a tab)
// and then "OK end".
//
// Fields are separated by one tab character, so titles and texts may hold blanks.
// In every field, and in every text the driver prints, "\t", "\n", "\r" and "\\"
// stand for a tab, a line feed, a carriage return and a backslash.
//
// HWND is a window handle as the driver prints it ("0x1A2B"; any C integer syntax is
// read). CHILD names a descendant of HWND (EnumChildWindows order, so grandchildren
// count too):
//   123          the first descendant with that control id (decimal)
//   Edit#2       the second descendant of class Edit (1-based, class ignores case)
//   text=OK      the first descendant whose text is OK, as given or with "&" removed
//                ("&&" stands for "&"): "text=&OK" and "text=OK" both find "&OK"
//   0x1A2B       that window itself
// ITEM names a tree item: its handle as "tree" prints it, or its text (the first
// item with that text, depth first).
// PID, where accepted, limits the search to the windows of that process.
//
//   wait TITLE TIMEOUT_MS [PID]   OK HWND of a visible top-level window whose title
//                                 contains TITLE (case matters), waiting for it
//   windows [PID]                 W HWND PID CLASS VISIBLE TITLE per top-level window
//   list HWND                     C HWND CLASS ID PARENT VISIBLE ENABLED CHECK L,T,R,B TEXT
//                                 per descendant; CHECK is BM_GETCHECK for buttons, else -
//   gettext HWND CHILD            OK TEXT (WM_GETTEXT)
//   items HWND CHILD              I INDEX SELECTED TEXT per entry of a list or combo box
//   click HWND TEXT               BM_CLICK on the visible button whose text is TEXT
//                                 (as given, or with "&" removed)
//   clickid HWND ID               BM_CLICK on the button with that control id
//   settext HWND CHILD TEXT       WM_SETTEXT (an edit sends EN_CHANGE itself);
//                                 refused for a read-only edit
//   select HWND CHILD INDEX       LB_SETCURSEL or CB_SETCURSEL, then the WM_COMMAND
//                                 LBN_SELCHANGE or CBN_SELCHANGE the parent would get
//                                 from a user's choice (a program's selection sends none)
//   check HWND CHILD 0|1          clicks a check box or radio button until its state
//                                 is the one asked for
//   scroll-end HWND CHILD         WM_VSCROLL SB_BOTTOM, then SB_ENDSCROLL; for an edit
//                                 or a rich edit the answer is OK FIRSTLINE LINECOUNT
//                                 (first visible line and line count afterwards)
//   trackbar HWND CHILD POS       TBM_SETPOS, then WM_HSCROLL (WM_VSCROLL for a vertical
//                                 bar) TB_THUMBPOSITION and TB_ENDTRACK to the parent;
//                                 answers OK POS as the bar holds it
//   tree HWND CHILD               T ITEM DEPTH STATEIMAGE SELECTED EXPANDED TEXT per item
//                                 of a tree view, depth first; STATEIMAGE is 1 for an
//                                 unchecked and 2 for a checked box, 0 without boxes
//   tree-select HWND CHILD ITEM   TVM_SELECTITEM (the tree notifies its parent itself)
//   tree-check HWND CHILD ITEM 0|1
//                                 clicks the item's check box (a mouse click posted at
//                                 the state icon, found by TVM_HITTEST) until it holds
//                                 the state asked for
//   lv-check HWND CHILD INDEX 0|1 sets the check box of a list view item (check list
//                                 boxes): LVM_SETITEMSTATE through memory of the
//                                 list's process; the list notifies its parent itself
//   close HWND                    posts WM_SYSCOMMAND SC_CLOSE
//   visible HWND                  OK 1, or OK 0 when hidden or destroyed
//   gone HWND TIMEOUT_MS          OK once the window is destroyed or hidden
//   boxes [PID]                   B HWND CAPTION TEXT per visible dialog-class window
//                                 ("#32770": message boxes and dialog boxes)
//   answer-box TITLE BUTTON [TIMEOUT_MS [PID]]
//                                 waits for such a window whose caption contains TITLE,
//                                 clicks its button BUTTON; OK HWND TEXT
//   tree-pictures HWND CHILD      P ITEM DEPTH IMAGE SELECTEDIMAGE SELECTED TEXT per item
//                                 of a tree view, depth first (the nodes' images)
//   tree-release HWND CHILD ITEM [press]
//                                 posts a left button release at the item's icon (with
//                                 "press": a press first, a whole click); OK X Y
//   tree-key HWND CHILD VK        posts a key press and release (virtual key) to the tree
//   menu KEY TIMEOUT_MS [PID]     waits for a visible popup menu (class "#32768") and
//                                 gives it a key: one character (an item's mnemonic) or
//                                 esc, enter, down, up; OK HWND of the menu
//   progress HWND CHILD           OK POS MIN MAX MARQUEE of a progress bar (PBM_GETPOS,
//                                 PBM_GETRANGE; MARQUEE 1 when it has the PBS_MARQUEE style)
//   quit                          OK bye, and the driver ends
//
// Commands that act on a control refuse a hidden or disabled one: a user could not
// reach it either. Clicks and notifications are sent with a time limit of one second;
// a handler that runs a modal loop (a message box, a dialog) keeps the sender waiting
// until it returns, so the answer is then "OK busy" and the work goes on in the target.
// Under Wine without a window manager (plain Xvfb) hiding or destroying a captioned
// top-level window takes about two seconds, so a click that closes one answers
// "OK busy" too: follow it with "gone".
#include <windows.h>
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kQueryTimeoutMs = 5000;
constexpr UINT kActionTimeoutMs = 1000;

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

void Reply(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Hex(HWND w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lX", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(w)));
  return buf;
}

struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string& message) { throw Failure{message}; }

bool ParseNumber(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtol(s.c_str(), &end, 0);
  return *end == '\0';
}

long Number(const std::string& s, const char* what) {
  long v = 0;
  if (!ParseNumber(s, v)) Fail(std::string("not a number for ") + what + ": " + s);
  return v;
}

HWND Window(const std::string& s) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (s.empty() || *end != '\0') Fail("not a window handle: " + s);
  HWND w = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(v));
  if (!IsWindow(w)) Fail("no such window: " + s);
  return w;
}

std::string ClassOf(HWND w) {
  char cls[256] = {};
  GetClassNameA(w, cls, sizeof cls);
  return cls;
}

bool IsClass(HWND w, const char* name) { return _stricmp(ClassOf(w).c_str(), name) == 0; }

// Sends with a time limit; false when the target did not answer in time.
bool Send(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT timeoutMs, LRESULT* result = nullptr) {
  DWORD_PTR r = 0;
  bool ok = SendMessageTimeoutA(w, msg, wp, lp, SMTO_NORMAL, timeoutMs, &r) != 0;
  if (result) *result = static_cast<LRESULT>(r);
  return ok;
}

LRESULT Query(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  LRESULT r = 0;
  if (!Send(w, msg, wp, lp, kQueryTimeoutMs, &r)) Fail("window " + Hex(w) + " does not answer");
  return r;
}

// WM_GETTEXT is marshalled across processes (GetWindowText is not: it reads the
// caption Windows keeps for the window and gives "" for a control of another process).
std::string TextOf(HWND w) {
  LRESULT len = 0;
  if (!Send(w, WM_GETTEXTLENGTH, 0, 0, kQueryTimeoutMs, &len) || len < 0) return std::string();
  std::vector<char> buf(static_cast<size_t>(len) + 2, '\0');
  LRESULT got = 0;
  if (!Send(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), kQueryTimeoutMs, &got)) return "";
  return std::string(buf.data());
}

std::string WithoutAccelerators(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

// A control's text as given, or as shown ("&" removed).
bool TextIs(HWND w, const std::string& want) {
  std::string t = TextOf(w);
  return t == want || WithoutAccelerators(t) == want;
}

BOOL CALLBACK CollectChild(HWND w, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
  return TRUE;
}

std::vector<HWND> Descendants(HWND top) {
  std::vector<HWND> out;
  EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::vector<HWND> TopLevel(DWORD pid) {
  std::vector<HWND> all, out;
  EnumWindows(CollectChild, reinterpret_cast<LPARAM>(&all));
  for (HWND w : all) {
    DWORD p = 0;
    GetWindowThreadProcessId(w, &p);
    if (pid == 0 || p == pid) out.push_back(w);
  }
  return out;
}

HWND Child(HWND top, const std::string& name) {
  std::vector<HWND> all = Descendants(top);
  long id = 0;
  if (name.rfind("0x", 0) == 0 || name.rfind("0X", 0) == 0) return Window(name);
  if (name.rfind("text=", 0) == 0) {
    std::string want = name.substr(5);
    for (HWND w : all)
      if (TextIs(w, want)) return w;
    Fail("no control with the text " + Escape(want));
  }
  size_t hash = name.rfind('#');
  if (hash != std::string::npos && hash > 0 && ParseNumber(name.substr(hash + 1), id)) {
    std::string cls = name.substr(0, hash);
    long n = 0;
    for (HWND w : all)
      if (_stricmp(ClassOf(w).c_str(), cls.c_str()) == 0 && ++n == id) return w;
    Fail("no control " + name);
  }
  if (ParseNumber(name, id)) {
    for (HWND w : all)
      if (GetDlgCtrlID(w) == static_cast<int>(id)) return w;
    Fail("no control with the id " + name);
  }
  Fail("not a control name: " + name);
}

// A user can reach only a control that is shown and enabled.
void Reachable(HWND w) {
  if (!IsWindowVisible(w)) Fail("control " + Hex(w) + " is hidden");
  if (!IsWindowEnabled(w)) Fail("control " + Hex(w) + " is disabled");
}

// Sends a message that may start work in the target (a click, a notification).
// "OK" when the target handled it (or the handling destroyed the window: Wine then
// gives the sender no reply), "OK busy" when it is still at it after the time limit.
std::string Act(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (Send(w, msg, wp, lp, kActionTimeoutMs)) return "OK";
  return IsWindow(w) ? "OK busy" : "OK";
}

std::string Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) Fail("control " + Hex(control) + " has no parent");
  return Act(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

std::string ButtonCheck(HWND w) {
  if (!IsClass(w, "Button")) return "-";
  return std::to_string(Query(w, BM_GETCHECK));
}

// A top-level window's caption as the system keeps it: read without a message, so a
// program busy with work (its message queue served only now and then) never stalls
// the search.
std::string CaptionOf(HWND w) {
  char buf[1024] = {};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

HWND FindTop(const std::string& title, DWORD pid, bool dialogsOnly) {
  for (HWND w : TopLevel(pid)) {
    if (!IsWindowVisible(w)) continue;
    if (dialogsOnly && ClassOf(w) != "#32770") continue;
    if (CaptionOf(w).find(title) != std::string::npos) return w;
  }
  return nullptr;
}

HWND WaitTop(const std::string& title, long timeoutMs, DWORD pid, bool dialogsOnly) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND w = FindTop(title, pid, dialogsOnly)) return w;
    if (static_cast<long>(GetTickCount() - start) >= timeoutMs) Fail("no window with the title " + Escape(title));
    Sleep(50);
  }
}

// The first visible button of top whose text is text (as given, or "&" removed).
HWND Button(HWND top, const std::string& text) {
  HWND hidden = nullptr;
  for (HWND w : Descendants(top)) {
    if (!IsClass(w, "Button") || !TextIs(w, text)) continue;
    if (IsWindowVisible(w)) return w;
    hidden = w;
  }
  if (hidden) Fail("button " + Escape(text) + " is hidden");
  Fail("no button " + Escape(text));
}

std::string Click(HWND button) {
  Reachable(button);
  return Act(button, BM_CLICK, 0, 0);
}

std::string BoxText(HWND box) {
  for (HWND w : Descendants(box))
    if (IsClass(w, "Static")) {
      std::string t = TextOf(w);
      if (!t.empty()) return t;
    }
  return std::string();
}

std::string Rect(HWND w) {
  RECT r = {};
  GetWindowRect(w, &r);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
  return buf;
}

// Items of a list box or a combo box. LB_GETTEXT and CB_GETLBTEXT carry a pointer,
// which the system marshals across processes for boxes that hold strings. They are
// sent as Unicode messages: Wine 8 hands the ANSI form of these two messages the
// UTF-16 text unconverted when the box belongs to another process.
std::string ItemText(HWND w, bool list, LRESULT i) {
  LRESULT len = Query(w, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
  if (len < 0) Fail("no entry " + std::to_string(i) + " in " + Hex(w));
  std::vector<wchar_t> wide(static_cast<size_t>(len) + 2, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(w, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(wide.data()), SMTO_NORMAL, kQueryTimeoutMs, &got))
    Fail("window " + Hex(w) + " does not answer");
  int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  std::vector<char> text(static_cast<size_t>(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, text.data(), n, nullptr, nullptr);
  return text.data();
}

void Items(HWND w) {
  bool list = IsClass(w, "ListBox") || IsClass(w, "ComboLBox");
  if (!list && !IsClass(w, "ComboBox")) Fail("control " + Hex(w) + " is no list box or combo box");
  LRESULT count = Query(w, list ? LB_GETCOUNT : CB_GETCOUNT);
  LRESULT current = list ? -1 : Query(w, CB_GETCURSEL);
  for (LRESULT i = 0; i < count; ++i) {
    std::string text = ItemText(w, list, i);
    bool selected = list ? Query(w, LB_GETSEL, static_cast<WPARAM>(i)) > 0 : i == current;
    std::printf("I\t%ld\t%d\t%s\n", static_cast<long>(i), selected ? 1 : 0, Escape(text).c_str());
  }
}

std::string Select(HWND w, long index) {
  Reachable(w);
  if (IsClass(w, "ListBox")) {
    if (Query(w, LB_SETCURSEL, static_cast<WPARAM>(index)) == LB_ERR && index != -1)
      Fail("list box " + Hex(w) + " has no entry " + std::to_string(index) + " or selects several");
    return Notify(w, LBN_SELCHANGE);
  }
  if (IsClass(w, "ComboBox")) {
    if (Query(w, CB_SETCURSEL, static_cast<WPARAM>(index)) == CB_ERR && index != -1)
      Fail("combo box " + Hex(w) + " has no entry " + std::to_string(index));
    return Notify(w, CBN_SELCHANGE);
  }
  Fail("control " + Hex(w) + " is no list box or combo box");
}

std::string Check(HWND w, long want) {
  Reachable(w);
  if (!IsClass(w, "Button")) Fail("control " + Hex(w) + " is no button");
  for (int i = 0; i < 3; ++i) {
    LRESULT state = Query(w, BM_GETCHECK);
    if (state == want) return "OK";
    Send(w, BM_CLICK, 0, 0, kActionTimeoutMs);
  }
  if (Query(w, BM_GETCHECK) == want) return "OK";
  Fail("a click does not make the state of " + Hex(w) + " " + std::to_string(want));
}

// GetScrollInfo fails for a window of another process under Wine (the scroll bar
// state lives in the owning process); an edit or a rich edit tells its first visible
// line and its line count by message instead.
std::string ScrollEnd(HWND w) {
  Reachable(w);
  Send(w, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0, kActionTimeoutMs);
  Send(w, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0, kActionTimeoutMs);
  std::string cls = ClassOf(w);
  if (_stricmp(cls.c_str(), "Edit") != 0 && _strnicmp(cls.c_str(), "RichEdit", 8) != 0) return "OK";
  return "OK " + std::to_string(Query(w, EM_GETFIRSTVISIBLELINE)) + "\t" + std::to_string(Query(w, EM_GETLINECOUNT));
}

std::string Trackbar(HWND w, long pos) {
  Reachable(w);
  if (!IsClass(w, TRACKBAR_CLASSA)) Fail("control " + Hex(w) + " is no track bar");
  Query(w, TBM_SETPOS, TRUE, pos);
  LRESULT now = Query(w, TBM_GETPOS);
  HWND parent = GetParent(w);
  UINT msg = (GetWindowLongA(w, GWL_STYLE) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  Send(parent, msg, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(now)), reinterpret_cast<LPARAM>(w),
       kActionTimeoutMs);
  Send(parent, msg, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(w), kActionTimeoutMs);
  return "OK " + std::to_string(now);
}

// Memory in the process that owns a window, for the messages whose pointers the
// system does not marshal (the tree view's TVM_* messages).
class RemoteBuffer {
 public:
  RemoteBuffer(HWND w, size_t size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process_) Fail("cannot open the process of " + Hex(w));
    base_ = static_cast<char*>(VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!base_) {
      CloseHandle(process_);
      Fail("cannot allocate memory in the process of " + Hex(w));
    }
  }
  ~RemoteBuffer() {
    VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
    CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  LPARAM At(size_t offset) const { return reinterpret_cast<LPARAM>(base_ + offset); }
  void Write(size_t offset, const void* data, size_t size) {
    SIZE_T done = 0;
    if (!WriteProcessMemory(process_, base_ + offset, data, size, &done) || done != size) Fail("cannot write memory");
  }
  void Read(size_t offset, void* data, size_t size) {
    SIZE_T done = 0;
    if (!ReadProcessMemory(process_, base_ + offset, data, size, &done) || done != size) Fail("cannot read memory");
  }

 private:
  HANDLE process_ = nullptr;
  char* base_ = nullptr;
};

constexpr size_t kTreeText = 1024;

struct TreeItem {
  HTREEITEM item;
  int depth;
  UINT state;
  std::string text;
};

TreeItem ReadTreeItem(HWND tree, RemoteBuffer& mem, HTREEITEM item, int depth) {
  TVITEMA tv = {};
  tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE;
  tv.hItem = item;
  tv.stateMask = TVIS_STATEIMAGEMASK | TVIS_SELECTED | TVIS_EXPANDED;
  tv.pszText = reinterpret_cast<char*>(mem.At(sizeof tv));
  tv.cchTextMax = kTreeText;
  char zero = 0;
  mem.Write(sizeof tv, &zero, 1);
  mem.Write(0, &tv, sizeof tv);
  if (!Query(tree, TVM_GETITEMA, 0, mem.At(0))) Fail("tree " + Hex(tree) + " has no item " + Hex(reinterpret_cast<HWND>(item)));
  mem.Read(0, &tv, sizeof tv);
  std::vector<char> text(kTreeText + 1, '\0');
  mem.Read(sizeof tv, text.data(), kTreeText);
  return TreeItem{item, depth, tv.state, text.data()};
}

std::vector<TreeItem> TreeItems(HWND tree, RemoteBuffer& mem) {
  std::vector<TreeItem> out;
  std::vector<std::pair<HTREEITEM, int>> stack;
  auto next = [&](HTREEITEM from, WPARAM how) {
    return reinterpret_cast<HTREEITEM>(Query(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
  };
  if (HTREEITEM root = next(nullptr, TVGN_ROOT)) stack.push_back({root, 0});
  // Depth first: an item, its children, then its next sibling.
  while (!stack.empty()) {
    auto [item, depth] = stack.back();
    stack.pop_back();
    out.push_back(ReadTreeItem(tree, mem, item, depth));
    if (HTREEITEM sibling = next(item, TVGN_NEXT)) stack.push_back({sibling, depth});
    if (HTREEITEM child = next(item, TVGN_CHILD)) stack.push_back({child, depth + 1});
  }
  return out;
}

HWND Tree(HWND w, bool act) {
  if (act) Reachable(w);
  if (!IsClass(w, WC_TREEVIEWA)) Fail("control " + Hex(w) + " is no tree view");
  return w;
}

TreeItem FindTreeItem(HWND tree, RemoteBuffer& mem, const std::string& name) {
  long handle = 0;
  bool byHandle = (name.rfind("0x", 0) == 0 || name.rfind("0X", 0) == 0) && ParseNumber(name, handle);
  for (const TreeItem& i : TreeItems(tree, mem))
    if (byHandle ? reinterpret_cast<ULONG_PTR>(i.item) == static_cast<ULONG_PTR>(handle) : i.text == name) return i;
  Fail("no tree item " + Escape(name));
}

void TreeList(HWND tree) {
  RemoteBuffer mem(tree, sizeof(TVITEMA) + kTreeText + 1);
  for (const TreeItem& i : TreeItems(tree, mem))
    std::printf("T\t%s\t%d\t%u\t%d\t%d\t%s\n", Hex(reinterpret_cast<HWND>(i.item)).c_str(), i.depth,
                (i.state & TVIS_STATEIMAGEMASK) >> 12, (i.state & TVIS_SELECTED) ? 1 : 0,
                (i.state & TVIS_EXPANDED) ? 1 : 0, Escape(i.text).c_str());
}

std::string TreeSelect(HWND tree, const std::string& name) {
  RemoteBuffer mem(tree, sizeof(TVITEMA) + kTreeText + 1);
  TreeItem i = FindTreeItem(tree, mem, name);
  return Act(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(i.item));
}

// The client point of the part of an item left of its text (TVM_GETITEMRECT) where
// TVM_HITTEST answers `part` (TVHT_ONITEMSTATEICON: its check box; TVHT_ONITEMICON:
// its icon). The tree tracks the mouse through its queue, so clicks there are posted
// rather than sent.
POINT ItemPartPoint(HWND tree, RemoteBuffer& mem, HTREEITEM item, UINT part, const char* what) {
  Query(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  RECT r = {};
  std::memcpy(&r, &item, sizeof item);
  mem.Write(0, &r, sizeof r);
  if (!Query(tree, TVM_GETITEMRECT, TRUE, mem.At(0))) Fail("tree item " + Hex(reinterpret_cast<HWND>(item)) + " is not shown");
  mem.Read(0, &r, sizeof r);
  for (LONG x = r.left - 1; x >= 0; --x) {
    TVHITTESTINFO hit = {};
    hit.pt.x = x;
    hit.pt.y = (r.top + r.bottom) / 2;
    mem.Write(0, &hit, sizeof hit);
    Query(tree, TVM_HITTEST, 0, mem.At(0));
    mem.Read(0, &hit, sizeof hit);
    if ((hit.flags & part) && hit.hItem == item) return hit.pt;
  }
  Fail("tree item " + Hex(reinterpret_cast<HWND>(item)) + " shows no " + what);
}

POINT StateIconPoint(HWND tree, RemoteBuffer& mem, HTREEITEM item) {
  return ItemPartPoint(tree, mem, item, TVHT_ONITEMSTATEICON, "check box");
}

std::string TreeCheck(HWND tree, const std::string& name, long want) {
  RemoteBuffer mem(tree, sizeof(TVITEMA) + kTreeText + 1);
  HTREEITEM item = FindTreeItem(tree, mem, name).item;
  auto state = [&] { return static_cast<long>((ReadTreeItem(tree, mem, item, 0).state & TVIS_STATEIMAGEMASK) >> 12); };
  for (int attempt = 0; attempt < 3; ++attempt) {
    long before = state();
    if (before == want + 1) return "OK";
    if (before == 0) Fail("tree item " + Escape(name) + " has no check box");
    POINT p = StateIconPoint(tree, mem, item);
    PostMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    PostMessageA(tree, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    for (int i = 0; i < 40 && state() == before; ++i) Sleep(25);
  }
  if (state() == want + 1) return "OK";
  Fail("a click does not make the check box of " + Escape(name) + " " + std::to_string(want));
}

DWORD OptionalPid(const std::vector<std::string>& f, size_t i) {
  return i < f.size() ? static_cast<DWORD>(Number(f[i], "PID")) : 0;
}

void Need(const std::vector<std::string>& f, size_t min, size_t max, const char* usage) {
  if (f.size() < min || f.size() > max) Fail(std::string("usage: ") + usage);
}

// ---- feature trees and popup menus
//
// A feature tree shows each node's state as its image (TVIF_IMAGE), and opens its
// popup menu on a mouse release over the selected node's icon or on the
// context-menu key. Popup menus are windows of class "#32768"; their items are
// chosen with the keyboard, which the menu's own loop reads from its thread's queue.

void TreePictures(HWND tree) {
  RemoteBuffer mem(tree, sizeof(TVITEMA) + kTreeText + 1);
  for (const TreeItem& i : TreeItems(tree, mem)) {
    TVITEMA tv = {};
    tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = i.item;
    mem.Write(0, &tv, sizeof tv);
    Query(tree, TVM_GETITEMA, 0, mem.At(0));
    mem.Read(0, &tv, sizeof tv);
    std::printf("P\t%s\t%d\t%d\t%d\t%d\t%s\n", Hex(reinterpret_cast<HWND>(i.item)).c_str(), i.depth, tv.iImage,
                tv.iSelectedImage, (i.state & TVIS_SELECTED) ? 1 : 0, Escape(i.text).c_str());
  }
}

POINT IconPoint(HWND tree, RemoteBuffer& mem, HTREEITEM item) {
  return ItemPartPoint(tree, mem, item, TVHT_ONITEMICON, "icon");
}

HWND WaitMenu(long timeoutMs, DWORD pid) {
  DWORD start = GetTickCount();
  for (;;) {
    for (HWND w : TopLevel(pid))
      if (IsWindowVisible(w) && ClassOf(w) == "#32768") return w;
    if (static_cast<long>(GetTickCount() - start) >= timeoutMs) Fail("no popup menu");
    Sleep(25);
  }
}

// Runs the commands of this block; false for a command it does not know.
bool RunFeatureCommand(const std::vector<std::string>& f, std::string& answer) {
  const std::string& cmd = f[0];
  if (cmd == "tree-pictures") {
    Need(f, 3, 3, "tree-pictures HWND CHILD");
    TreePictures(Tree(Child(Window(f[1]), f[2]), false));
    answer = "OK end";
    return true;
  }
  if (cmd == "tree-release") {
    Need(f, 4, 5, "tree-release HWND CHILD ITEM [press]");
    if (f.size() == 5 && f[4] != "press") Fail("usage: tree-release HWND CHILD ITEM [press]");
    HWND tree = Tree(Child(Window(f[1]), f[2]), true);
    RemoteBuffer mem(tree, sizeof(TVITEMA) + kTreeText + 1);
    POINT p = IconPoint(tree, mem, FindTreeItem(tree, mem, f[3]).item);
    if (f.size() == 5) PostMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    if (!PostMessageA(tree, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y))) Fail("cannot post to " + Hex(tree));
    answer = "OK " + std::to_string(p.x) + "\t" + std::to_string(p.y);
    return true;
  }
  if (cmd == "tree-key") {
    Need(f, 4, 4, "tree-key HWND CHILD VK");
    HWND tree = Tree(Child(Window(f[1]), f[2]), true);
    WPARAM vk = static_cast<WPARAM>(Number(f[3], "VK"));
    PostMessageA(tree, WM_KEYDOWN, vk, 1);
    if (!PostMessageA(tree, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u))) Fail("cannot post to " + Hex(tree));
    answer = "OK";
    return true;
  }
  if (cmd == "menu") {
    Need(f, 3, 4, "menu KEY TIMEOUT_MS [PID]");
    HWND menu = WaitMenu(Number(f[2], "TIMEOUT_MS"), OptionalPid(f, 3));
    const std::string& key = f[1];
    if (key == "esc" || key == "enter" || key == "down" || key == "up") {
      WPARAM vk = key == "esc" ? VK_ESCAPE : key == "enter" ? VK_RETURN : key == "down" ? VK_DOWN : VK_UP;
      PostMessageA(menu, WM_KEYDOWN, vk, 1);
      PostMessageA(menu, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
    } else if (key.size() == 1) {
      PostMessageA(menu, WM_CHAR, static_cast<unsigned char>(key[0]), 1);
    } else {
      Fail("a menu key is one character, esc, enter, down or up");
    }
    answer = "OK " + Hex(menu);
    return true;
  }
  return false;
}

// ---- Progress bars: position, range and marquee style, read from outside.

std::string ProgressState(const std::vector<std::string>& f) {
  Need(f, 3, 3, "progress HWND CHILD");
  HWND bar = Child(Window(f[1]), f[2]);
  if (!IsClass(bar, PROGRESS_CLASSA)) Fail("not a progress bar: " + f[2]);
  const LONG marquee = 0x08;  // PBS_MARQUEE
  long pos = static_cast<long>(Query(bar, PBM_GETPOS));
  long low = static_cast<long>(Query(bar, PBM_GETRANGE, TRUE, 0));
  long high = static_cast<long>(Query(bar, PBM_GETRANGE, FALSE, 0));
  bool on = (GetWindowLongA(bar, GWL_STYLE) & marquee) != 0;
  return "OK " + std::to_string(pos) + "\t" + std::to_string(low) + "\t" + std::to_string(high) + "\t" +
         (on ? "1" : "0");
}

// Runs one command; returns the answer line (records are printed on the way).
std::string Run(const std::vector<std::string>& f) {
  const std::string& cmd = f[0];
  if (cmd == "wait") {
    Need(f, 3, 4, "wait TITLE TIMEOUT_MS [PID]");
    return "OK " + Hex(WaitTop(f[1], Number(f[2], "TIMEOUT_MS"), OptionalPid(f, 3), false));
  }
  if (cmd == "windows") {
    Need(f, 1, 2, "windows [PID]");
    for (HWND w : TopLevel(OptionalPid(f, 1))) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      std::printf("W\t%s\t%lu\t%s\t%d\t%s\n", Hex(w).c_str(), pid, Escape(ClassOf(w)).c_str(),
                  IsWindowVisible(w) ? 1 : 0, Escape(CaptionOf(w)).c_str());
    }
    return "OK end";
  }
  if (cmd == "list") {
    Need(f, 2, 2, "list HWND");
    for (HWND w : Descendants(Window(f[1]))) {
      std::printf("C\t%s\t%s\t%d\t%s\t%d\t%d\t%s\t%s\t%s\n", Hex(w).c_str(), Escape(ClassOf(w)).c_str(),
                  GetDlgCtrlID(w), Hex(GetParent(w)).c_str(), IsWindowVisible(w) ? 1 : 0,
                  IsWindowEnabled(w) ? 1 : 0, ButtonCheck(w).c_str(), Rect(w).c_str(), Escape(TextOf(w)).c_str());
    }
    return "OK end";
  }
  if (cmd == "gettext") {
    Need(f, 3, 3, "gettext HWND CHILD");
    return "OK " + Escape(TextOf(Child(Window(f[1]), f[2])));
  }
  if (cmd == "items") {
    Need(f, 3, 3, "items HWND CHILD");
    Items(Child(Window(f[1]), f[2]));
    return "OK end";
  }
  if (cmd == "click") {
    Need(f, 3, 3, "click HWND TEXT");
    return Click(Button(Window(f[1]), f[2]));
  }
  if (cmd == "clickid") {
    Need(f, 3, 3, "clickid HWND ID");
    HWND w = Child(Window(f[1]), std::to_string(Number(f[2], "ID")));
    if (!IsClass(w, "Button")) Fail("control " + Hex(w) + " is no button");
    return Click(w);
  }
  if (cmd == "settext") {
    Need(f, 4, 4, "settext HWND CHILD TEXT");
    HWND w = Child(Window(f[1]), f[2]);
    Reachable(w);
    if (IsClass(w, "Edit") && (GetWindowLongA(w, GWL_STYLE) & ES_READONLY)) Fail("edit " + Hex(w) + " is read-only");
    LRESULT ok = Query(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(f[3].c_str()));
    if (!ok) Fail("control " + Hex(w) + " refuses the text");
    return "OK";
  }
  if (cmd == "select") {
    Need(f, 4, 4, "select HWND CHILD INDEX");
    return Select(Child(Window(f[1]), f[2]), Number(f[3], "INDEX"));
  }
  if (cmd == "check") {
    Need(f, 4, 4, "check HWND CHILD 0|1");
    long want = Number(f[3], "state");
    if (want != 0 && want != 1) Fail("a check state is 0 or 1");
    return Check(Child(Window(f[1]), f[2]), want);
  }
  if (cmd == "scroll-end") {
    Need(f, 3, 3, "scroll-end HWND CHILD");
    return ScrollEnd(Child(Window(f[1]), f[2]));
  }
  if (cmd == "trackbar") {
    Need(f, 4, 4, "trackbar HWND CHILD POS");
    return Trackbar(Child(Window(f[1]), f[2]), Number(f[3], "POS"));
  }
  if (cmd == "tree") {
    Need(f, 3, 3, "tree HWND CHILD");
    TreeList(Tree(Child(Window(f[1]), f[2]), false));
    return "OK end";
  }
  if (cmd == "tree-select") {
    Need(f, 4, 4, "tree-select HWND CHILD ITEM");
    return TreeSelect(Tree(Child(Window(f[1]), f[2]), true), f[3]);
  }
  if (cmd == "tree-check") {
    Need(f, 5, 5, "tree-check HWND CHILD ITEM 0|1");
    long want = Number(f[4], "state");
    if (want != 0 && want != 1) Fail("a check state is 0 or 1");
    return TreeCheck(Tree(Child(Window(f[1]), f[2]), true), f[3], want);
  }
  if (cmd == "lv-check") {
    Need(f, 5, 5, "lv-check HWND CHILD INDEX 0|1");
    HWND list = Child(Window(f[1]), f[2]);
    Reachable(list);
    if (ClassOf(list) != "SysListView32") Fail("not a list view: " + f[2]);
    long index = Number(f[3], "INDEX"), want = Number(f[4], "state");
    if (want != 0 && want != 1) Fail("a check state is 0 or 1");
    if (index < 0 || index >= static_cast<long>(Query(list, LVM_GETITEMCOUNT))) Fail("no item " + f[3]);
    LVITEMA item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(want ? 2 : 1);
    RemoteBuffer mem(list, sizeof item);
    mem.Write(0, &item, sizeof item);
    if (!Send(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), mem.At(0), kActionTimeoutMs)) return "OK busy";
    UINT state = static_cast<UINT>(Query(list, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK));
    return "OK " + std::to_string(((state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? 1 : 0);
  }
  if (cmd == "close") {
    Need(f, 2, 2, "close HWND");
    if (!PostMessageA(Window(f[1]), WM_SYSCOMMAND, SC_CLOSE, 0)) Fail("cannot post to " + f[1]);
    return "OK";
  }
  if (cmd == "visible") {
    Need(f, 2, 2, "visible HWND");
    long v = 0;
    HWND w = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::strtoul(f[1].c_str(), nullptr, 0)));
    v = IsWindow(w) && IsWindowVisible(w);
    return "OK " + std::to_string(v);
  }
  if (cmd == "gone") {
    Need(f, 3, 3, "gone HWND TIMEOUT_MS");
    HWND w = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::strtoul(f[1].c_str(), nullptr, 0)));
    long timeout = Number(f[2], "TIMEOUT_MS");
    DWORD start = GetTickCount();
    while (IsWindow(w) && IsWindowVisible(w)) {
      if (static_cast<long>(GetTickCount() - start) >= timeout) Fail("window " + f[1] + " is still shown");
      Sleep(50);
    }
    return "OK";
  }
  if (cmd == "boxes") {
    Need(f, 1, 2, "boxes [PID]");
    for (HWND w : TopLevel(OptionalPid(f, 1)))
      if (IsWindowVisible(w) && ClassOf(w) == "#32770")
        std::printf("B\t%s\t%s\t%s\n", Hex(w).c_str(), Escape(CaptionOf(w)).c_str(), Escape(BoxText(w)).c_str());
    return "OK end";
  }
  if (cmd == "answer-box") {
    Need(f, 3, 5, "answer-box TITLE BUTTON [TIMEOUT_MS [PID]]");
    long timeout = f.size() > 3 ? Number(f[3], "TIMEOUT_MS") : 0;
    HWND box = WaitTop(f[1], timeout, OptionalPid(f, 4), true);
    std::string text = BoxText(box);
    Click(Button(box, f[2]));
    return "OK " + Hex(box) + "\t" + Escape(text);
  }
  // post HWND MSG WPARAM LPARAM: posts a message to a window, e.g. the mouse
  // callback a notification-area icon sends to its owner window.
  if (cmd == "post") {
    Need(f, 5, 5, "post HWND MSG WPARAM LPARAM");
    HWND w = Window(f[1]);
    if (!PostMessageA(w, static_cast<UINT>(Number(f[2], "MSG")), static_cast<WPARAM>(Number(f[3], "WPARAM")),
                      static_cast<LPARAM>(Number(f[4], "LPARAM"))))
      Fail("the message could not be posted to " + f[1]);
    return "OK";
  }
  // wait-classes TIMEOUT_MS PID CLASS...: watches closely (short-lived windows such
  // as start-up forms) until a visible top-level window of every class was seen,
  // printing each at its first sighting: S, class, handle, caption, rectangle.
  if (cmd == "wait-classes") {
    Need(f, 4, 64, "wait-classes TIMEOUT_MS PID CLASS...");
    long timeout = Number(f[1], "TIMEOUT_MS");
    DWORD pid = static_cast<DWORD>(Number(f[2], "PID"));
    std::vector<std::string> missing(f.begin() + 3, f.end());
    DWORD start = GetTickCount();
    while (!missing.empty()) {
      for (HWND w : TopLevel(pid)) {
        if (!IsWindowVisible(w)) continue;
        std::string cls = ClassOf(w);
        for (size_t i = 0; i < missing.size(); ++i)
          if (missing[i] == cls) {
            std::printf("S\t%s\t%s\t%s\t%s\n", Escape(cls).c_str(), Hex(w).c_str(), Escape(CaptionOf(w)).c_str(),
                        Rect(w).c_str());
            missing.erase(missing.begin() + static_cast<long>(i));
            break;
          }
      }
      if (missing.empty()) break;
      if (static_cast<long>(GetTickCount() - start) >= timeout) Fail("never seen: " + Escape(missing.front()));
      Sleep(2);
    }
    return "OK end";
  }
  if (cmd == "progress") return ProgressState(f);
  if (cmd == "quit") return "OK bye";
  if (std::string answer; RunFeatureCommand(f, answer)) return answer;
  Fail("unknown command " + Escape(cmd));
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    out.push_back(Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

bool ReadLine(std::string& line) {
  line.clear();
  char buf[4096];
  while (std::fgets(buf, sizeof buf, stdin)) {
    line += buf;
    if (!line.empty() && line.back() == '\n') break;
  }
  if (line.empty()) return false;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

}  // namespace

int main() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::string line;
  while (ReadLine(line)) {
    if (line.empty()) continue;
    std::vector<std::string> f = Fields(line);
    std::string answer;
    try {
      answer = Run(f);
    } catch (const Failure& e) {
      answer = "ERR " + Escape(e.message);
    }
    Reply(answer);
    if (f[0] == "quit") break;
  }
  return 0;
}
