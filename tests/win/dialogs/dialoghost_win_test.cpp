// The Win32 dialog host against real controls: a top-level window holding a
// multi-line EDIT (memo), two RICHEDIT20A controls (rich edit, HTML viewer) and a
// STATIC (Flash frame), each reached through a stand-in component that answers
// for its window as the live form's components do. Message boxes and the folder
// browser are answered from a second thread. Needs a display (xvfb-run).
#include <windows.h>
#include <richedit.h>
#include <shlobj.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/Diagnostics.h"
#include "dialogs/win32/WinDialogHost.h"
#include "WinTestFiles.h"

using namespace tarn;
using tarn::test::FreshTempFolder;
using tarn::test::ReadFileText;
using tarn::test::RemoveTestFolder;
using tarn::test::WriteFileText;

namespace {

bool SameClass(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), int(a.size()), b.data(),
                                                int(b.size())) == CSTR_EQUAL;
}

// A component of class classes[0] deriving from the rest, living in window `w`.
class TStandIn : public TComponent {
 public:
  // classes[0] is read by ClassName and Name, so the list must hold at least one entry; w may be
  // null, as ControlWithoutWindowLoadsNothing passes.
  TStandIn(std::vector<std::string> classes, HWND w) : classes_(std::move(classes)), w_(w) {}
  std::string ClassName() const override { return classes_[0]; }
  // True when any listed class matches, the component's own class included, case ignored. So the
  // rich edit model answers yes to "tmemo" and "TWinControl".
  bool InheritsFrom(std::string_view name) const override {
    for (const auto& c : classes_)
      if (SameClass(c, name)) return true;
    return false;
  }
  // Drops the class's first character and appends "1": "TTreeView" gives "TreeView1", the name
  // FactsComeFromTheGivenFunctions expects in its recorded calls.
  std::string Name() const override { return classes_[0].substr(1) + "1"; }
  // Every property query answers nothing and every set is refused, so the host can reach these
  // controls only through their window handles and class names.
  bool HasProperty(std::string_view) const override { return false; }
  std::optional<std::string> GetProp(std::string_view) const override { return std::nullopt; }
  bool SetProp(std::string_view, std::string_view) override { return false; }
  std::optional<std::vector<std::string>> GetStrings(std::string_view) const override { return std::nullopt; }
  bool SetStrings(std::string_view, const std::vector<std::string>&) override { return false; }
  // The window handle as an integer; a null window gives 0.
  uintptr_t WindowHandle() const override { return reinterpret_cast<uintptr_t>(w_); }

 private:
  std::vector<std::string> classes_;
  HWND w_;
};

class TStandInForm : public TForm {
 public:
  // w is the top-level test window; the dialog tests check that message boxes and the folder
  // browser are owned by it.
  explicit TStandInForm(HWND w) : w_(w) {}
  std::string ClassName() const override { return "TPoolTemplate"; }
  // Matches only its own class name, case ignored; it claims no base classes.
  bool InheritsFrom(std::string_view name) const override { return SameClass(name, "TPoolTemplate"); }
  std::string Name() const override { return "Form1"; }
  bool HasProperty(std::string_view) const override { return false; }
  std::optional<std::string> GetProp(std::string_view) const override { return std::nullopt; }
  bool SetProp(std::string_view, std::string_view) override { return false; }
  std::optional<std::vector<std::string>> GetStrings(std::string_view) const override { return std::nullopt; }
  bool SetStrings(std::string_view, const std::vector<std::string>&) override { return false; }
  uintptr_t WindowHandle() const override { return reinterpret_cast<uintptr_t>(w_); }
  // The form holds no components, so ComponentAt gives null for any index.
  size_t ComponentCount() const override { return 0; }
  TComponent* ComponentAt(size_t) const override { return nullptr; }
  const std::vector<std::string>& Rules() const override { return rules_; }
  // Rules live only in this object; SetRules replaces the whole list.
  void SetRules(std::vector<std::string> rules) override { rules_ = std::move(rules); }

 private:
  HWND w_;
  std::vector<std::string> rules_;
};

// One character more than the text length leaves room for the terminating null.
std::string WindowText(HWND w) {
  int n = GetWindowTextLengthA(w);
  std::string s(size_t(n) + 1, '\0');
  // WM_GETTEXT returns the count copied without the null, so resizing to it drops the null; an
  // empty window gives n = 0, a buffer of 1 and "".
  s.resize(size_t(SendMessageA(w, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(&s[0]))));
  return s;
}

