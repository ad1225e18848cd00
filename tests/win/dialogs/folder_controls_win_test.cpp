// The folder controls over real windows under Wine (needs a display: xvfb-run). Each
// test creates the control's window with the form's class and styles under a parent
// of its own, whose window procedure hands WM_COMMAND and WM_NOTIFY to the control as
// the form does and records the changes it reports. The folders are a fresh tree in
// the temporary folder, which is also the current folder (the initial content).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <winioctl.h>

#include <string>
#include <vector>

#include "WinTestFiles.h"
#include "dialogs/win32/FolderControls.h"

using namespace tarn;

namespace {

TFolderControl* g_control = nullptr;
int g_changes = 0;
TEventArgs g_args;

LRESULT CALLBACK ParentProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if ((msg == WM_COMMAND || msg == WM_NOTIFY) && g_control) {
    TEventArgs a;
    if (g_control->Notify(msg, wp, lp, &a)) {
      ++g_changes;
      g_args = a;
    }
  }
  return DefWindowProcA(w, msg, wp, lp);
}

std::string Lower(std::string s) {
  CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

// Folder paths compare ignoring case.
#define EXPECT_PATH(actual, expected) EXPECT_EQ(Lower(std::string(actual)), Lower(std::string(expected)))

std::wstring Wide(const std::string& s) {
  std::wstring w(s.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), static_cast<int>(w.size()));
  w.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return w;
}

