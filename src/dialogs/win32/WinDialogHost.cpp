/*
 * Implements the Win32 dialog host. Documents are loaded into live controls by class, and HTML is
 * rendered into rich edits. Each viewer's page is remembered in a map keyed by window handle and
 * guarded by g_pagesLock; HtmlViewerPage, HtmlLinkAt, FollowHotSpot and LoadMetaRefreshTarget read
 * that map back. Rich-edit content goes through StreamIn, which first raises the control's text
 * limit and then feeds the bytes from memory through a callback. Free-space queries reduce a path
 * to its drive or UNC share root, and the component facts are forwarded to the launcher's
 * functions, doing nothing when a function is empty.
 */
#include "dialogs/win32/WinDialogHost.h"

#include <windows.h>
#include <mmsystem.h>
#include <ole2.h>
#include <richedit.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "common/Diagnostics.h"
#include "common/Strings.h"
#include "common/win32/SystemLibraries.h"
#include "common/win32/WinFiles.h"
#include "dialogs/win32/FeatureMenu.h"
#include "script/BuiltinTexts.h"

// mmsystem.h names PlaySoundA "PlaySound", which is also a hot-spot action here.
#undef PlaySound

namespace tarn {

namespace {

// The placeholder a Flash frame shows, followed by ": " and the movie's file name.
constexpr int kTextFlashUnplayable = 112;  // "Unable to play Flash movie"

HWND WindowOf(const TComponent& c) { return reinterpret_cast<HWND>(c.WindowHandle()); }

// ---- viewer pages, per window

std::mutex g_pagesLock;
// A function-local static, built on first use; every caller takes g_pagesLock before touching it.
std::map<HWND, THtmlViewerPage>& Pages() {
  static std::map<HWND, THtmlViewerPage> pages;
  return pages;
}

void RememberPage(HWND viewer, THtmlViewerPage page) {
  std::lock_guard<std::mutex> hold(g_pagesLock);
  auto& pages = Pages();
  // Entries of destroyed windows whose form did not forget them go now, so a
  // handle the system hands out again starts without a page.
  for (auto it = pages.begin(); it != pages.end();) it = IsWindow(it->first) ? std::next(it) : pages.erase(it);
  // Replaces any page recorded earlier for the same window.
  pages[viewer] = std::move(page);
}

// ---- streaming into a rich edit

struct TStreamSource {
  // pos counts the bytes already handed to the rich edit and never passes size.
  const char* data;
  size_t size, pos;
};

DWORD CALLBACK ReadStreamSource(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* src = reinterpret_cast<TStreamSource*>(cookie);
  // Example: size 100000, pos 98304, wanted 4096 gives n = 1696; once pos equals size, n is 0,
  // which ends the stream. Returning 0 tells the control that no error occurred.
  size_t n = std::min<size_t>(static_cast<size_t>(wanted), src->size - src->pos);
  std::memcpy(buffer, src->data + src->pos, n);
  src->pos += n;
  *given = static_cast<LONG>(n);
  return 0;
}

// A rich edit takes at most 32767 characters by default, streamed text included
// (Wine does not enforce it; Windows does): a longer document raises the limit to
// its own size (its bytes bound its characters).
void MakeRoomForDocument(HWND w, size_t bytes) {
  // The current limit is raised only when the document is larger; a smaller document leaves it as
  // it is.
  LRESULT limit = SendMessageA(w, EM_GETLIMITTEXT, 0, 0);
  if (limit >= 0 && static_cast<size_t>(limit) < bytes)
    SendMessageA(w, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(std::min<size_t>(bytes, 0x7FFFFFFE)));
}

bool StreamIn(HWND w, std::string_view data, WPARAM format) {
  MakeRoomForDocument(w, data.size());
  TStreamSource src{data.data(), data.size(), 0};
  EDITSTREAM es{};
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&src);
  es.pfnCallback = ReadStreamSource;
  SendMessageA(w, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
  // The callback never reports an error, so dwError carries the control's own failure.
  return es.dwError == 0;
}

// An edit control breaks lines at CR LF only: a lone LF becomes CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // Example: "a\nb\r\nc" becomes "a\r\nb\r\nc"; an existing CR LF passes through unchanged. The
    // reserve leaves room for one added CR per 16 characters.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool LoadMemo(HWND w, const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return false;
  // An edit control's text limit holds back typing only, not WM_SETTEXT.
  return SetWindowTextA(w, WithCrLf(text).c_str()) != FALSE;
}

bool LoadRichEdit(HWND w, const std::string& path) {
  std::string data;
  if (!ReadWholeFile(path, &data)) return false;
  // SameText compares without case, so ".RTF" counts as rich text too.
  bool rtf = SameText(ExtractFileExt(path), ".rtf");
  bool ok = StreamIn(w, data, rtf ? SF_RTF : SF_TEXT);
  if (!rtf) {
    // Streamed text keeps the format of what the control showed before (a
    // rich document loaded earlier): plain text is shown in the control's own.
    // The default format may carry the document's effects too: those are cleared.
    CHARFORMAT2A plain{};
    plain.cbSize = sizeof plain;
    // The default format is read first so its face, size, charset and colour are written back over
    // all the text. The effects are reset to automatic colours only, which clears bold, italic,
    // underline, strikeout and links.
    SendMessageA(w, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&plain));
    plain.dwMask = CFM_FACE | CFM_SIZE | CFM_CHARSET | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE |
                   CFM_STRIKEOUT | CFM_LINK | CFM_BACKCOLOR;
    plain.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
    SendMessageA(w, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&plain));
  }
  // Puts the caret at the start of the loaded text.
  SendMessageA(w, EM_SETSEL, 0, 0);
  return ok;
}