// A rich edit's text as it counts characters: one CR per paragraph break.
std::string RichText(HWND w) {
  // A fixed 64 KiB buffer; cb is in bytes, so longer text is cut, but the 40000 characters of the
  // long-document test fit.
  std::string s(65536, '\0');
  GETTEXTEX gt{};
  gt.cb = DWORD(s.size());
  gt.flags = GT_DEFAULT;
  gt.codepage = CP_ACP;
  // EM_GETTEXTEX returns the number of characters copied, and the resize drops the unused rest of
  // the buffer.
  s.resize(size_t(SendMessageA(w, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt), reinterpret_cast<LPARAM>(&s[0]))));
  return s;
}

// The character format effects of character `pos` (mask: which are consistent).
CHARFORMAT2A CharFormatAt(HWND w, long pos) {
  // Selecting the range [pos, pos+1) makes SCF_SELECTION report that one character alone; the
  // control's selection is left moved afterwards.
  SendMessageA(w, EM_SETSEL, pos, pos + 1);
  CHARFORMAT2A cf{};
  // cbSize tells the control which CHARFORMAT structure it is filling.
  cf.cbSize = sizeof cf;
  SendMessageA(w, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  return cf;
}

// Full path of the running executable.
std::string ModuleFolder() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string s(self);
  // Keeps everything through the last backslash, so "C:\tests\run.exe" gives "C:\tests\"; with no
  // backslash npos + 1 wraps to 0 and the result is empty.
  return s.substr(0, s.find_last_of('\\') + 1);
}

// Waits (pumping this thread's messages) until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms) {
  // Checks every 50 ms, so ms = 20000 allows up to 400 rounds; dispatching this thread's messages
  // between checks keeps the test's own windows answering while it waits.
  for (int waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(50);
  }
  // One last check after the time is up, so a condition met during the final sleep still counts.
  return done();
}

// A visible dialog of this process other than `except`, within ten seconds, or nullptr.
HWND AwaitDialog(const std::atomic<bool>& stop) {
  // Up to 100 rounds 100 ms apart, ending early once stop is set so a thread with nothing to
  // answer can be joined.
  for (int i = 0; i < 100 && !stop; ++i) {
    HWND c = nullptr;
    // "#32770" is the system dialog class, used by message boxes and the folder browser alike.
    while ((c = FindWindowExA(nullptr, c, "#32770", nullptr)) != nullptr) {
      DWORD pid = 0;
      GetWindowThreadProcessId(c, &pid);
      // Dialogs of other processes and hidden ones are skipped; the first match is returned.
      if (pid == GetCurrentProcessId() && IsWindowVisible(c)) return c;
    }
    Sleep(100);
  }
  return nullptr;
}

