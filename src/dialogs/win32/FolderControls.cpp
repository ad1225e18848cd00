/*
 * Drives existing system windows as folder-browsing controls: a folder list box, a file list box,
 * a drive combo box, a shell tree, a shell list view and a shell combo box. Each wraps one window
 * handle, answers Get and Set for its path properties, and reads the window's notifications in
 * Notify, returning true for changes the user made. Locations from property values or typed input
 * pass through FolderPropertyPath first. A control refilling itself holds TQuiet, so notifications
 * it causes go unreported. Create builds the wanted kind and fills it from the current folder.
 */
#include "dialogs/win32/FolderControls.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "common/Strings.h"

namespace tarn {

namespace {

// Volume and folder queries never show the system's "insert a disk" box.
class TNoMediaPrompts {
 public:
  // SetErrorMode returns the previous mode, so the first call fetches it and the second adds the
  // flags to it; the destructor restores it, so each query keeps the change only for its own
  // scope.
  TNoMediaPrompts() {
    old_ = SetErrorMode(SEM_FAILCRITICALERRORS);
    SetErrorMode(old_ | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  }
  ~TNoMediaPrompts() { SetErrorMode(old_); }
  TNoMediaPrompts(const TNoMediaPrompts&) = delete;
  TNoMediaPrompts& operator=(const TNoMediaPrompts&) = delete;

 private:
  UINT old_ = 0;
};

// Set while the control changes its own window: the notifications that causes are
// no user's doing.
class TQuiet {
 public:
  // The previous value is restored, so nested quiet sections, such as FillDrives inside Select, do
  // not clear the flag early.
  explicit TQuiet(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~TQuiet() { flag_ = was_; }
  TQuiet(const TQuiet&) = delete;
  TQuiet& operator=(const TQuiet&) = delete;

 private:
  bool& flag_;
  bool was_;
};

bool IsDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The length of the root of a full path: "C:\" 3, "\\server\share" up to the share's end.
size_t RootLength(const std::string& p) {
  // Examples: "C:\x" gives 3, "C:" 2, "\\srv\share\x" 11 (the backslash after the share), and a
  // relative path 0.
  if (p.size() >= 2 && p[1] == ':') return p.size() >= 3 && p[2] == '\\' ? 3 : 2;
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    size_t server = p.find('\\', 2);
    if (server == std::string::npos) return p.size();
    size_t share = p.find('\\', server + 1);
    return share == std::string::npos ? p.size() : share;
  }
  return 0;
}

std::string Join(const std::string& folder, const std::string& name) {
  // No second backslash after a folder already ending in one, so Join("C:\", "a") is "C:\a".
  if (!folder.empty() && folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

std::string LastName(const std::string& p) {
  size_t i = p.find_last_of('\\');
  return i == std::string::npos ? p : p.substr(i + 1);
}

// Attribute reads run with media prompts off; INVALID_FILE_ATTRIBUTES means the path could not be
// read.
DWORD Attributes(const std::string& p) {
  TNoMediaPrompts quiet;
  return GetFileAttributesA(p.c_str());
}

bool IsFolder(const std::string& p) {
  DWORD a = Attributes(p);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsReparsePoint(const std::string& p) {
  DWORD a = Attributes(p);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The folders from the root down to `p` (a property path), the root first.
std::vector<std::string> Chain(const std::string& p) {
  // Example: "C:\a\b" gives {"C:\", "C:\a", "C:\a\b"}; a bare "C:" gets its backslash, and doubled
  // backslashes add nothing because an empty part is skipped. A UNC path starts with
  // "\\server\share".
  size_t r = RootLength(p);
  std::vector<std::string> out{p.substr(0, r)};
  if (out[0].size() == 2 && out[0][1] == ':') out[0] += '\\';
  std::string cur = out[0];
  size_t i = r;
  while (i < p.size()) {
    size_t j = p.find('\\', i);
    if (j == std::string::npos) j = p.size();
    if (j > i) {
      cur = Join(cur, p.substr(i, j - i));
      out.push_back(cur);
    }
    i = j + 1;
  }
  return out;
}

struct TEntry {
  std::string name;
  bool folder = false;
  bool reparse = false;
};

// Orders names ignoring case with the system's string comparison.
bool NameLess(const TEntry& a, const TEntry& b) { return lstrcmpiA(a.name.c_str(), b.name.c_str()) < 0; }

// The entries of a folder: subfolders (all of them) and files (neither hidden nor
// system files), each group sorted ignoring case, folders first.
std::vector<TEntry> ListFolder(const std::string& folder, bool folders, bool files) {
  std::vector<TEntry> dirs, plain;
  TNoMediaPrompts quiet;
  WIN32_FIND_DATAA fd;
  // The "*" pattern lists every entry; a missing or unreadable folder gives an empty list.
  HANDLE h = FindFirstFileA(Join(folder, "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return {};
  do {
    std::string n = fd.cFileName;
    if (n == "." || n == "..") continue;
    const bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Folders are kept whatever their attributes, with the reparse flag noted so callers can avoid
    // going into them; files need the files flag and neither the hidden nor the system bit.
    if (dir && folders) dirs.push_back({n, true, (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    if (!dir && files && !(fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
      plain.push_back({n, false, false});
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(dirs.begin(), dirs.end(), NameLess);
  std::sort(plain.begin(), plain.end(), NameLess);
  // Files follow the sorted folders.
  dirs.insert(dirs.end(), plain.begin(), plain.end());
  return dirs;
}

// Whether a folder has at least one subfolder (stops at the first).
bool HasSubfolder(const std::string& folder) {
  TNoMediaPrompts quiet;
  WIN32_FIND_DATAA fd;
  // The directories-only search is a hint the file system may ignore, so each entry's attribute is
  // still tested.
  HANDLE h = FindFirstFileExA(Join(folder, "*").c_str(), FindExInfoStandard, &fd, FindExSearchLimitToDirectories,
                              nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    std::string n = fd.cFileName;
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && n != "." && n != "..") found = true;
  } while (!found && FindNextFileA(h, &fd));
  FindClose(h);
  return found;
}

struct TDrive {
  std::string root;   // "C:\"
  UINT type = DRIVE_UNKNOWN;
  std::string label;  // fixed and RAM drives only
};

// The drives of the system. Labels are read only where that never waits for media.
std::vector<TDrive> Drives() {
  std::vector<TDrive> out;
  char buf[1024] = {};
  // The buffer receives NUL-separated roots ended by an empty string; a return of 0 or one too big
  // for the buffer gives no drives.
  DWORD n = GetLogicalDriveStringsA(sizeof buf - 1, buf);
  if (n == 0 || n >= sizeof buf) return out;
  TNoMediaPrompts quiet;
  for (const char* p = buf; *p; p += std::strlen(p) + 1) {
    TDrive d;
    d.root = p;
    if (d.root.empty() || !IsDriveLetter(d.root[0])) continue;
    // Roots are rewritten as an upper-case letter and ":\", whatever the system returned.
    d.root = std::string(1, UpperChar(d.root[0])) + ":\\";
    d.type = GetDriveTypeA(d.root.c_str());
    // Only fixed and RAM drives are asked for a volume label, so removable, optical and network
    // drives are never touched.
    if (d.type == DRIVE_FIXED || d.type == DRIVE_RAMDISK) {
      char label[MAX_PATH + 1] = {};
      if (GetVolumeInformationA(d.root.c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0))
        d.label = label;
    }
    out.push_back(d);
  }
  return out;
}

// The system's small-icon list (shared: never destroyed by a control).
HIMAGELIST SystemImageList() {
  SHFILEINFOA sfi{};
  // With SHGFI_SYSICONINDEX the call returns the system image list itself; SHGFI_USEFILEATTRIBUTES
  // keeps it off the disk.
  return reinterpret_cast<HIMAGELIST>(SHGetFileInfoA("C:\\", FILE_ATTRIBUTE_DIRECTORY, &sfi, sizeof sfi,
                                                     SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
}

// A small icon's index in the system list. Only fixed drives are asked for their own
// icon; everything else gets the icon of its kind (folder, file extension), which
// never opens a file or waits for media.
int IconOf(const std::string& path, bool folder, bool open = false, bool askDrive = false) {
  SHFILEINFOA sfi{};
  // With SHGFI_USEFILEATTRIBUTES the icon depends only on the name and the attribute passed, so
  // the path need not exist; a failed call gives icon 0.
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (open ? SHGFI_OPENICON : 0);
  if (!askDrive) flags |= SHGFI_USEFILEATTRIBUTES;
  TNoMediaPrompts quiet;
  if (!SHGetFileInfoA(path.c_str(), folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi, flags))
    return 0;
  return sfi.iIcon;
}

int DriveIcon(const TDrive& d) { return IconOf(d.root, true, false, d.type == DRIVE_FIXED); }

// ---- the common part

class TFolderBase : public TFolderControl {
 public:
  explicit TFolderBase(HWND w) : w_(w) {}
  HWND Window() const override { return w_; }

 protected:
  // Whether a notification comes from this control (or the combo box inside it).
  bool FromMe(UINT msg, LPARAM lp) const {
    // WM_COMMAND carries the sender's window in lParam and WM_NOTIFY an NMHDR; a sender whose
    // parent is this window counts too, which covers a combo box's inner controls.
    if (!lp) return false;
    HWND from = msg == WM_COMMAND ? reinterpret_cast<HWND>(lp)
              : msg == WM_NOTIFY  ? reinterpret_cast<const NMHDR*>(lp)->hwndFrom
                                  : nullptr;
    return from && (from == w_ || GetParent(from) == w_);
  }
  HWND w_;
  // True while the control is changing its own window; set only through TQuiet.
  bool quiet_ = false;
};

// The kinds whose one property is the folder they show ("Directory" or "Path").
class TShownFolder : public TFolderBase {
 public:
  TShownFolder(HWND w, const char* property) : TFolderBase(w), property_(property) {}
  std::optional<std::string> Get(std::string_view prop) const override {
    if (SameText(prop, property_)) return dir_;
    return std::nullopt;
  }
  // Only an existing folder is taken, and it refills the whole control.
  bool Set(std::string_view prop, const std::string& value) override {
    if (!SameText(prop, property_)) return false;
    std::string p = FolderPropertyPath(value);
    if (p.empty()) return false;
    Fill(p);
    return true;
  }
  virtual void Fill(const std::string& dir) = 0;

 protected:
  const char* property_;
  std::string dir_;
};

// ---- the folder list: the way down from the root, then the subfolders

// Enter on an entry opens it, as a double click does: the list box asks for the key
// and reports it to its parent as LBN_DBLCLK.
LRESULT CALLBACK EnterOpensProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
  // Claiming Return's WM_KEYDOWN keeps the dialog manager from treating Enter as the default
  // button.
  if (msg == WM_GETDLGCODE && lp) {
    const MSG* m = reinterpret_cast<const MSG*>(lp);
    if (m->message == WM_KEYDOWN && m->wParam == VK_RETURN) return DefSubclassProc(w, msg, wp, lp) | DLGC_WANTMESSAGE;
  }
  if (msg == WM_KEYDOWN && wp == VK_RETURN) {
    // The LBN_DBLCLK sent here carries the list box's own id and handle, so FromMe accepts it and
    // Notify opens the selected entry.
    SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), LBN_DBLCLK), reinterpret_cast<LPARAM>(w));
    return 0;
  }
  // The subclass is removed when the window goes away, whether or not the destructor ran first.
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(w, EnterOpensProc, id);
  return DefSubclassProc(w, msg, wp, lp);
}

constexpr UINT_PTR kEnterSubclass = 0x7A4E;
constexpr int kIndent = 2;  // blanks per level

class TDirectoryList : public TShownFolder {
 public:
  explicit TDirectoryList(HWND w) : TShownFolder(w, "Directory") { SetWindowSubclass(w_, EnterOpensProc, kEnterSubclass, 0); }
  ~TDirectoryList() override {
    if (IsWindow(w_)) RemoveWindowSubclass(w_, EnterOpensProc, kEnterSubclass);
  }
  bool Notify(UINT msg, WPARAM wp, LPARAM, TEventArgs*) override;
  void Fill(const std::string& dir) override;

 private:
  // Each entry's item data is its index here, so entries map to the right paths however the box
  // orders them.
  std::vector<std::string> paths_;  // per entry
};

void TDirectoryList::Fill(const std::string& dir) {
  TQuiet q(quiet_);
  // Redraw is off while the list is rebuilt, and the window is repainted once at the end.
  SendMessageA(w_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(w_, LB_RESETCONTENT, 0, 0);
  paths_.clear();
  dir_ = dir;
  auto add = [&](const std::string& text, const std::string& path) {
    // LB_INSERTSTRING at the end keeps this order even in a sorted list box.
    LRESULT i = SendMessageA(w_, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (i >= 0) SendMessageA(w_, LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(paths_.size()));
    paths_.push_back(path);
    return static_cast<int>(i);
  };
  std::vector<std::string> chain = Chain(dir);
  int current = 0;
  for (size_t k = 0; k < chain.size(); ++k)
    current = add(k == 0 ? chain[k] : std::string(k * kIndent, ' ') + LastName(chain[k]), chain[k]);
  for (const TEntry& e : ListFolder(dir, true, false))
    add(std::string(chain.size() * kIndent, ' ') + e.name, Join(dir, e.name));
  SendMessageA(w_, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
  SendMessageA(w_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(w_, nullptr, TRUE);
}

bool TDirectoryList::Notify(UINT msg, WPARAM wp, LPARAM lp, TEventArgs*) {
  if (msg != WM_COMMAND || !FromMe(msg, lp) || quiet_ || HIWORD(wp) != LBN_DBLCLK) return false;
  LRESULT sel = SendMessageA(w_, LB_GETCURSEL, 0, 0);
  if (sel < 0) return false;
  LRESULT data = SendMessageA(w_, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  if (data < 0 || static_cast<size_t>(data) >= paths_.size()) return false;
  // The entry is normalised again here, since its folder may have been deleted or renamed after
  // Fill.
  std::string p = FolderPropertyPath(paths_[static_cast<size_t>(data)]);
  if (p.empty()) {  // gone meanwhile: show what is there now
    // If the shown folder is gone too, the list falls back to its root.
    Fill(FolderPropertyPath(dir_).empty() ? Chain(dir_)[0] : dir_);
    return false;
  }
  // Opening the shown folder's own entry changes nothing and is not reported.
  if (SameText(p, dir_)) return false;
  Fill(p);
  return true;
}

// ---- the file list

class TFileList : public TFolderBase {
 public:
  explicit TFileList(HWND w) : TFolderBase(w) {}
  std::optional<std::string> Get(std::string_view prop) const override {
    if (SameText(prop, "Directory")) return dir_;
    if (SameText(prop, "FileName")) return Selected();
    return std::nullopt;
  }
  bool Set(std::string_view prop, const std::string& value) override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, TEventArgs*) override {
    if (msg != WM_COMMAND || !FromMe(msg, lp) || quiet_ || HIWORD(wp) != LBN_SELCHANGE) return false;
    std::string now = Selected();
    // Only a real change of the selected file is reported; last_ holds the last path reported.
    if (SameText(now, last_)) return false;
    last_ = now;
    return true;
  }
  void Fill(const std::string& dir, const std::vector<TEntry>& files);

 private:
  std::string Selected() const {
    LRESULT sel = SendMessageA(w_, LB_GETCURSEL, 0, 0);
    if (sel < 0) return "";
    LRESULT data = SendMessageA(w_, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
    if (data < 0 || static_cast<size_t>(data) >= names_.size()) return "";
    return Join(dir_, names_[static_cast<size_t>(data)]);
  }
  std::string dir_, last_;
  std::vector<std::string> names_;
};

void TFileList::Fill(const std::string& dir, const std::vector<TEntry>& files) {
  TQuiet q(quiet_);
  SendMessageA(w_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(w_, LB_RESETCONTENT, 0, 0);
  names_.clear();
  dir_ = dir;
  last_.clear();
  for (const TEntry& e : files) {
    LRESULT i = SendMessageA(w_, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(e.name.c_str()));
    if (i >= 0) SendMessageA(w_, LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(names_.size()));
    names_.push_back(e.name);
  }
  SendMessageA(w_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(w_, nullptr, TRUE);
}

bool TFileList::Set(std::string_view prop, const std::string& value) {
  if (SameText(prop, "Directory")) {
    std::string p = FolderPropertyPath(value);
    if (p.empty()) return false;
    Fill(p, ListFolder(p, false, true));
    return true;
  }
  if (!SameText(prop, "FileName")) return false;
  // An empty file name clears the selection without reporting it.
  if (value.empty()) {
    SendMessageA(w_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    last_.clear();
    return true;
  }
  // A bare name lies in the current folder.
  std::string path = value;
  std::replace(path.begin(), path.end(), '/', '\\');
  // Example: with dir_ "C:\a", "b.txt" becomes "C:\a\b.txt"; "x/y.txt" turns into "x\y.txt", keeps
  // its relative form and is resolved against the process's current folder.
  if (path.find('\\') == std::string::npos && path.find(':') == std::string::npos) path = Join(dir_, path);
  char full[MAX_PATH];
  char* namePart = nullptr;
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, &namePart);
  // namePart points into full at the final name component; a value without one is refused.
  if (n == 0 || n >= sizeof full || !namePart || !*namePart) return false;
  std::string name = namePart;
  // The folder is the text before the name, normalised, so the list may move to another folder.
  std::string dir = FolderPropertyPath(std::string(full, static_cast<size_t>(namePart - full)));
  DWORD a = Attributes(full);
  if (dir.empty() || a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
  std::vector<TEntry> files = ListFolder(dir, false, true);
  auto it = std::find_if(files.begin(), files.end(), [&](const TEntry& e) { return SameText(e.name, name); });
  if (it == files.end()) return false;  // a hidden or system file is not shown
  Fill(dir, files);
  // Quiet again, because Fill's own TQuiet ended when it returned, so the selection below is not
  // reported; last_ then records it.
  TQuiet q(quiet_);
  // Entries stand in the order of `files` (inserted at the end, never sorted by the box).
  SendMessageA(w_, LB_SETCURSEL, static_cast<WPARAM>(it - files.begin()), 0);
  last_ = Selected();
  return true;
}

// ---- the drive combo box

class TDriveCombo : public TFolderBase {
 public:
  explicit TDriveCombo(HWND w) : TFolderBase(w) {}
  std::optional<std::string> Get(std::string_view prop) const override {
    // The letter is reported in lower case, or as an empty string when no drive is selected.
    if (SameText(prop, "Drive")) return drive_ ? std::string(1, LowerChar(drive_)) : std::string();
    return std::nullopt;
  }
  bool Set(std::string_view prop, const std::string& value) override {
    if (!SameText(prop, "Drive") || value.empty() || !IsDriveLetter(value[0])) return false;
    // Accepts "d" or text starting "d:", so "d:\x" selects drive D; the drive must be listed by
    // the system now.
    if (value.size() > 1 && value[1] != ':') return false;
    std::vector<TDrive> drives = Drives();
    const char letter = UpperChar(value[0]);
    if (std::none_of(drives.begin(), drives.end(), [&](const TDrive& d) { return d.root[0] == letter; })) return false;
    Fill(std::move(drives), letter);
    return true;
  }
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, TEventArgs*) override {
    if (msg != WM_COMMAND || !FromMe(msg, lp) || quiet_ || HIWORD(wp) != CBN_SELCHANGE) return false;
    LRESULT sel = SendMessageA(w_, CB_GETCURSEL, 0, 0);
    if (sel < 0) return false;
    LRESULT data = SendMessageA(w_, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
    if (data < 0 || static_cast<size_t>(data) >= drives_.size()) return false;
    const char letter = drives_[static_cast<size_t>(data)].root[0];
    // Choosing the drive already selected is not reported.
    if (letter == drive_) return false;
    drive_ = letter;
    return true;
  }
  void Fill(std::vector<TDrive> drives, char letter) {
    TQuiet q(quiet_);
    drives_ = std::move(drives);
    SendMessageA(w_, CB_RESETCONTENT, 0, 0);
    // drive_ stays 0 when the letter is not among the drives, leaving nothing selected.
    drive_ = 0;
    for (size_t i = 0; i < drives_.size(); ++i) {
      const TDrive& d = drives_[i];
      // Entries read "c:" or, with a volume label, "c: [label]".
      std::string text = std::string(1, LowerChar(d.root[0])) + ":";
      if (!d.label.empty()) text += " [" + d.label + "]";
      LRESULT k = SendMessageA(w_, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
      if (k < 0) continue;
      SendMessageA(w_, CB_SETITEMDATA, static_cast<WPARAM>(k), static_cast<LPARAM>(i));
      if (d.root[0] == letter) {
        SendMessageA(w_, CB_SETCURSEL, static_cast<WPARAM>(k), 0);
        drive_ = letter;
      }
    }
  }

 private:
  std::vector<TDrive> drives_;
  char drive_ = 0;  // upper-case letter
};

// ---- the shell tree: drives at the top, folders filled on first expansion

class TShellTree : public TFolderBase {
 public:
  explicit TShellTree(HWND w) : TFolderBase(w) {
    SendMessageA(w_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(SystemImageList()));
  }
  std::optional<std::string> Get(std::string_view prop) const override {
    if (!SameText(prop, "Path")) return std::nullopt;
    int n = NodeOf(reinterpret_cast<HTREEITEM>(SendMessageA(w_, TVM_GETNEXTITEM, TVGN_CARET, 0)));
    // Path is the selected node's folder, or an empty string with no selection.
    return n >= 0 ? nodes_[static_cast<size_t>(n)].path : std::string();
  }
  bool Set(std::string_view prop, const std::string& value) override {
    if (!SameText(prop, "Path")) return false;
    std::string p = FolderPropertyPath(value);
    return !p.empty() && Select(p);
  }
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, TEventArgs*) override;
  void FillDrives();
  bool Select(const std::string& path);

 private:
  struct TNode {
    std::string path;
    bool filled = false;
    bool reparse = false;
  };
  // Each tree item's lParam is its index in nodes_; entries of deleted items stay, so indexes are
  // never reused until FillDrives clears the vector.
  int NodeOf(HTREEITEM item) const {
    if (!item) return -1;
    TVITEMA it{};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    if (!SendMessageA(w_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return -1;
    return it.lParam >= 0 && static_cast<size_t>(it.lParam) < nodes_.size() ? static_cast<int>(it.lParam) : -1;
  }
  HTREEITEM Insert(HTREEITEM parent, const std::string& text, const std::string& path, bool children, bool reparse,
                   int icon, int openIcon);
  void FillChildren(HTREEITEM item, bool refresh);
  HTREEITEM ChildOf(HTREEITEM parent, const std::string& path) const;
  std::vector<TNode> nodes_;
};

HTREEITEM TShellTree::Insert(HTREEITEM parent, const std::string& text, const std::string& path, bool children,
                             bool reparse, int icon, int openIcon) {
  std::string t = text;
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.pszText = t.data();
  ins.item.lParam = static_cast<LPARAM>(nodes_.size());
  // cChildren 1 shows an expand button before the children are read; FillChildren clears it if the
  // folder holds no subfolder.
  ins.item.cChildren = children ? 1 : 0;
  ins.item.iImage = icon;
  ins.item.iSelectedImage = openIcon;
  nodes_.push_back({path, false, reparse});
  return reinterpret_cast<HTREEITEM>(SendMessageA(w_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
}

void TShellTree::FillDrives() {
  TQuiet q(quiet_);
  // Deleting TVI_ROOT empties the whole tree.
  SendMessageA(w_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  nodes_.clear();
  for (const TDrive& d : Drives()) {
    std::string letter = d.root.substr(0, 2);
    std::string text = d.label.empty() ? letter : d.label + " (" + letter + ")";
    int icon = DriveIcon(d);
    // Every drive gets a button, and its text is the label with the letter, as "Data (D:)", or
    // just "D:".
    Insert(TVI_ROOT, text, d.root, true, false, icon, icon);
  }
}

void TShellTree::FillChildren(HTREEITEM item, bool refresh) {
  int n = NodeOf(item);
  if (n < 0) return;
  if (nodes_[static_cast<size_t>(n)].reparse) return;  // never into a junction or link
  // A filled node is read again only when refresh is asked for, as Select does for a folder made
  // later.
  if (nodes_[static_cast<size_t>(n)].filled && !refresh) return;
  TQuiet q(quiet_);
  // The next sibling is fetched before each delete, since a deleted item has no siblings left to
  // ask for.
  for (HTREEITEM c = reinterpret_cast<HTREEITEM>(SendMessageA(w_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
       c;) {
    HTREEITEM next = reinterpret_cast<HTREEITEM>(SendMessageA(w_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c)));
    SendMessageA(w_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c));
    c = next;
  }
  const std::string folder = nodes_[static_cast<size_t>(n)].path;
  std::vector<TEntry> subs = ListFolder(folder, true, false);
  // One generic closed and open folder icon serves every child; the name "x" is never looked up on
  // disk.
  const int icon = IconOf(Join(folder, "x"), true), openIcon = IconOf(Join(folder, "x"), true, true);
  for (const TEntry& e : subs) {
    std::string path = Join(folder, e.name);
    // A reparse point gets no button and is never filled; other children get one only if they
    // contain a folder.
    Insert(item, e.name, path, !e.reparse && HasSubfolder(path), e.reparse, icon, openIcon);
  }
  nodes_[static_cast<size_t>(n)].filled = true;
  if (subs.empty()) {
    TVITEMA it{};
    it.mask = TVIF_CHILDREN | TVIF_HANDLE;
    it.hItem = item;
    it.cChildren = 0;
    SendMessageA(w_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  }
}

HTREEITEM TShellTree::ChildOf(HTREEITEM parent, const std::string& path) const {
  // Top-level items are found with TVGN_ROOT, children of an item with TVGN_CHILD.
  WPARAM first = parent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD;
  for (HTREEITEM c = reinterpret_cast<HTREEITEM>(SendMessageA(w_, TVM_GETNEXTITEM, first, reinterpret_cast<LPARAM>(parent)));
       c; c = reinterpret_cast<HTREEITEM>(SendMessageA(w_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c)))) {
    int n = NodeOf(c);
    if (n >= 0 && SameText(nodes_[static_cast<size_t>(n)].path, path)) return c;
  }
  return nullptr;
}

bool TShellTree::Select(const std::string& path) {
  std::vector<std::string> chain = Chain(path);
  // The tree shows drives only, and never what lies below a reparse point.
  if (chain[0].size() != 3) return false;
  // The last element may itself be a reparse point: it can be selected, only not filled.
  for (size_t k = 1; k + 1 < chain.size(); ++k)
    if (IsReparsePoint(chain[k])) return false;
  TQuiet q(quiet_);
  HTREEITEM item = ChildOf(TVI_ROOT, chain[0]);
  // A drive missing from the tree may have appeared since it was filled; the drives are read again
  // once.
  if (!item) {
    FillDrives();
    item = ChildOf(TVI_ROOT, chain[0]);
    if (!item) return false;
  }
  std::vector<HTREEITEM> way{item};
  for (size_t k = 1; k < chain.size(); ++k) {
    // Each level is filled before its child is looked up, so the whole way down exists in the
    // tree.
    FillChildren(item, false);
    HTREEITEM next = ChildOf(item, chain[k]);
    if (!next) {  // made since the node was filled
      FillChildren(item, true);
      next = ChildOf(item, chain[k]);
    }
    if (!next) return false;
    item = next;
    way.push_back(item);
  }
  // Every node above the target is expanded; all of them were filled on the way down.
  for (size_t k = 0; k + 1 < way.size(); ++k) SendMessageA(w_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(way[k]));
  SendMessageA(w_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  SendMessageA(w_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  return true;
}

bool TShellTree::Notify(UINT msg, WPARAM, LPARAM lp, TEventArgs*) {
  if (msg != WM_NOTIFY || !FromMe(msg, lp)) return false;
  // The A and W forms of these notifications differ only in their text pointers.
  const auto* nm = reinterpret_cast<const NMTREEVIEWA*>(lp);
  switch (nm->hdr.code) {
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW:
      // Children are read as a node opens, quiet or not, since an expansion always needs them.
      if (nm->action & TVE_EXPAND) FillChildren(nm->itemNew.hItem, false);
      return false;
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW:
      // Selection changes made while quiet_ is set are not reported.
      return !quiet_;
    default:
      return false;
  }
}

// ---- the shell list: the contents of one folder

class TShellList : public TShownFolder {
 public:
  explicit TShellList(HWND w) : TShownFolder(w, "Path") {
    // The system's image list is shared: the list view must not destroy it.
    SetWindowLongA(w_, GWL_STYLE, GetWindowLongA(w_, GWL_STYLE) | LVS_SHAREIMAGELISTS);
    SendMessageA(w_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(SystemImageList()));
  }
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, TEventArgs* args) override;
  void Fill(const std::string& dir) override;

 private:
  int EntryOf(int item) const {
    if (item < 0) return -1;
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    if (!SendMessageA(w_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return -1;
    return it.lParam >= 0 && static_cast<size_t>(it.lParam) < entries_.size() ? static_cast<int>(it.lParam) : -1;
  }
  std::vector<TEntry> entries_;
};

void TShellList::Fill(const std::string& dir) {
  TQuiet q(quiet_);
  SendMessageA(w_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(w_, LVM_DELETEALLITEMS, 0, 0);
  dir_ = dir;
  // Folders come first, then files; hidden and system files are left out.
  entries_ = ListFolder(dir, true, true);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TEntry& e = entries_[i];
    std::string text = e.name;
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    it.iItem = static_cast<int>(i);
    it.pszText = text.data();
    it.iImage = IconOf(Join(dir, e.name), e.folder);
    it.lParam = static_cast<LPARAM>(i);
    SendMessageA(w_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
  }
  SendMessageA(w_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(w_, nullptr, TRUE);
}

bool TShellList::Notify(UINT msg, WPARAM, LPARAM lp, TEventArgs* args) {
  if (msg != WM_NOTIFY || !FromMe(msg, lp) || quiet_) return false;
  const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
  if (hdr->code == LVN_ITEMCHANGED) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lp);
    // Only changes of the selected bit count; focus and other state changes are ignored.
    if (!(nm->uChanged & LVIF_STATE) || !((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)) return false;
    // When the changed item lost its selection, the first item still selected is taken; with none
    // the reported path is empty.
    int item = nm->iItem >= 0 && (nm->uNewState & LVIS_SELECTED)
                   ? nm->iItem
                   : static_cast<int>(SendMessageA(w_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    int e = EntryOf(item);
    // args tells the caller whether the selection moved, with the entry's full path, or the folder
    // changed.
    if (args) {
      args->selectionChange = true;
      args->itemPath = e >= 0 ? Join(dir_, entries_[static_cast<size_t>(e)].name) : std::string();
    }
    return true;
  }
  if (hdr->code == LVN_ITEMACTIVATE) {  // a double click, or Enter
    const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lp);
    int item = nm->iItem >= 0 ? nm->iItem
                              : static_cast<int>(SendMessageA(w_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    int e = EntryOf(item);
    // Only folders open; activating a file is not handled.
    if (e < 0 || !entries_[static_cast<size_t>(e)].folder) return false;
    std::string p = FolderPropertyPath(Join(dir_, entries_[static_cast<size_t>(e)].name));
    if (p.empty()) {  // gone meanwhile
      Fill(dir_);
      return false;
    }
    Fill(p);
    if (args) {
      args->selectionChange = false;
      // After opening, itemPath is the new folder itself.
      args->itemPath = dir_;
    }
    return true;
  }
  return false;
}

// ---- the shell combo box: the drives, and the way down to the location

class TShellCombo : public TFolderBase {
 public:
  explicit TShellCombo(HWND w) : TFolderBase(w) {
    SendMessageA(w_, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(SystemImageList()));
  }
  std::optional<std::string> Get(std::string_view prop) const override {
    if (SameText(prop, "Path")) return path_;
    return std::nullopt;
  }
  bool Set(std::string_view prop, const std::string& value) override {
    if (!SameText(prop, "Path")) return false;
    std::string p = FolderPropertyPath(value);
    if (p.empty()) return false;
    Fill(p);
    return true;
  }
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, TEventArgs*) override;
  void Fill(const std::string& path);

 private:
  bool Go(const std::string& typed) {
    std::string p = FolderPropertyPath(typed);
    // Invalid or unchanged input puts the combo back on its location, undoing what was typed or
    // chosen, and reports nothing.
    if (p.empty() || SameText(p, path_)) {
      Fill(path_);  // back to the location
      return false;
    }
    Fill(p);
    return true;
  }
  std::string path_;
  // Each combo item's lParam is its index here.
  std::vector<std::string> paths_;  // per item
};

void TShellCombo::Fill(const std::string& path) {
  TQuiet q(quiet_);
  SendMessageA(w_, CB_RESETCONTENT, 0, 0);
  paths_.clear();
  path_ = path;
  std::vector<std::string> chain = Chain(path);
  int selected = -1;
  auto add = [&](const std::string& text, const std::string& p, int indent, int icon, int openIcon) {
    std::string t = text;
    COMBOBOXEXITEMA it{};
    it.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
    it.iItem = -1;
    it.pszText = t.data();
    it.iImage = icon;
    it.iSelectedImage = openIcon;
    it.iIndent = indent;
    it.lParam = static_cast<LPARAM>(paths_.size());
    paths_.push_back(p);
    return static_cast<int>(SendMessageA(w_, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
  };
  bool placed = false;
  auto addChain = [&] {
    // Chain elements below the root get an indent equal to their depth; the return is the last
    // one's index, or -1 when the location is a root.
    int i = -1;
    for (size_t k = 1; k < chain.size(); ++k)
      i = add(LastName(chain[k]), chain[k], static_cast<int>(k), IconOf(chain[k], true),
              IconOf(chain[k], true, true));
    placed = true;
    return i;
  };
  for (const TDrive& d : Drives()) {
    int icon = DriveIcon(d);
    int i = add(d.root, d.root, 0, icon, icon);
    // Each drive sits at indent 0, and the way down to the location is inserted right after its
    // own drive, so "C:\a\b" shows "C:\", "a", "b" before "D:\".
    if (SameText(d.root, chain[0])) {
      selected = i;
      int last = addChain();
      if (last >= 0) selected = last;
    }
  }
  if (!placed) {  // a location on no drive letter (a network share)
    // The share root goes after all drives, followed by its way down.
    selected = add(chain[0], chain[0], 0, IconOf(chain[0], true), IconOf(chain[0], true));
    int last = addChain();
    if (last >= 0) selected = last;
  }
  SendMessageA(w_, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  // The edit shows the whole location, so it can be typed over.
  if (HWND edit = reinterpret_cast<HWND>(SendMessageA(w_, CBEM_GETEDITCONTROL, 0, 0))) SetWindowTextA(edit, path_.c_str());
}

bool TShellCombo::Notify(UINT msg, WPARAM wp, LPARAM lp, TEventArgs*) {
  if (!FromMe(msg, lp) || quiet_) return false;
  // Choosing an item moves to its folder through Go, which refuses a folder gone meanwhile.
  if (msg == WM_COMMAND && HIWORD(wp) == CBN_SELCHANGE) {
    LRESULT sel = SendMessageA(w_, CB_GETCURSEL, 0, 0);
    if (sel < 0) return false;
    COMBOBOXEXITEMA it{};
    it.mask = CBEIF_LPARAM;
    it.iItem = sel;
    if (!SendMessageA(w_, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return false;
    if (it.lParam < 0 || static_cast<size_t>(it.lParam) >= paths_.size()) return false;
    return Go(paths_[static_cast<size_t>(it.lParam)]);
  }
  if (msg == WM_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
    if (hdr->code == CBEN_ENDEDITA) {
      const auto* nm = reinterpret_cast<const NMCBEENDEDITA*>(lp);
      // Only an edit ended with Return moves; leaving the edit otherwise does nothing.
      if (nm->iWhy == CBENF_RETURN) return Go(nm->szText);
    } else if (hdr->code == CBEN_ENDEDITW) {
      const auto* nm = reinterpret_cast<const NMCBEENDEDITW*>(lp);
      if (nm->iWhy == CBENF_RETURN) {
        char text[MAX_PATH * 2] = {};
        // The wide text is converted to the ANSI code page, the form every path here is kept in.
        WideCharToMultiByte(CP_ACP, 0, nm->szText, -1, text, sizeof text, nullptr, nullptr);
        return Go(text);
      }
    }
  }
  return false;
}

std::string CurrentFolder() {
  char buf[MAX_PATH] = {};
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  std::string p = n > 0 && n < sizeof buf ? FolderPropertyPath(buf) : std::string();
  // Without a usable current folder the controls start at "C:\".
  return p.empty() ? std::string("C:\\") : p;
}

}  // namespace

// Example: " c:/Temp/ " is trimmed and becomes "c:\Temp\"; when that folder exists, the trailing
// backslash is dropped and the letter raised, giving "C:\Temp". A single "d" becomes "D:\".
// Anything that is no existing folder, or too long for MAX_PATH, gives an empty string.
std::string FolderPropertyPath(std::string_view path) {
  std::string p = Trim(path);
  std::replace(p.begin(), p.end(), '/', '\\');
  if (p.empty()) return "";
  if (p.size() == 1 && IsDriveLetter(p[0])) p += ':';
  if (p.size() == 2 && IsDriveLetter(p[0]) && p[1] == ':') p += '\\';
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(p.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return "";
  p = full;
  if (!IsFolder(p)) return "";
  {
    TNoMediaPrompts quiet;
    char longer[MAX_PATH];
    // Short 8.3 components are replaced by their long names when the system can resolve them.
    n = GetLongPathNameA(p.c_str(), longer, sizeof longer);
    if (n > 0 && n < sizeof longer) p = longer;
  }
  // Trailing backslashes go, but never into the root: "\\srv\share\" becomes "\\srv\share" and
  // "C:\" keeps its backslash.
  const size_t root = RootLength(p);
  while (p.size() > root && p.size() > 1 && p.back() == '\\') p.pop_back();
  if (p.size() >= 2 && p[1] == ':') {
    p[0] = UpperChar(p[0]);
    if (p.size() == 2) p += '\\';
  }
  return p;
}

std::unique_ptr<TFolderControl> TFolderControl::Create(TFolderKind kind, HWND window) {
  if (!window) return nullptr;
  // Every kind starts at the process's current folder; the drive combo selects that folder's drive
  // letter, and for a share it selects no drive.
  const std::string here = CurrentFolder();
  switch (kind) {
    case TFolderKind::FileList: {
      auto c = std::make_unique<TFileList>(window);
      c->Fill(here, ListFolder(here, false, true));
      return c;
    }
    case TFolderKind::DirectoryList: {
      auto c = std::make_unique<TDirectoryList>(window);
      c->Fill(here);
      return c;
    }
    case TFolderKind::DriveCombo: {
      auto c = std::make_unique<TDriveCombo>(window);
      c->Fill(Drives(), here[0]);
      return c;
    }
    case TFolderKind::ShellTree: {
      auto c = std::make_unique<TShellTree>(window);
      c->FillDrives();
      // The drives are listed first; Select then opens the way down, and for a share it only
      // returns false.
      c->Select(here);
      return c;
    }
    case TFolderKind::ShellList: {
      auto c = std::make_unique<TShellList>(window);
      c->Fill(here);
      return c;
    }
    case TFolderKind::ShellCombo: {
      auto c = std::make_unique<TShellCombo>(window);
      c->Fill(here);
      return c;
    }
  }
  return nullptr;
}

}  // namespace tarn