bool FileReadable(const std::string& path) {
  // Opens with read and write sharing, so a file another process holds open still counts as
  // readable. The handle is closed at once.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// ---- HTML viewer windows

std::optional<THtmlViewerPage> HtmlViewerPage(HWND viewer) {
  std::lock_guard<std::mutex> hold(g_pagesLock);
  auto& pages = Pages();
  auto it = pages.find(viewer);
  if (it == pages.end()) return std::nullopt;
  // A stale entry for a destroyed window is dropped here instead of being returned.
  if (!IsWindow(viewer)) {
    pages.erase(it);
    return std::nullopt;
  }
  return it->second;
}

void ForgetHtmlViewer(HWND viewer) {
  std::lock_guard<std::mutex> hold(g_pagesLock);
  Pages().erase(viewer);
}

std::string HtmlLinkAt(HWND viewer, long position) {
  std::optional<THtmlViewerPage> page = HtmlViewerPage(viewer);
  // A negative position, or a window with no page, yields "".
  if (!page || position < 0) return std::string();
  for (const THtmlLink& l : page->links)
    if (static_cast<size_t>(position) >= l.start && static_cast<size_t>(position) < l.start + l.length) return l.href;
  return std::string();
}

bool ShowHtmlPage(HWND viewer, std::string_view html, const std::string& path) {
  THtmlDocument doc = ParseHtml(html);
  bool ok = StreamIn(viewer, HtmlToRtf(doc), SF_RTF);
  CHARFORMAT2A link{};
  link.cbSize = sizeof link;
  link.dwMask = CFM_LINK;
  link.dwEffects = CFE_LINK;
  for (const THtmlLink& l : doc.links) {
    // Link offsets are character positions in the streamed text; each range is selected and then
    // marked CFE_LINK.
    SendMessageA(viewer, EM_SETSEL, static_cast<WPARAM>(l.start), static_cast<LPARAM>(l.start + l.length));
    SendMessageA(viewer, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&link));
  }
  SendMessageA(viewer, EM_SETSEL, 0, 0);
  LRESULT mask = SendMessageA(viewer, EM_GETEVENTMASK, 0, 0);
  // ENM_LINK is added to the existing mask, so the other notifications stay on.
  SendMessageA(viewer, EM_SETEVENTMASK, 0, mask | ENM_LINK);
  // The page is remembered even when the stream failed; only the return value shows that failure.
  RememberPage(viewer, THtmlViewerPage{path, std::move(doc.title), std::move(doc.refresh), std::move(doc.links)});
  return ok;
}