// The windows live for the whole suite: under Wine without a window manager,
// destroying a visible top-level window waits for X to withdraw it.
BOOL CALLBACK FindTreeView(HWND w, LPARAM found) {
  // EnumChildWindows callback: returning TRUE moves on, FALSE stops at the first tree view after
  // storing it through found.
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (lstrcmpiA(cls, "SysTreeView32") != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = w;
  return FALSE;
}

// The text of the selected item of the first tree view in `dialog` ("" when none).
std::string SelectedTreeText(HWND dialog) {
  HWND tree = nullptr;
  // EnumChildWindows also visits nested descendants, so a tree view inside an inner frame of the
  // dialog is still found.
  EnumChildWindows(dialog, FindTreeView, reinterpret_cast<LPARAM>(&tree));
  if (!tree) return std::string();
  // TVGN_CARET asks for the selected item; it is null while nothing is selected.
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return std::string();
  char text[MAX_PATH] = {};
  TVITEMA tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = MAX_PATH;
  // The text is limited to MAX_PATH characters including the null.
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

class DialogHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loading riched20.dll registers the RICHEDIT20A class; without it both rich edit children
    // fail to create and every test's SetUp assertion fails.
    LoadLibraryA("riched20.dll");
    form_ = CreateWindowExA(0, "STATIC", "Host test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                            nullptr, nullptr, nullptr);
    // Child parents to form_, so the top-level window must exist first.
    memoWnd_ = Child("EDIT", ES_MULTILINE | WS_VSCROLL | ES_READONLY);
    richWnd_ = Child("RICHEDIT20A", ES_MULTILINE | WS_VSCROLL | ES_READONLY);
    viewerWnd_ = Child("RICHEDIT20A", ES_MULTILINE | WS_VSCROLL | ES_READONLY);
    flashWnd_ = Child("STATIC", SS_LEFT);
  }
  static void TearDownTestSuite() {
    // Destroying the top-level window destroys its children with it.
    if (form_) DestroyWindow(form_);
    form_ = nullptr;
  }
  // All children share the same 300 by 200 area; the tests reach them by message, never by
  // position.
  static HWND Child(const char* cls, DWORD style) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 300, 200, form_, nullptr, nullptr,
                           nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(form_ && memoWnd_ && richWnd_ && viewerWnd_ && flashWnd_);
    // The windows are shared by the whole suite, so each test starts by emptying them.
    for (HWND w : {memoWnd_, richWnd_, viewerWnd_, flashWnd_}) SetWindowTextA(w, "");
    // Called before every test so HtmlViewerPage answers afresh; MissingFileLoadsNothing expects
    // no page after its failed loads.
    ForgetHtmlViewer(viewerWnd_);
    // dir_ ends with a backslash: tests append names to it directly and drop the last character to
    // get the folder itself.
    dir_ = FreshTempFolder("dlghost");
    // The models are rebuilt each test; their class lists decide what the host takes each window
    // for, and the rich edit also inherits TMemo.
    memo_.emplace(std::vector<std::string>{"TMemo", "TCustomMemo", "TWinControl"}, memoWnd_);
    rich_.emplace(std::vector<std::string>{"TRichEdit", "TMemo", "TWinControl"}, richWnd_);
    viewer_.emplace(std::vector<std::string>{"THTMLViewer", "TWinControl"}, viewerWnd_);
    flash_.emplace(std::vector<std::string>{"TFlashFrame", "TWinControl"}, flashWnd_);
    form_model_.emplace(form_);
  }
  // Only the folder is removed; the windows stay for the next test.
  void TearDown() override { RemoveTestFolder(dir_); }
  // A failed write is a non-fatal expectation, so the test goes on and then fails at its load.
  std::string File(const std::string& name, const std::string& data) {
    std::string p = dir_ + name;
    EXPECT_TRUE(WriteFileText(p, data));
    return p;
  }

  // Shared by every test of the fixture and set once in SetUpTestSuite.
  static inline HWND form_ = nullptr, memoWnd_ = nullptr, richWnd_ = nullptr, viewerWnd_ = nullptr,
                     flashWnd_ = nullptr;
  std::string dir_;
  // Held in optionals so SetUp can rebuild them with emplace; TStandIn has no default constructor.
  std::optional<TStandIn> memo_, rich_, viewer_, flash_;
  std::optional<TStandInForm> form_model_;
  // A fixture member, so each test gets a newly built host.
  TWinDialogHost host_;
};

// ---- documents

TEST_F(DialogHostTest, MemoShowsLineFeedFileAsLines) {
  // A bare LF becomes CR LF; the trailing break leaves an empty fourth line, hence a line count of
  // 4.
  ASSERT_TRUE(host_.LoadDocument(*memo_, File("readme.txt", "one\ntwo\r\nthree\n")));
  EXPECT_EQ(WindowText(memoWnd_), "one\r\ntwo\r\nthree\r\n");  // existing CR LF not doubled
  EXPECT_EQ(SendMessageA(memoWnd_, EM_GETLINECOUNT, 0, 0), 4);
}

TEST_F(DialogHostTest, RichEditStreamsRtfFile) {
  // The bold run is a group of its own, as word processors write it (Wine's
  // reader makes "\\b" bold the text before it in the same group as well).
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\plain plain {\\b bold} tail\\par second}";
  // The upper-case ".RTF" is still streamed as RTF, so the extension is matched ignoring case.
  ASSERT_TRUE(host_.LoadDocument(*rich_, File("licence.RTF", rtf)));
  std::string text = RichText(richWnd_);
  // 22 characters: "plain bold tail" is 15, the paragraph CR 1, "second" 6.
  EXPECT_EQ(text.substr(0, 22), "plain bold tail\rsecond");
  size_t bold = text.find("bold");
  for (size_t pos = 0; pos < 22; ++pos) {
    CHARFORMAT2A cf = CharFormatAt(richWnd_, long(pos));
    // CFM_BOLD set means the one selected character is wholly bold or wholly not, which must hold
    // at every position.
    EXPECT_TRUE(cf.dwMask & CFM_BOLD) << "position " << pos;
    // bold is 6 here, so exactly positions 6 to 9 must be bold.
    EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, pos >= bold && pos < bold + 4) << "position " << pos;
  }
}

TEST_F(DialogHostTest, RichEditShowsOtherFilesAsText) {
  // A .txt file holding RTF markup is shown literally; its first line is the 19 characters
  // checked.
  ASSERT_TRUE(host_.LoadDocument(*rich_, File("readme.txt", "{\\rtf1 \\b not rich}\nnext")));
  std::string text = RichText(richWnd_);
  EXPECT_EQ(text.substr(0, 19), "{\\rtf1 \\b not rich}");
  EXPECT_NE(text.find("next"), std::string::npos);
}