bool IsReparse(const std::string& p) {
  DWORD a = GetFileAttributesA(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction `link` leading to `target` (both full paths without trailing backslash);
// a directory symbolic link where junctions cannot be made. Which one, or "" for none
// (`why` then tells the errors).
std::string MakeJunction(const std::string& link, const std::string& target, std::string* why) {
  if (CreateDirectoryA(link.c_str(), nullptr)) {
    HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      std::wstring sub = L"\\??\\" + Wide(target) + L"\\", print = Wide(target);
      // The mount-point layout: tag, data length, reserved, then the two names' offsets
      // and lengths (bytes) and the names themselves, each ended by a null.
      std::vector<BYTE> buf(8 + 8 + (sub.size() + 1 + print.size() + 1) * sizeof(WCHAR));
      auto put16 = [&](size_t at, size_t v) { *reinterpret_cast<USHORT*>(&buf[at]) = static_cast<USHORT>(v); };
      *reinterpret_cast<ULONG*>(&buf[0]) = IO_REPARSE_TAG_MOUNT_POINT;
      put16(4, buf.size() - 8);
      put16(8, 0);
      put16(10, sub.size() * sizeof(WCHAR));
      put16(12, (sub.size() + 1) * sizeof(WCHAR));
      put16(14, print.size() * sizeof(WCHAR));
      memcpy(&buf[16], sub.c_str(), (sub.size() + 1) * sizeof(WCHAR));
      memcpy(&buf[16 + (sub.size() + 1) * sizeof(WCHAR)], print.c_str(), (print.size() + 1) * sizeof(WCHAR));
      DWORD got = 0;
      BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0, &got,
                                nullptr);
      DWORD error = ok ? 0 : GetLastError();
      CloseHandle(h);
      if (ok && IsReparse(link)) return "junction";
      *why += "FSCTL_SET_REPARSE_POINT: " + std::to_string(error) + (ok ? " (no reparse point made)" : "") + "; ";
    }
    RemoveDirectoryA(link.c_str());
  }
  using CreateLinkFn = BOOLEAN(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  auto create = reinterpret_cast<CreateLinkFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
  if (create && create(link.c_str(), target.c_str(), 1 /* a directory link */) && IsReparse(link)) return "symbolic link";
  *why += "CreateSymbolicLinkA: " + std::to_string(GetLastError());
  RemoveDirectoryA(link.c_str());
  return "";
}

class FolderControls : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES};
      InitCommonControlsEx(&icc);
      WNDCLASSA wc{};
      wc.lpfnWndProc = ParentProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "TarnFolderTestParent";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    oldCwd_ = cwd;
    dir_ = test::FreshTempFolder("tarn-folders");
    root_ = dir_.substr(0, dir_.size() - 1);
    for (const char* d : {"alpha", "alpha\\deep", "alpha\\deep\\deeper", "Beta", "gamma"})
      ASSERT_TRUE(CreateDirectoryA((dir_ + d).c_str(), nullptr)) << d;
    for (const char* f : {"b.txt", "A.txt", "c.TXT", "hidden.txt", "alpha\\deep\\f.txt", "alpha\\one.txt"})
      ASSERT_TRUE(test::WriteFileText(dir_ + f, f)) << f;
    SetFileAttributesA((dir_ + "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
    // The parent stays hidden: destroying a shown window waits on a plain X server.
    parent_ = CreateWindowExA(0, "TarnFolderTestParent", "folder controls", WS_POPUP | WS_CLIPCHILDREN, 0,
                              0, 500, 400, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    g_changes = 0;
    g_args = TEventArgs{};
  }
  void TearDown() override {
    g_control = nullptr;
    control_.reset();
    if (parent_) DestroyWindow(parent_);
    SetCurrentDirectoryA(oldCwd_.c_str());
    test::RemoveTestFolder(dir_);
  }

  // The window the form would create for `kind`, taken over by a folder control.
  HWND Make(TFolderKind kind) {
    const char* cls = "LISTBOX";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP, ex = WS_EX_CLIENTEDGE;
    int h = 300;
    switch (kind) {
      case TFolderKind::FileList:
      case TFolderKind::DirectoryList: style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL; break;
      case TFolderKind::DriveCombo:
        cls = "COMBOBOX";
        style |= CBS_DROPDOWNLIST | WS_VSCROLL | CBS_AUTOHSCROLL;
        ex = 0;
        break;
      case TFolderKind::ShellTree:
        cls = WC_TREEVIEWA;
        style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
        break;
      case TFolderKind::ShellList:
        cls = WC_LISTVIEWA;
        style |= LVS_LIST | LVS_SHOWSELALWAYS;
        break;
      case TFolderKind::ShellCombo:
        cls = WC_COMBOBOXEXA;
        style |= CBS_DROPDOWN | WS_VSCROLL;
        ex = 0;
        h = 200;
        break;
    }
    window_ = CreateWindowExA(ex, cls, "", style, 10, 10, 460, h, parent_, reinterpret_cast<HMENU>(100),
                              GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(window_, nullptr);
    control_ = TFolderControl::Create(kind, window_);
    EXPECT_NE(control_, nullptr);
    g_control = control_.get();
    g_changes = 0;
    return window_;
  }
  std::string Get(const char* prop) const { return control_->Get(prop).value_or("<none>"); }
  // A WM_COMMAND of the control to the parent, as the control itself sends it.
  void Command(UINT code, HWND from = nullptr) {
    SendMessageA(parent_, WM_COMMAND, MAKEWPARAM(100, code), reinterpret_cast<LPARAM>(from ? from : window_));
  }

  std::vector<std::string> ListBoxItems() const {
    std::vector<std::string> out;
    int n = static_cast<int>(SendMessageA(window_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char buf[MAX_PATH] = {};
      SendMessageA(window_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
      out.push_back(buf);
    }
    return out;
  }
  int ListBoxIndex(const std::string& text) const {
    auto items = ListBoxItems();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == text) return static_cast<int>(i);
    return -1;
  }
  std::string ComboText(int i) const {
    char buf[MAX_PATH] = {};
    SendMessageA(window_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  // The folders from the drive root to the test folder, the root ("C:\") first.
  std::vector<std::string> RootChain() const {
    std::vector<std::string> out{root_.substr(0, 3)};
    size_t i = 3;
    while (i < root_.size()) {
      size_t j = root_.find('\\', i);
      if (j == std::string::npos) j = root_.size();
      out.push_back(root_.substr(i, j - i));
      i = j + 1;
    }
    return out;
  }
  std::vector<std::string> Drives() const {
    std::vector<std::string> out;
    char buf[1024] = {};
    GetLogicalDriveStringsA(sizeof buf, buf);
    for (const char* p = buf; *p; p += strlen(p) + 1) out.push_back(p);
    return out;
  }
  // A letter that names no drive.
  static char NoDrive() {
    DWORD mask = GetLogicalDrives();
    for (int i = 25; i >= 0; --i)
      if (!(mask & (1u << i))) return static_cast<char>('a' + i);
    return 0;
  }

  // Tree helpers.
  HTREEITEM TreeChild(HTREEITEM parent, const std::string& text) const {
    for (HTREEITEM c = TreeView_GetChild(window_, parent); c; c = TreeView_GetNextSibling(window_, c))
      if (Lower(TreeText(c)) == Lower(text)) return c;
    return nullptr;
  }
  std::string TreeText(HTREEITEM item) const {
    char buf[MAX_PATH] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    SendMessageA(window_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return buf;
  }
  std::vector<std::string> TreeChildren(HTREEITEM parent) const {
    std::vector<std::string> out;
    for (HTREEITEM c = TreeView_GetChild(window_, parent); c; c = TreeView_GetNextSibling(window_, c))
      out.push_back(TreeText(c));
    return out;
  }
  int TreeChildrenFlag(HTREEITEM item) const {
    TVITEMA it{};
    it.mask = TVIF_CHILDREN | TVIF_HANDLE;
    it.hItem = item;
    SendMessageA(window_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return it.cChildren;
  }
  bool TreeExpanded(HTREEITEM item) const {
    return (TreeView_GetItemState(window_, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
  }
  // The node of the test folder, found by walking the tree from the drive node.
  HTREEITEM TreeRootFolder() const {
    auto chain = RootChain();
    HTREEITEM item = nullptr;
    for (HTREEITEM d = TreeView_GetRoot(window_); d; d = TreeView_GetNextSibling(window_, d)) {
      std::string t = TreeText(d);
      if (t.find(chain[0].substr(0, 2)) != std::string::npos) item = d;
    }
    for (size_t k = 1; item && k < chain.size(); ++k) item = TreeChild(item, chain[k]);
    return item;
  }

  // List view helpers.
  std::vector<std::string> ListViewItems() const {
    std::vector<std::string> out;
    int n = static_cast<int>(SendMessageA(window_, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char buf[MAX_PATH] = {};
      LVITEMA it{};
      it.iSubItem = 0;
      it.pszText = buf;
      it.cchTextMax = sizeof buf;
      SendMessageA(window_, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
      out.push_back(buf);
    }
    return out;
  }
  int ListViewIndex(const std::string& text) const {
    auto items = ListViewItems();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == text) return static_cast<int>(i);
    return -1;
  }
  void ListViewSelect(int i, bool on) {
    LVITEMA it{};
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    it.state = on ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    SendMessageA(window_, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&it));
  }
  // A double click on a list view item, as the mouse gives it.
  void ListViewDoubleClick(int i) {
    RECT r{};
    r.left = LVIR_LABEL;
    SendMessageA(window_, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(window_, WM_LBUTTONUP, 0, at);
    SendMessageA(window_, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageA(window_, WM_LBUTTONUP, 0, at);
  }

  // ComboBoxEx helpers.
  struct TExItem {
    std::string text;
    int indent = 0;
    int image = -1;
  };
  std::vector<TExItem> ExItems() const {
    std::vector<TExItem> out;
    int n = static_cast<int>(SendMessageA(window_, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char buf[MAX_PATH] = {};
      COMBOBOXEXITEMA it{};
      it.mask = CBEIF_TEXT | CBEIF_INDENT | CBEIF_IMAGE;
      it.iItem = i;
      it.pszText = buf;
      it.cchTextMax = sizeof buf;
      SendMessageA(window_, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
      out.push_back({buf, it.iIndent, it.iImage});
    }
    return out;
  }

  std::string oldCwd_, dir_, root_;
  HWND parent_ = nullptr, window_ = nullptr;
  std::unique_ptr<TFolderControl> control_;
};

}  // namespace

TEST_F(FolderControls, FolderPathsInPropertyForm) {
  EXPECT_EQ(FolderPropertyPath("c"), "C:\\");
  EXPECT_EQ(FolderPropertyPath("c:"), "C:\\");
  EXPECT_EQ(FolderPropertyPath("C:/"), "C:\\");
  std::string slashed = dir_;
  for (char& ch : slashed)
    if (ch == '\\') ch = '/';
  EXPECT_PATH(FolderPropertyPath(slashed + "alpha/"), root_ + "\\alpha");
  EXPECT_PATH(FolderPropertyPath(dir_ + "alpha\\\\"), root_ + "\\alpha");
  EXPECT_PATH(FolderPropertyPath("alpha\\deep\\..\\deep"), root_ + "\\alpha\\deep") << "relative to the current folder";
  char shortName[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameA((dir_ + "alpha\\deep\\deeper").c_str(), shortName, sizeof shortName), 0u);
  EXPECT_PATH(FolderPropertyPath(shortName), root_ + "\\alpha\\deep\\deeper") << "short names become long ones";
  EXPECT_EQ(FolderPropertyPath(dir_ + "missing"), "");
  EXPECT_EQ(FolderPropertyPath(dir_ + "b.txt"), "") << "a file is no folder";
  EXPECT_EQ(FolderPropertyPath(""), "");
  if (char none = NoDrive()) {
    EXPECT_EQ(FolderPropertyPath(std::string(1, none) + ":\\"), "");
  }
}

TEST_F(FolderControls, DirectoryListShowsTheWayDownAndOpensOnDoubleClickOrEnter) {
  Make(TFolderKind::DirectoryList);
  EXPECT_PATH(Get("Directory"), root_);
  EXPECT_EQ(Get("FileName"), "<none>");
  EXPECT_EQ(Get("Path"), "<none>");
  // The root, each folder on the way down indented one level more, then the subfolders.
  auto chain = RootChain();
  std::vector<std::string> expected;
  for (size_t k = 0; k < chain.size(); ++k) expected.push_back(std::string(2 * k, ' ') + chain[k]);
  for (const char* sub : {"alpha", "Beta", "gamma"}) expected.push_back(std::string(2 * chain.size(), ' ') + sub);
  auto items = ListBoxItems();
  for (auto& s : items) s = Lower(s);
  for (auto& s : expected) s = Lower(s);
  EXPECT_EQ(items, expected);
  EXPECT_EQ(SendMessageA(window_, LB_GETCURSEL, 0, 0), static_cast<LRESULT>(chain.size() - 1))
      << "the current folder is selected";

  // A missing folder is refused and nothing changes.
  EXPECT_FALSE(control_->Set("Directory", dir_ + "missing"));
  EXPECT_FALSE(control_->Set("Path", dir_ + "alpha"));
  EXPECT_PATH(Get("Directory"), root_);
  EXPECT_EQ(ListBoxItems().size(), expected.size());

  // A selection alone does not change the folder.
  const std::string indent(2 * chain.size(), ' ');
  int alpha = ListBoxIndex(indent + "alpha");
  ASSERT_GE(alpha, 0);
  SendMessageA(window_, LB_SETCURSEL, alpha, 0);
  Command(LBN_SELCHANGE);
  EXPECT_EQ(g_changes, 0);
  EXPECT_PATH(Get("Directory"), root_);

  // A double click opens it.
  Command(LBN_DBLCLK);
  EXPECT_EQ(g_changes, 1);
  EXPECT_PATH(Get("Directory"), root_ + "\\alpha");
  items = ListBoxItems();
  ASSERT_EQ(items.size(), chain.size() + 2);
  EXPECT_EQ(items[chain.size()], indent + "alpha");
  EXPECT_EQ(items.back(), std::string(2 * (chain.size() + 1), ' ') + "deep");
  EXPECT_EQ(SendMessageA(window_, LB_GETCURSEL, 0, 0), static_cast<LRESULT>(chain.size()));

  // A double click on the current folder changes nothing.
  Command(LBN_DBLCLK);
  EXPECT_EQ(g_changes, 1);

  // Enter on an entry on the way up opens it too (the list box reports it as a double click).
  SendMessageA(window_, LB_SETCURSEL, chain.size() - 1, 0);
  MSG enter{};
  enter.hwnd = window_;
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;
  EXPECT_TRUE(SendMessageA(window_, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE)
      << "the list box takes Enter in a dialog";
  SendMessageA(window_, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(g_changes, 2);
  EXPECT_PATH(Get("Directory"), root_);

  // The notification of another list box is not this one's.
  HWND other = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_NOTIFY, 0, 0, 10, 10, parent_, nullptr, nullptr, nullptr);
  SendMessageA(window_, LB_SETCURSEL, ListBoxIndex(indent + "Beta"), 0);
  Command(LBN_DBLCLK, other);
  EXPECT_EQ(g_changes, 2);
  EXPECT_PATH(Get("Directory"), root_);
  DestroyWindow(other);

  // A double click of the mouse on an entry: the list box's own LBN_DBLCLK.
  RECT r{};
  SendMessageA(window_, LB_GETITEMRECT, ListBoxIndex(indent + "gamma"), reinterpret_cast<LPARAM>(&r));
  LPARAM at = MAKELPARAM(r.left + 5, (r.top + r.bottom) / 2);
  SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(window_, WM_LBUTTONUP, 0, at);
  SendMessageA(window_, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageA(window_, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(g_changes, 3);
  EXPECT_PATH(Get("Directory"), root_ + "\\gamma");

  // Set re-fills: a drive root ends with its backslash, a folder never.
  EXPECT_TRUE(control_->Set("Directory", "c:"));
  EXPECT_EQ(Get("Directory"), "C:\\");
  EXPECT_EQ(ListBoxItems().front(), "C:\\");
  EXPECT_EQ(SendMessageA(window_, LB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(control_->Set("Directory", dir_ + "alpha\\"));
  EXPECT_PATH(Get("Directory"), root_ + "\\alpha");
  EXPECT_EQ(g_changes, 3) << "changes made through Set are not the user's";
}

TEST_F(FolderControls, FileListShowsFilesSortedAndReportsTheSelectedFile) {
  Make(TFolderKind::FileList);
  EXPECT_PATH(Get("Directory"), root_);
  EXPECT_EQ(Get("FileName"), "");
  EXPECT_EQ(ListBoxItems(), (std::vector<std::string>{"A.txt", "b.txt", "c.TXT"}))
      << "files only, sorted ignoring case, hidden ones left out";

  SendMessageA(window_, LB_SETCURSEL, 1, 0);
  Command(LBN_SELCHANGE);
  EXPECT_EQ(g_changes, 1);
  EXPECT_PATH(Get("FileName"), dir_ + "b.txt");
  Command(LBN_SELCHANGE);  // the same file chosen again
  EXPECT_EQ(g_changes, 1);
  SendMessageA(window_, LB_SETCURSEL, 2, 0);
  Command(LBN_SELCHANGE);
  EXPECT_EQ(g_changes, 2);
  EXPECT_PATH(Get("FileName"), dir_ + "c.TXT");

  // A key in the list box: its own LBN_SELCHANGE.
  SendMessageA(window_, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(g_changes, 3);
  EXPECT_PATH(Get("FileName"), dir_ + "A.txt");

  // A full path selects the file in its folder.
  EXPECT_TRUE(control_->Set("FileName", dir_ + "alpha\\deep\\F.TXT"));
  EXPECT_PATH(Get("Directory"), root_ + "\\alpha\\deep");
  EXPECT_EQ(ListBoxItems(), std::vector<std::string>{"f.txt"});
  EXPECT_EQ(SendMessageA(window_, LB_GETCURSEL, 0, 0), 0);
  EXPECT_PATH(Get("FileName"), dir_ + "alpha\\deep\\f.txt");
  EXPECT_EQ(g_changes, 3);

  // Missing files and folders, hidden files and folders given as files are refused.
  for (std::string bad : {dir_ + "alpha\\nothing.txt", dir_ + "nowhere\\b.txt", dir_ + "hidden.txt", dir_ + "alpha"}) {
    EXPECT_FALSE(control_->Set("FileName", bad)) << bad;
    EXPECT_PATH(Get("FileName"), dir_ + "alpha\\deep\\f.txt");
    EXPECT_PATH(Get("Directory"), root_ + "\\alpha\\deep");
  }
  EXPECT_FALSE(control_->Set("Directory", dir_ + "missing"));
  EXPECT_FALSE(control_->Set("Drive", "c"));
  EXPECT_PATH(Get("Directory"), root_ + "\\alpha\\deep");

  // A new folder shows its files and no selection.
  EXPECT_TRUE(control_->Set("Directory", dir_ + "alpha"));
  EXPECT_EQ(ListBoxItems(), std::vector<std::string>{"one.txt"});
  EXPECT_EQ(Get("FileName"), "");
  // An empty name clears the selection.
  EXPECT_TRUE(control_->Set("FileName", "one.txt"));
  EXPECT_PATH(Get("FileName"), dir_ + "alpha\\one.txt");
  EXPECT_TRUE(control_->Set("FileName", ""));
  EXPECT_EQ(Get("FileName"), "");
  EXPECT_EQ(g_changes, 3);
}

TEST_F(FolderControls, DriveComboListsTheDrivesAndReportsTheChosenOne) {
  Make(TFolderKind::DriveCombo);
  auto drives = Drives();
  ASSERT_FALSE(drives.empty());
  ASSERT_EQ(SendMessageA(window_, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(drives.size()));
  for (size_t i = 0; i < drives.size(); ++i)
    EXPECT_EQ(ComboText(static_cast<int>(i)).substr(0, 2), Lower(drives[i].substr(0, 2)));
  EXPECT_EQ(Get("Drive"), Lower(root_.substr(0, 1))) << "the drive of the current folder";
  int current = static_cast<int>(SendMessageA(window_, CB_GETCURSEL, 0, 0));
  ASSERT_GE(current, 0);
  EXPECT_EQ(ComboText(current).substr(0, 2), Lower(root_.substr(0, 2)));
  char label[MAX_PATH + 1] = {};
  if (GetVolumeInformationA(root_.substr(0, 3).c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0) &&
      label[0]) {
    EXPECT_NE(ComboText(current).find(label), std::string::npos) << "a fixed drive shows its label";
  }

  if (char none = NoDrive()) {
    EXPECT_FALSE(control_->Set("Drive", std::string(1, none)));
    EXPECT_EQ(Get("Drive"), Lower(root_.substr(0, 1)));
  }
  EXPECT_FALSE(control_->Set("Drive", ""));
  EXPECT_FALSE(control_->Set("Directory", "C:\\"));

  if (drives.size() < 2) GTEST_SKIP() << "only one drive: no other to choose";
  int other = current == 0 ? 1 : 0;
  SendMessageA(window_, CB_SETCURSEL, other, 0);
  Command(CBN_SELCHANGE);
  EXPECT_EQ(g_changes, 1);
  EXPECT_EQ(Get("Drive"), Lower(drives[other].substr(0, 1)));
  Command(CBN_SELCHANGE);  // the same drive again
  EXPECT_EQ(g_changes, 1);

  // A key in the combo box: its own CBN_SELCHANGE.
  SendMessageA(window_, WM_KEYDOWN, other == 0 ? VK_DOWN : VK_UP, 0);
  EXPECT_EQ(g_changes, 2);
  EXPECT_EQ(Get("Drive"), Lower(drives[other == 0 ? 1 : 0].substr(0, 1)));

  EXPECT_TRUE(control_->Set("Drive", Lower(drives[current].substr(0, 1)) + ":"));
  EXPECT_EQ(Get("Drive"), Lower(drives[current].substr(0, 1)));
  EXPECT_EQ(SendMessageA(window_, CB_GETCURSEL, 0, 0), current);
  EXPECT_EQ(g_changes, 2);
}

TEST_F(FolderControls, ShellTreeFillsOnExpandAndReportsTheSelectedFolder) {
  Make(TFolderKind::ShellTree);
  EXPECT_NE(SendMessageA(window_, TVM_GETIMAGELIST, TVSIL_NORMAL, 0), 0) << "the system image list";
  std::vector<std::string> tops = TreeChildren(TVI_ROOT);
  ASSERT_EQ(tops.size(), Drives().size()) << "one top-level node per drive";
  EXPECT_PATH(Get("Path"), root_) << "the current folder is selected";
  HTREEITEM folder = TreeRootFolder();
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(TreeView_GetSelection(window_), folder);
  for (HTREEITEM p = TreeView_GetParent(window_, folder); p; p = TreeView_GetParent(window_, p))
    EXPECT_TRUE(TreeExpanded(p)) << TreeText(p);
  for (HTREEITEM d = TreeView_GetRoot(window_); d; d = TreeView_GetNextSibling(window_, d))
    EXPECT_EQ(TreeChildrenFlag(d), 1) << "every drive may have folders: " << TreeText(d);

  // The selected folder's subfolders are filled when it is first expanded.
  EXPECT_TRUE(TreeChildren(folder).empty());
  EXPECT_EQ(TreeChildrenFlag(folder), 1);
  SendMessageA(window_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  EXPECT_EQ(TreeChildren(folder), (std::vector<std::string>{"alpha", "Beta", "gamma"}));
  EXPECT_EQ(g_changes, 0) << "expanding changes no selection";
  EXPECT_EQ(TreeChildrenFlag(TreeChild(folder, "alpha")), 1);
  EXPECT_EQ(TreeChildrenFlag(TreeChild(folder, "gamma")), 0) << "an empty folder has no button";
  EXPECT_TRUE(TreeChildren(TreeChild(folder, "alpha")).empty()) << "children one level at a time";

  // The user selects a node.
  SendMessageA(window_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(TreeChild(folder, "Beta")));
  EXPECT_EQ(g_changes, 1);
  EXPECT_PATH(Get("Path"), root_ + "\\Beta");

  // Set expands down to a folder and selects it, raising nothing.
  EXPECT_TRUE(control_->Set("Path", dir_ + "ALPHA\\deep\\deeper\\"));
  EXPECT_PATH(Get("Path"), root_ + "\\alpha\\deep\\deeper");
  HTREEITEM alpha = TreeChild(folder, "alpha");
  HTREEITEM deep = TreeChild(alpha, "deep");
  ASSERT_NE(deep, nullptr);
  EXPECT_TRUE(TreeExpanded(alpha));
  EXPECT_TRUE(TreeExpanded(deep));
  EXPECT_EQ(TreeView_GetSelection(window_), TreeChild(deep, "deeper"));
  EXPECT_EQ(g_changes, 1);

  // A missing folder is refused and the selection stays.
  EXPECT_FALSE(control_->Set("Path", dir_ + "alpha\\missing"));
  EXPECT_FALSE(control_->Set("Path", dir_ + "b.txt"));
  EXPECT_FALSE(control_->Set("Directory", dir_ + "alpha"));
  EXPECT_PATH(Get("Path"), root_ + "\\alpha\\deep\\deeper");

  // A folder made after its parent was filled is found.
  ASSERT_TRUE(CreateDirectoryA((dir_ + "alpha\\late").c_str(), nullptr));
  EXPECT_TRUE(control_->Set("Path", dir_ + "alpha\\late"));
  EXPECT_PATH(Get("Path"), root_ + "\\alpha\\late");
  EXPECT_TRUE(control_->Set("Path", root_.substr(0, 2)));
  EXPECT_EQ(Get("Path"), root_.substr(0, 3));
  EXPECT_EQ(g_changes, 1);

  // Collapsing and expanding again keeps the nodes (no second fill, no duplicates).
  SendMessageA(window_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(folder));
  SendMessageA(window_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  EXPECT_EQ(TreeChildren(folder), (std::vector<std::string>{"alpha", "Beta", "gamma"}));
}

TEST_F(FolderControls, ShellTreeNeverDescendsIntoAJunction) {
  std::string why;
  std::string made = MakeJunction(dir_ + "loop", root_, &why);
  if (made.empty()) GTEST_SKIP() << "this system can make neither junctions nor directory links: " << why;
  RecordProperty("link", made);
  Make(TFolderKind::ShellTree);
  HTREEITEM folder = TreeRootFolder();
  ASSERT_NE(folder, nullptr);
  SendMessageA(window_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
  EXPECT_EQ(TreeChildren(folder), (std::vector<std::string>{"alpha", "Beta", "gamma", "loop"}));
  HTREEITEM loop = TreeChild(folder, "loop");
  EXPECT_EQ(TreeChildrenFlag(loop), 0) << "a " << made << " shows as a leaf";
  SendMessageA(window_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(loop));
  EXPECT_TRUE(TreeChildren(loop).empty());
  // The link itself can be chosen; what lies below it cannot.
  EXPECT_TRUE(control_->Set("Path", dir_ + "loop"));
  EXPECT_PATH(Get("Path"), root_ + "\\loop");
  EXPECT_FALSE(control_->Set("Path", dir_ + "loop\\alpha"));
  EXPECT_PATH(Get("Path"), root_ + "\\loop");
  EXPECT_TRUE(TreeChildren(loop).empty());
}

TEST_F(FolderControls, ShellListShowsFoldersThenFilesAndOpensFolders) {
  Make(TFolderKind::ShellList);
  EXPECT_NE(SendMessageA(window_, LVM_GETIMAGELIST, LVSIL_SMALL, 0), 0) << "the system image list";
  EXPECT_TRUE(GetWindowLongA(window_, GWL_STYLE) & LVS_SHAREIMAGELISTS) << "the shared list is never destroyed";
  EXPECT_PATH(Get("Path"), root_);
  EXPECT_EQ(ListViewItems(), (std::vector<std::string>{"alpha", "Beta", "gamma", "A.txt", "b.txt", "c.TXT"}));

  // Selecting an item reports its path; deselecting reports none.
  ListViewSelect(ListViewIndex("b.txt"), true);
  EXPECT_EQ(g_changes, 1);
  EXPECT_TRUE(g_args.selectionChange);
  EXPECT_PATH(g_args.itemPath, dir_ + "b.txt");
  EXPECT_PATH(Get("Path"), root_) << "a selection is no new folder";
  ListViewSelect(ListViewIndex("b.txt"), false);
  EXPECT_EQ(g_changes, 2);
  EXPECT_TRUE(g_args.selectionChange);
  EXPECT_EQ(g_args.itemPath, "");
  ListViewSelect(ListViewIndex("Beta"), true);
  EXPECT_EQ(g_changes, 3);
  EXPECT_PATH(g_args.itemPath, dir_ + "Beta");
  ListViewSelect(ListViewIndex("Beta"), false);
  g_changes = 0;

  // A double click on a file opens nothing; on a folder it opens the folder.
  ListViewDoubleClick(ListViewIndex("c.TXT"));
  EXPECT_PATH(Get("Path"), root_);
  g_changes = 0;
  g_args = TEventArgs{};
  ListViewDoubleClick(ListViewIndex("alpha"));
  EXPECT_PATH(Get("Path"), root_ + "\\alpha");
  EXPECT_EQ(ListViewItems(), (std::vector<std::string>{"deep", "one.txt"}));
  ASSERT_GE(g_changes, 1);
  EXPECT_FALSE(g_args.selectionChange) << "the last change reported is the folder opened";
  EXPECT_PATH(g_args.itemPath, root_ + "\\alpha");

  // Set: missing folders refused, others shown.
  int before = g_changes;
  EXPECT_FALSE(control_->Set("Path", dir_ + "missing"));
  EXPECT_PATH(Get("Path"), root_ + "\\alpha");
  EXPECT_EQ(ListViewItems().size(), 2u);
  EXPECT_TRUE(control_->Set("Path", dir_ + "gamma"));
  EXPECT_PATH(Get("Path"), root_ + "\\gamma");
  EXPECT_TRUE(ListViewItems().empty());
  EXPECT_EQ(g_changes, before);
}

TEST_F(FolderControls, ShellComboShowsTheDrivesAndTheWayToTheLocation) {
  Make(TFolderKind::ShellCombo);
  EXPECT_NE(SendMessageA(window_, CBEM_GETIMAGELIST, 0, 0), 0) << "the system image list";
  EXPECT_PATH(Get("Path"), root_);
  auto drives = Drives();
  auto chain = RootChain();
  auto items = ExItems();
  ASSERT_EQ(items.size(), drives.size() + chain.size() - 1);
  // The drives in order; below the location's drive its folders, one level deeper each.
  size_t at = 0;
  for (const auto& d : drives) {
    ASSERT_LT(at, items.size());
    EXPECT_PATH(items[at].text, d);
    EXPECT_EQ(items[at].indent, 0);
    ++at;
    if (Lower(d) == Lower(chain[0]))
      for (size_t k = 1; k < chain.size(); ++k, ++at) {
        EXPECT_PATH(items[at].text, chain[k]);
        EXPECT_EQ(items[at].indent, static_cast<int>(k));
        EXPECT_GE(items[at].image, 0);
      }
  }
  int sel = static_cast<int>(SendMessageA(window_, CB_GETCURSEL, 0, 0));
  ASSERT_GE(sel, 0);
  EXPECT_PATH(items[static_cast<size_t>(sel)].text, chain.back());

  // Set goes deeper.
  EXPECT_TRUE(control_->Set("Path", dir_ + "alpha\\deep"));
  EXPECT_PATH(Get("Path"), root_ + "\\alpha\\deep");
  items = ExItems();
  sel = static_cast<int>(SendMessageA(window_, CB_GETCURSEL, 0, 0));
  ASSERT_GE(sel, 1);
  EXPECT_EQ(items[static_cast<size_t>(sel)].text, "deep");
  EXPECT_EQ(items[static_cast<size_t>(sel)].indent, static_cast<int>(chain.size()) + 1);
  EXPECT_EQ(items[static_cast<size_t>(sel) - 1].text, "alpha");
  EXPECT_EQ(g_changes, 0);

  // A key in the combo box inside: the selection moves one up and the control's own
  // notification arrives through the ComboBoxEx.
  HWND inner = reinterpret_cast<HWND>(SendMessageA(window_, CBEM_GETCOMBOCONTROL, 0, 0));
  ASSERT_NE(inner, nullptr);
  SendMessageA(inner, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(g_changes, 1);
  EXPECT_PATH(Get("Path"), root_ + "\\alpha");
  EXPECT_TRUE(control_->Set("Path", dir_ + "alpha\\deep"));
  g_changes = 0;

  // The user chooses the test folder again (two levels up).
  SendMessageA(window_, CB_SETCURSEL, sel - 2, 0);
  Command(CBN_SELCHANGE);
  EXPECT_EQ(g_changes, 1);
  EXPECT_PATH(Get("Path"), root_);
  EXPECT_EQ(ExItems().size(), drives.size() + chain.size() - 1) << "the way down ends at the new location";

  // A location typed and confirmed with Enter.
  auto endEdit = [&](const std::string& text) {
    NMCBEENDEDITA nm{};
    nm.hdr.hwndFrom = window_;
    nm.hdr.idFrom = 100;
    nm.hdr.code = CBEN_ENDEDITA;
    nm.iWhy = CBENF_RETURN;
    lstrcpynA(nm.szText, text.c_str(), sizeof nm.szText);
    SendMessageA(parent_, WM_NOTIFY, 100, reinterpret_cast<LPARAM>(&nm));
  };
  endEdit(dir_ + "Beta");
  EXPECT_EQ(g_changes, 2);
  EXPECT_PATH(Get("Path"), root_ + "\\Beta");
  endEdit(dir_ + "nowhere");
  EXPECT_EQ(g_changes, 2);
  EXPECT_PATH(Get("Path"), root_ + "\\Beta");

  // Missing folders are refused; a drive letter alone is the drive's root.
  EXPECT_FALSE(control_->Set("Path", dir_ + "missing"));
  EXPECT_PATH(Get("Path"), root_ + "\\Beta");
  EXPECT_TRUE(control_->Set("Path", root_.substr(0, 1)));
  EXPECT_EQ(Get("Path"), root_.substr(0, 3));
  EXPECT_EQ(ExItems().size(), drives.size());
  EXPECT_EQ(g_changes, 2);
}