THotSpotActions SystemHotSpotActions() {
  THotSpotActions a;
  a.playSound = [](const std::string& file) {
    return LatePlaySound(file.c_str(), nullptr, SND_ASYNC | SND_FILENAME) != FALSE;
  };
  a.startProgram = [](const std::string& file, const std::string& parameters) {
    HINSTANCE r = ShellExecuteA(nullptr, "open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                                nullptr, SW_SHOWNORMAL);
    // ShellExecute signals success with a value greater than 32.
    return reinterpret_cast<INT_PTR>(r) > 32;
  };
  a.openWithSystem = [](const std::string& url) {
    HINSTANCE r = ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(r) > 32;
  };
  return a;
}

bool FollowHotSpot(HWND viewer, std::string_view url, const THotSpotActions& actions) {
  std::optional<THtmlViewerPage> page = HtmlViewerPage(viewer);
  // Without a remembered page the decision is made with an empty document path.
  THotSpotDecision d = DecideHotSpot(url, page ? page->path : std::string());
  // A missing action is a refusal without a system error.
  auto carry = [](const char* what, const std::string& object, const auto& action, const auto&... args) {
    if (!action) ReportIgnoredFailure(what, object, 0);
    else if (!action(args...)) ReportIgnoredFailure(what, object, GetLastError());
  };
  switch (d.action) {
    case THotSpotAction::LeaveToViewer:
      // False leaves the click to the viewer itself.
      return false;
    case THotSpotAction::PlaySound:
      carry("play sound", d.file, actions.playSound, d.file);
      return true;
    case THotSpotAction::StartProgram:
      carry("start program", d.file, actions.startProgram, d.file, d.parameters);
      return true;
    case THotSpotAction::OpenWithSystem:
      carry("open link", d.url, actions.openWithSystem, d.url);
      return true;
  }
  // Reached only for a decision value outside the listed cases.
  return false;
}

std::optional<std::string> LoadMetaRefreshTarget(TComponent& viewer, const std::string& target) {
  HWND w = WindowOf(viewer);
  std::string html;
  if (!w || !viewer.InheritsFrom("THTMLViewer") || !ReadWholeFile(target, &html)) return std::nullopt;
  ShowHtmlPage(w, html, target);
  std::optional<THtmlViewerPage> page = HtmlViewerPage(w);
  // ShowHtmlPage always remembers a page, so nullopt here means the window is gone.
  return page ? std::optional<std::string>(page->title) : std::nullopt;
}

std::string FreeSpaceRoot(const std::string& path) {
  // Example: "\\srv\share\dir" finds server at index 5 and share at index 10, giving
  // "\\srv\share\". "\\srv", "\\\x" and "\\srv\\x" lack a server or share name and give "".
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    size_t server = path.find('\\', 2);
    if (server == std::string::npos || server == 2) return std::string();
    size_t share = path.find('\\', server + 1);
    if (share == std::string::npos) share = path.size();
    if (share == server + 1) return std::string();
    return path.substr(0, share) + "\\";
  }
  // A drive-relative path such as "D:folder" still gives "D:\".
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') return path.substr(0, 2) + "\\";
  if (path.empty()) return std::string();
  char full[MAX_PATH * 2];
  // Relative paths are resolved against the process's current directory. A result at least as
  // large as the buffer means it did not fit.
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return std::string();
  std::string f(full, n);
  if (f.size() >= 2 && ((f[0] == '\\' && f[1] == '\\') || (IsDriveLetter(f[0]) && f[1] == ':')))
    return FreeSpaceRoot(f);
  return std::string();
}

// ---- TWinDialogHost