TEST_F(DialogHostTest, RichEditShowsTextPlainAfterRichDocument) {
  ASSERT_TRUE(host_.LoadDocument(*rich_, File("readme.rtf", "{\\rtf1\\ansi\\pard\\plain {\\b\\i all bold}}")));
  ASSERT_TRUE(CharFormatAt(richWnd_, 0).dwEffects & CFE_BOLD);
  // The plain text replaces the bold italic document; checking start, middle and end shows no
  // formatting carried over.
  ASSERT_TRUE(host_.LoadDocument(*rich_, File("readme.txt", "plain words")));
  ASSERT_EQ(RichText(richWnd_).substr(0, 11), "plain words");
  for (long pos : {0L, 5L, 10L}) {
    CHARFORMAT2A cf = CharFormatAt(richWnd_, pos);
    EXPECT_FALSE(cf.dwEffects & (CFE_BOLD | CFE_ITALIC)) << "position " << pos;
  }
}

// Streamed in many callback chunks; on Windows also past the default limit of
// 32767 characters (Wine does not enforce that limit).
TEST_F(DialogHostTest, RichEditTakesLongDocumentWhole) {
  std::string text, shown;
  for (int i = 0; i < 500; ++i) {
    // 5 for "line ", 4 digits, 1 space and 69 letters make 79; 500 lines give 40000 characters
    // counting one CR each, while the file holds 40500 bytes with CR LF.
    std::string line = "line " + std::to_string(1000 + i) + " " + std::string(69, 'y');  // 79 characters
    text += line + "\r\n";
    shown += line + "\r";
  }
  ASSERT_TRUE(host_.LoadDocument(*rich_, File("big.txt", text)));
  std::string got = RichText(richWnd_);
  EXPECT_GE(got.size(), 39999u);  // 40000 characters, the last paragraph mark perhaps not counted
  // Whatever was read must equal the start of the expected text, CR for each line break.
  EXPECT_EQ(got, shown.substr(0, got.size()));
}

const char kPage[] =
    "<html><head><title>Welcome   page</title></head><body>"
    "<h1>Hello</h1><p>Read <a href=\"second.htm\">the next page</a> now.</p>"
    "<p>Or <a href=\"probe.exe hello there\">start it</a></p></body></html>";

TEST_F(DialogHostTest, HtmlViewerRendersPageAndMarksLinksExactly) {
  std::string path = File("index.htm", kPage);
  ASSERT_TRUE(host_.LoadDocument(*viewer_, path));
  std::string text = RichText(viewerWnd_);
  // Block elements are separated by two CRs, and the title is not part of the body text.
  const std::string expected = "Hello\r\rRead the next page now.\r\rOr start it";
  ASSERT_EQ(text.substr(0, expected.size()), expected);

  auto page = HtmlViewerPage(viewerWnd_);
  ASSERT_TRUE(page.has_value());
  // The run of spaces in the title collapses to one.
  EXPECT_EQ(page->title, "Welcome page");
  EXPECT_EQ(page->path, path);

  // Every character of both links is a link, and nothing beside them is (the
  // second link lies after four paragraph breaks: each counts one position).
  size_t first = expected.find("the next page"), second = expected.find("start it");
  // Traced: "the next page" starts at 12 and covers 12 to 24; "start it" starts at 35 and covers
  // 35 to 42, in 43 characters.
  for (size_t pos = 0; pos < expected.size(); ++pos) {
    bool inLink = (pos >= first && pos < first + 13) || (pos >= second && pos < second + 8);
    CHARFORMAT2A cf = CharFormatAt(viewerWnd_, long(pos));
    EXPECT_TRUE(cf.dwMask & CFM_LINK) << "position " << pos;
    EXPECT_EQ((cf.dwEffects & CFE_LINK) != 0, inLink) << "position " << pos << " '" << expected[pos] << "'";
  }
  // ENM_LINK must be in the event mask so clicks on links reach the parent as EN_LINK
  // notifications.
  EXPECT_TRUE(SendMessageA(viewerWnd_, EM_GETEVENTMASK, 0, 0) & ENM_LINK);
}

TEST_F(DialogHostTest, HtmlViewerRemembersRefreshOfThePage) {
  // The content "3; url=next.htm" splits into a delay of 3 seconds and the url next.htm.
  ASSERT_TRUE(host_.LoadDocument(
      *viewer_, File("wait.htm", "<meta http-equiv=\"refresh\" content=\"3; url=next.htm\"><p>Wait</p>")));
  auto page = HtmlViewerPage(viewerWnd_);
  ASSERT_TRUE(page && page->refresh);
  EXPECT_EQ(page->refresh->delaySeconds, 3);
  EXPECT_EQ(page->refresh->url, "next.htm");
}

TEST_F(DialogHostTest, ShowHtmlRendersTextWithoutPath) {
  ASSERT_TRUE(host_.LoadDocument(*viewer_, File("index.htm", kPage)));
  // Replaces the loaded page; with no file the page's path is empty and its title comes from the
  // given text.
  host_.ShowHtml(*viewer_, "<title>Missing</title><p>Add an <b>index.htm</b> file</p>");
  std::string text = RichText(viewerWnd_);
  EXPECT_EQ(text.substr(0, 21), "Add an index.htm file");
  EXPECT_FALSE(CharFormatAt(viewerWnd_, 0).dwEffects & CFE_BOLD);
  // "index.htm" occupies positions 7 to 15, so 8 is bold while the "A" at 0 is not.
  EXPECT_TRUE(CharFormatAt(viewerWnd_, 8).dwEffects & CFE_BOLD);
  auto page = HtmlViewerPage(viewerWnd_);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->path, "");
  EXPECT_EQ(page->title, "Missing");
}

TEST_F(DialogHostTest, MissingFileLoadsNothing) {
  std::string missing = dir_ + "absent.txt";
  SetWindowTextA(memoWnd_, "kept");
  // A failed load must leave the window's text untouched.
  EXPECT_FALSE(host_.LoadDocument(*memo_, missing));
  EXPECT_EQ(WindowText(memoWnd_), "kept");
  EXPECT_FALSE(host_.LoadDocument(*rich_, dir_ + "absent.rtf"));
  EXPECT_FALSE(host_.LoadDocument(*viewer_, dir_ + "absent.htm"));
  EXPECT_FALSE(HtmlViewerPage(viewerWnd_).has_value());
  EXPECT_FALSE(host_.LoadDocument(*flash_, dir_ + "absent.swf"));
  // A folder is no document either.
  EXPECT_FALSE(host_.LoadDocument(*memo_, dir_));
}

TEST_F(DialogHostTest, ControlWithoutWindowLoadsNothing) {
  // A model whose window handle is null.
  TStandIn model({"TMemo"}, nullptr);
  EXPECT_FALSE(host_.LoadDocument(model, File("readme.txt", "x")));
}

TEST_F(DialogHostTest, FlashFrameNamesTheMovieAndUnloads) {
  // The three bytes of content suffice: the frame only shows a text naming the movie, and
  // unloading empties it.
  ASSERT_TRUE(host_.LoadDocument(*flash_, File("movie.swf", "FWS")));
  std::string shown = WindowText(flashWnd_);
  EXPECT_NE(shown.find("movie.swf"), std::string::npos) << shown;
  host_.UnloadMovie(*flash_);
  EXPECT_EQ(WindowText(flashWnd_), "");
}

TEST_F(DialogHostTest, FocusControlFocusesItsWindow) {
  // Bringing the form to the foreground first lets focus move to its children; GetFocus reports
  // the focus window of this thread.
  SetForegroundWindow(form_);
  host_.FocusControl(*memo_);
  EXPECT_EQ(GetFocus(), memoWnd_);
  host_.FocusControl(*rich_);
  EXPECT_EQ(GetFocus(), richWnd_);
}

// ---- file system

TEST_F(DialogHostTest, FilesAndFolders) {
  std::string file = File("data.bin", "1234");
  EXPECT_TRUE(host_.FileExists(file));
  EXPECT_FALSE(host_.DirectoryExists(file));
  EXPECT_TRUE(host_.DirectoryExists(dir_));
  // DirectoryExists accepts the folder with or without its trailing backslash.
  EXPECT_TRUE(host_.DirectoryExists(dir_.substr(0, dir_.size() - 1)));
  EXPECT_FALSE(host_.FileExists(dir_));
  EXPECT_FALSE(host_.FileExists(dir_ + "none"));
  EXPECT_FALSE(host_.DirectoryExists(dir_ + "none"));
}