bool TWinDialogHost::ConfirmCancel(TForm& owner, const std::string& question, const std::string& caption) {
  // MB_DEFBUTTON2 makes No the default button, so pressing Enter does not cancel. Only Yes returns
  // true.
  return MessageBoxA(WindowOf(owner), question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
         IDYES;
}

std::optional<std::string> TWinDialogHost::BrowseForFolder(TForm& owner) {
  // The new dialog style hosts shell views that need OLE in a single-threaded
  // apartment on the calling thread (the thread of the form's windows). A thread
  // that is already multithreaded keeps its apartment and gets the old-style
  // dialog, which works there.
  HRESULT init = OleInitialize(nullptr);
  // S_FALSE, meaning already initialised, also counts as success and is balanced by
  // OleUninitialize like S_OK.
  bool apartment = SUCCEEDED(init);
  char name[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.hwndOwner = WindowOf(owner);
  bi.pszDisplayName = name;
  bi.ulFlags = BIF_RETURNONLYFSDIRS | (apartment ? BIF_NEWDIALOGSTYLE : 0);
  std::optional<std::string> chosen;
  if (LPITEMIDLIST pidl = SHBrowseForFolderA(&bi)) {
    char path[MAX_PATH] = {};
    // Items outside the file system have no path, and an empty path is not taken as a choice. The
    // item list is freed either way.
    if (SHGetPathFromIDListA(pidl, path) && path[0]) chosen = std::string(path);
    CoTaskMemFree(pidl);
  }
  if (apartment) OleUninitialize();
  return chosen;
}

bool TWinDialogHost::FileExists(const std::string& path) const { return tarn::FileExists(path); }

bool TWinDialogHost::DirectoryExists(const std::string& path) const { return tarn::DirectoryExists(path); }

std::optional<int64_t> TWinDialogHost::FreeBytes(const std::string& path) const {
  std::string root = FreeSpaceRoot(path);
  if (root.empty()) return std::nullopt;
  ULARGE_INTEGER available, total, free;
  if (!GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) return std::nullopt;
  // The space available to the calling user is clamped to INT64_MAX so it fits the signed result.
  return static_cast<int64_t>(std::min<ULONGLONG>(available.QuadPart, INT64_MAX));
}

bool TWinDialogHost::LoadDocument(TComponent& control, const std::string& path) {
  HWND w = WindowOf(control);
  if (!w) return false;
  // Rich edits derive from memos: the more specific classes first.
  if (control.InheritsFrom("THTMLViewer")) {
    std::string html;
    if (!ReadWholeFile(path, &html)) return false;
    // The file's path is remembered with the page, so later hot spots are decided against it.
    return ShowHtmlPage(w, html, path);
  }
  if (control.InheritsFrom("TRichEdit")) return LoadRichEdit(w, path);
  if (control.InheritsFrom("TMemo")) return LoadMemo(w, path);
  if (control.InheritsFrom("TFlashFrame")) {
    // Only an unreadable file fails; the movie itself is never played.
    if (!FileReadable(path)) return false;
    std::string text = BuiltinText(kTextFlashUnplayable) + ": " + ExtractFileName(path);
    return SetWindowTextA(w, text.c_str()) != FALSE;
  }
  return false;
}

void TWinDialogHost::ShowHtml(TComponent& viewer, const std::string& html) {
  HWND w = WindowOf(viewer);
  // A page given as text is remembered with an empty path.
  if (w && viewer.InheritsFrom("THTMLViewer")) ShowHtmlPage(w, html, std::string());
}

void TWinDialogHost::UnloadMovie(TComponent& flash) {
  HWND w = WindowOf(flash);
  // Clearing the text removes the placeholder that LoadDocument set.
  if (w && flash.InheritsFrom("TFlashFrame")) SetWindowTextA(w, "");
}

void TWinDialogHost::FocusControl(TComponent& control) {
  if (HWND w = WindowOf(control)) SetFocus(w);
}

std::optional<std::string> TWinDialogHost::ComponentDescription(const std::string& path) const {
  // An empty function answers nullopt, as do the other fact forwarders below.
  return facts_.description ? facts_.description(path) : std::nullopt;
}

std::optional<int64_t> TWinDialogHost::ComponentSize(const std::string& path) const {
  return facts_.size ? facts_.size(path) : std::nullopt;
}

std::optional<int64_t> TWinDialogHost::SpaceRequired() const {
  return facts_.spaceRequired ? facts_.spaceRequired() : std::nullopt;
}

void TWinDialogHost::FillFeatureTree(TComponent& tree) {
  // Pictures are attached even when no fillFeatureTree function was given.
  AttachFeaturePictures(tree);
  if (facts_.fillFeatureTree) facts_.fillFeatureTree(tree);
}

void TWinDialogHost::FillComponentList(TComponent& list) {
  if (facts_.fillComponentList) facts_.fillComponentList(list);
}

void TWinDialogHost::TakeComponentChecks(TComponent& list) {
  if (facts_.takeComponentChecks) facts_.takeComponentChecks(list);
}

void TWinDialogHost::FeatureMenu(TComponent& tree, bool byKey) {
  if (facts_.featureMenu) facts_.featureMenu(tree, byKey);
}

}  // namespace tarn