TEST_F(DialogHostTest, FreeBytesOfTheDrive) {
  ULARGE_INTEGER avail, total, free;
  // avail is the free space available to the caller on the drive root, e.g. "C:\".
  ASSERT_TRUE(GetDiskFreeSpaceExA(dir_.substr(0, 3).c_str(), &avail, &total, &free));
  auto here = host_.FreeBytes(dir_);
  ASSERT_TRUE(here.has_value());
  EXPECT_GT(*here, 0);
  // A folder not created yet is answered for its drive (disk use by others may move the figure a little).
  auto later = host_.FreeBytes(dir_ + "not\\yet\\there");
  ASSERT_TRUE(later.has_value());
  // Allows 64 MiB of drift between the two readings.
  EXPECT_NEAR(double(*later), double(avail.QuadPart), 64.0 * 1024 * 1024);

  DWORD drives = GetLogicalDrives();
  char unmapped = 0;
  // Bit n of GetLogicalDrives stands for letter 'A' + n; searching down from Y picks the highest
  // free letter, Y itself when only C and Z are mapped. The assertion fails when F to Y are all
  // mapped.
  for (char c = 'Y'; c >= 'F' && !unmapped; --c)
    if (!(drives & (1u << (c - 'A')))) unmapped = c;
  ASSERT_NE(unmapped, 0);
  EXPECT_FALSE(host_.FreeBytes(std::string(1, unmapped) + ":\\App").has_value());
  // An empty path gives no figure.
  EXPECT_FALSE(host_.FreeBytes("").has_value());
}

TEST(FreeSpaceRootTest, DriveAndShareRoots) {
  // Drive paths reduce to "X:\" keeping the letter's case, as "d:" gives "d:\".
  EXPECT_EQ(FreeSpaceRoot("C:\\Program Files\\App"), "C:\\");
  EXPECT_EQ(FreeSpaceRoot("d:"), "d:\\");
  // UNC paths reduce to server and share with a trailing backslash; a server without a share, or
  // with an empty share part, gives "".
  EXPECT_EQ(FreeSpaceRoot("\\\\server\\share\\dir\\file"), "\\\\server\\share\\");
  EXPECT_EQ(FreeSpaceRoot("\\\\server\\share"), "\\\\server\\share\\");
  EXPECT_EQ(FreeSpaceRoot("\\\\server"), "");
  EXPECT_EQ(FreeSpaceRoot("\\\\server\\\\x"), "");
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);
  // A relative path takes the drive of the current folder: its first two characters plus a
  // backslash.
  EXPECT_EQ(FreeSpaceRoot("relative\\folder"), std::string(cwd, 2) + "\\");
}

// ---- hot spots and meta refresh

struct Recorded {
  std::vector<std::string> calls;
  // Each action records a line and reports success; the lambdas capture this, so the Recorded
  // object must outlive the actions it hands out.
  THotSpotActions Actions() {
    THotSpotActions a;
    a.playSound = [this](const std::string& f) { calls.push_back("sound " + f); return true; };
    a.startProgram = [this](const std::string& f, const std::string& p) {
      calls.push_back("start " + f + " | " + p);
      return true;
    };
    a.openWithSystem = [this](const std::string& u) { calls.push_back("open " + u); return true; };
    return a;
  }
};

TEST_F(DialogHostTest, HotSpotsResolveAgainstTheViewersPage) {
  ASSERT_TRUE(host_.LoadDocument(*viewer_, File("index.htm", kPage)));
  Recorded r;
  // Links resolve against the page's folder: forward slashes become backslashes and the upper-case
  // ".WAV" is still a sound.
  EXPECT_TRUE(FollowHotSpot(viewerWnd_, "sounds/ding.WAV", r.Actions()));
  // ".." climbs to the parent folder, and the part after "?" becomes the program's parameters.
  EXPECT_TRUE(FollowHotSpot(viewerWnd_, "..\\tool.exe?a=1", r.Actions()));
  EXPECT_TRUE(FollowHotSpot(viewerWnd_, "mailto:support@example.com", r.Actions()));
  EXPECT_TRUE(FollowHotSpot(viewerWnd_, "http://www.example.com/", r.Actions()));
  // Searching from size - 2 skips the trailing backslash, so "C:\t\dlghost\" gives "C:\t\".
  std::string parent = dir_.substr(0, dir_.find_last_of('\\', dir_.size() - 2) + 1);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"sound " + dir_ + "sounds\\ding.WAV", "start " + parent + "tool.exe | a=1",
                                               "open mailto:support@example.com", "open http://www.example.com/"}));
}

TEST_F(DialogHostTest, HotSpotsLeftToTheViewer) {
  ASSERT_TRUE(host_.LoadDocument(*viewer_, File("index.htm", kPage)));
  Recorded r;
  // Other schemes, pages and fragments are left to the viewer: false is returned and no action is
  // called.
  EXPECT_FALSE(FollowHotSpot(viewerWnd_, "gopher://example.com/x.exe", r.Actions()));
  EXPECT_FALSE(FollowHotSpot(viewerWnd_, "ftp://example.com/file.wav", r.Actions()));
  EXPECT_FALSE(FollowHotSpot(viewerWnd_, "second.htm", r.Actions()));
  EXPECT_FALSE(FollowHotSpot(viewerWnd_, "#top", r.Actions()));
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(DialogHostTest, FailedHotSpotIsReportedAndStillHandled) {
  ASSERT_TRUE(host_.LoadDocument(*viewer_, File("index.htm", kPage)));
  std::vector<TIgnoredFailure> seen;
  // The sink is replaced to capture reported failures and the previous one restored afterwards, so
  // later tests report as before.
  TDiagnosticsSink before = SetDiagnosticsSink([&](const TIgnoredFailure& f) { seen.push_back(f); });
  THotSpotActions refusing;
  refusing.startProgram = [](const std::string&, const std::string&) { return false; };
  // Only startProgram is set, and it refuses; the link still counts as handled and one failure is
  // reported naming the resolved path.
  EXPECT_TRUE(FollowHotSpot(viewerWnd_, "missing.exe", refusing));
  SetDiagnosticsSink(before);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].object, dir_ + "missing.exe");
}

// The real system side: the local program beside the page is started with the
// link's parameters (CreateProcess through ShellExecute works under Wine).
TEST_F(DialogHostTest, HotSpotStartsLocalProgram) {
  // The probe is placed beside the page so the relative link finds it.
  ASSERT_TRUE(CopyFileA((ModuleFolder() + "hotspot_probe.exe").c_str(), (dir_ + "probe.exe").c_str(), FALSE));
  ASSERT_TRUE(host_.LoadDocument(*viewer_, File("index.htm", kPage)));
  // No actions given: the host's own system actions are used.
  EXPECT_TRUE(FollowHotSpot(viewerWnd_, "probe.exe hello there"));
  std::string marker = dir_ + "started.txt";
  // The probe's run is awaited for up to 20 seconds, and started.txt must then hold the link's
  // parameters.
  ASSERT_TRUE(WaitFor([&] { return GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000));
  EXPECT_EQ(ReadFileText(marker), "hello there");
  // Let the probe end before its folder goes.
  WaitFor([&] { return DeleteFileA((dir_ + "probe.exe").c_str()) != FALSE; }, 10000);
}

TEST_F(DialogHostTest, MetaRefreshLoadsTargetPage) {
  ASSERT_TRUE(host_.LoadDocument(*viewer_, File("index.htm", kPage)));
  std::string target = File("next.htm", "<title>Step two</title><p>Second <a href=\"x.htm\">page</a></p>");
  // On success the new page's title is returned.
  auto title = LoadMetaRefreshTarget(*viewer_, target);
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(*title, "Step two");
  EXPECT_EQ(RichText(viewerWnd_).substr(0, 11), "Second page");
  // "Second " is 7 characters, so position 8 lies inside the link "page".
  EXPECT_TRUE(CharFormatAt(viewerWnd_, 8).dwEffects & CFE_LINK);
  auto page = HtmlViewerPage(viewerWnd_);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->path, target);
  EXPECT_EQ(page->title, "Step two");

  // A missing target loads nothing and the current page stays recorded.
  EXPECT_FALSE(LoadMetaRefreshTarget(*viewer_, dir_ + "gone.htm").has_value());
  EXPECT_EQ(HtmlViewerPage(viewerWnd_)->path, target);
}

TEST_F(DialogHostTest, PageOfADestroyedViewerIsForgotten) {
  // A window of its own, so destroying it leaves the suite's windows alone.
  HWND w = Child("RICHEDIT20A", ES_MULTILINE | ES_READONLY);
  ASSERT_NE(w, nullptr);
  TStandIn viewer({"THTMLViewer"}, w);
  ASSERT_TRUE(host_.LoadDocument(viewer, File("index.htm", kPage)));
  ASSERT_TRUE(HtmlViewerPage(w).has_value());
  DestroyWindow(w);
  // The handle is only looked up after the window is gone; the page recorded for it is no longer
  // given.
  EXPECT_FALSE(HtmlViewerPage(w).has_value());
}

// ---- component facts

TEST(DialogHostFactsTest, EmptyFactsAnswerNothing) {
  // With no facts, each query gives nothing and the fill and menu calls must run without failing.
  TWinDialogHost host;
  TStandIn tree({"TTreeView"}, nullptr);
  EXPECT_FALSE(host.ComponentDescription("Program").has_value());
  EXPECT_FALSE(host.ComponentSize("Program").has_value());
  EXPECT_FALSE(host.SpaceRequired().has_value());
  host.FillFeatureTree(tree);
  host.FillComponentList(tree);
  host.TakeComponentChecks(tree);
  host.FeatureMenu(tree, false);
}

TEST(DialogHostFactsTest, FactsComeFromTheGivenFunctions) {
  std::vector<std::string> calls;
  TComponentFacts f;
  f.description = [&](const std::string& p) { return std::optional<std::string>("about " + p); };
  // Four characters times 1024 give the 4096 expected for "Help".
  f.size = [&](const std::string& p) { return std::optional<int64_t>(int64_t(p.size()) * 1024); };
  // 5 << 32 needs more than 32 bits, so the figure must pass through as int64_t.
  f.spaceRequired = [] { return std::optional<int64_t>(int64_t(5) << 32); };
  f.fillFeatureTree = [&](TComponent& c) { calls.push_back("tree " + c.Name()); };
  f.fillComponentList = [&](TComponent& c) { calls.push_back("list " + c.Name()); };
  f.takeComponentChecks = [&](TComponent& c) { calls.push_back("checks " + c.Name()); };
  f.featureMenu = [&](TComponent& c, bool byKey) { calls.push_back("menu " + c.Name() + (byKey ? " key" : "")); };
  TWinDialogHost host(f);
  TStandIn tree({"TTreeView"}, nullptr), list({"TCheckListBox"}, nullptr);
  EXPECT_EQ(host.ComponentDescription("Program\\Help"), "about Program\\Help");
  EXPECT_EQ(host.ComponentSize("Help"), 4096);
  EXPECT_EQ(host.SpaceRequired(), int64_t(5) << 32);
  host.FillFeatureTree(tree);
  host.FillComponentList(list);
  host.TakeComponentChecks(list);
  host.FeatureMenu(tree, true);
  EXPECT_EQ(calls, (std::vector<std::string>{"tree TreeView1", "list CheckListBox1", "checks CheckListBox1",
                                             "menu TreeView1 key"}));
}

// ---- windows a person answers, answered from a second thread

TEST_F(DialogHostTest, ConfirmCancelAsksWithNoAsDefault) {
  // Runs twice: the second thread answers Yes, then No, while the main thread waits inside the
  // modal ConfirmCancel.
  for (int answer : {IDYES, IDNO}) {
    std::atomic<bool> stop{false};
    HWND owner = nullptr;
    bool noIsDefault = false;
    std::string caption;
    std::thread person([&] {
      HWND box = AwaitDialog(stop);
      if (!box) return;
      owner = GetWindow(box, GW_OWNER);
      // The low four bits of a button's style hold its type; BS_DEFPUSHBUTTON there means No is
      // the default button.
      noIsDefault = (GetWindowLongA(GetDlgItem(box, IDNO), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
      char buf[256] = {};
      GetWindowTextA(box, buf, sizeof buf);
      caption = buf;
      // Posting WM_COMMAND with the button's id ends the box as a click on that button would.
      PostMessageA(box, WM_COMMAND, answer, 0);
    });
    bool yes = host_.ConfirmCancel(*form_model_, "Stop the setup?", "Cancel setup");
    // Set after the box returns so the thread stops polling if no box was found; the variables it
    // wrote are read only after join.
    stop = true;
    person.join();
    EXPECT_EQ(yes, answer == IDYES);
    EXPECT_EQ(owner, form_);
    EXPECT_TRUE(noIsDefault);
    EXPECT_EQ(caption, "Cancel setup");
  }
}

// Runs twice: once confirming the selected folder with OK, once cancelling.
TEST_F(DialogHostTest, BrowseForFolderReturnsChosenFolderOrNothing) {
  for (bool ok : {true, false}) {
    std::atomic<bool> stop{false};
    HWND owner = nullptr;
    std::thread person([&] {
      HWND dlg = AwaitDialog(stop);
      if (!dlg) return;
      owner = GetWindow(dlg, GW_OWNER);
      // Select the test's folder, again until the tree shows it selected (the
      // dialog fills its tree after it appears).
      std::string folder = dir_.substr(0, dir_.size() - 1);
      std::string name = folder.substr(folder.find_last_of('\\') + 1);
      for (int i = 0; i < 50 && SelectedTreeText(dlg) != name; ++i) {
        // BFFM_SETSELECTIONA with TRUE takes lParam as a path string; the loop retries up to 50
        // times, 100 ms apart, until the tree shows the folder's name selected.
        SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
        Sleep(100);
      }
      PostMessageA(dlg, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    });
    auto chosen = host_.BrowseForFolder(*form_model_);
    stop = true;
    person.join();
    EXPECT_EQ(owner, form_);
    if (ok) {
      ASSERT_TRUE(chosen.has_value());
      // The chosen path may come back without a trailing backslash, so one is added before
      // comparing with dir_; an empty result is compared as it is.
      EXPECT_EQ(chosen->size() && chosen->back() != '\\' ? *chosen + "\\" : *chosen, dir_);
    } else {
      EXPECT_FALSE(chosen.has_value());
    }
  }
}

}  // namespace
