/*
 * Win32 helpers that turn component descriptions into dialog controls: text and property
 * conversions, window procedures for group boxes, scrolling memos, panels and shapes, class
 * registration, fonts and pictures. Containers pass their children's notifications to the root
 * window found by GetAncestor(GA_ROOT), so the form handles every control in one place. Memos
 * report each scroll to the form with kScrolledMessage, carrying their subclass data.
 * RegisterClasses must run before any window of kPanelClass or kShapeClass is created. Panels take
 * their brush from the "TarnBrush" property and their edge style from GWLP_USERDATA; shapes take
 * their kind from GWLP_USERDATA.
 */
#include "dialogs/win32/WinControlKit.h"

#include <commctrl.h>
#include <ole2.h>
#include <olectl.h>
#include <richedit.h>

#include <cstring>

#include "common/Strings.h"
#include "dialogs/Components.h"

namespace tarn::winui {

// The buffer holds the reported length plus one for the terminator. It is then cut to the count
// actually copied, so a zero or failed read gives an empty string.
std::string WindowText(HWND w) {
  int n = GetWindowTextLengthA(w);
  std::string s(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  n = GetWindowTextA(w, s.data(), static_cast<int>(s.size()));
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

// A missing property, or text that is no integer once trimmed, yields fallback; " 12 " gives 12,
// "abc" gives fallback.
int IntOf(const std::optional<std::string>& s, int fallback) {
  if (!s) return fallback;
  auto v = ParseInt32(Trim(*s));
  return v ? *v : fallback;
}

// An absent value counts as false.
bool TrueText(const std::optional<std::string>& s) { return s && SameText(*s, "True"); }

// CRLF goes between lines only, never after the last: {"a","b"} gives "a\r\nb", and an empty
// vector gives "".
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) s += "\r\n";
    s += lines[i];
  }
  return s;
}

// Notifications of controls inside containers go to the form, which handles them
// for every control wherever it sits.
bool ForwardedToTheForm(UINT msg) {
  switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return true;
    default:
      return false;
  }
}

// Subclass procedure for group boxes: it paints their interior and passes their children's
// notifications up to the form.
LRESULT CALLBACK ForwardingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  switch (msg) {
    case WM_ERASEBKGND: {
      // A group box paints only its frame and caption: the inside takes the colour
      // the form gives it, else it stays black under Wine.
      HDC dc = reinterpret_cast<HDC>(wp);
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessageA(GetAncestor(w, GA_ROOT), WM_CTLCOLORSTATIC, wp, reinterpret_cast<LPARAM>(w)));
      RECT r;
      GetClientRect(w, &r);
      FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
      // Returning nonzero tells Windows the background is already erased.
      return 1;
    }
    default:
      // What a child reports, not what the group box says of itself.
      if (ForwardedToTheForm(msg) && lp &&
          (msg == WM_NOTIFY ? reinterpret_cast<NMHDR*>(lp)->hwndFrom : reinterpret_cast<HWND>(lp)) != w)
        return SendMessageA(GetAncestor(w, GA_ROOT), msg, wp, lp);
      break;
  }
  return DefSubclassProc(w, msg, wp, lp);
}

// Memos and rich edits: every scroll by bar, wheel or key is reported after the
// control has moved, so the read-to-end condition sees the new position.
LRESULT CALLBACK ScrollWatchProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  // Default processing runs first, so the control has already moved when the form is told.
  LRESULT r = DefSubclassProc(w, msg, wp, lp);
  // Keys are caught on key-up, after the key-down has scrolled the text.
  if (msg == WM_VSCROLL || msg == WM_MOUSEWHEEL || (msg == WM_KEYUP && (wp == VK_NEXT || wp == VK_PRIOR || wp == VK_DOWN ||
                                                                        wp == VK_UP || wp == VK_END || wp == VK_HOME))) {
    // Sent, not posted: the check is done when the scroll message returns.
    SendMessageA(GetAncestor(w, GA_ROOT), kScrolledMessage, 0, static_cast<LPARAM>(data));
  }
  return r;
}

// A panel has no notifications of its own, so every forwarded message type goes straight to the
// form.
static LRESULT CALLBACK PanelProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (ForwardedToTheForm(msg)) return SendMessageA(GetAncestor(w, GA_ROOT), msg, wp, lp);
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(w, &r);
      // A missing brush property falls back to the button-face colour; the brush is only read
      // here.
      HBRUSH b = static_cast<HBRUSH>(::GetPropA(w, "TarnBrush"));
      FillRect(reinterpret_cast<HDC>(wp), &r, b ? b : GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      // A zero edge style means no border is drawn.
      LONG_PTR edge = GetWindowLongPtrA(w, GWLP_USERDATA);
      if (edge) {
        RECT r;
        GetClientRect(w, &r);
        DrawEdge(dc, &r, static_cast<UINT>(edge), BF_RECT);
      }
      EndPaint(w, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

// Bevels and shapes: lines and frames, no input.
static LRESULT CALLBACK ShapeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    LONG_PTR kind = GetWindowLongPtrA(w, GWLP_USERDATA);
    // Each line is two pixels thick, shadow then highlight, which gives a sunken groove.
    if (kind == 1) {  // horizontal line
      RECT top{r.left, r.top, r.right, r.top + 1}, bottom{r.left, r.top + 1, r.right, r.top + 2};
      FillRect(dc, &top, GetSysColorBrush(COLOR_BTNSHADOW));
      FillRect(dc, &bottom, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    } else if (kind == 2) {  // vertical line
      RECT left{r.left, r.top, r.left + 1, r.bottom}, right{r.left + 1, r.top, r.left + 2, r.bottom};
      FillRect(dc, &left, GetSysColorBrush(COLOR_BTNSHADOW));
      FillRect(dc, &right, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    } else {
      DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
    }
    EndPaint(w, &ps);
    return 0;
  }
  if (msg == WM_LBUTTONUP) {
    // A click is reported as STN_CLICKED with the control ID, so the form handles it as it would a
    // static control.
    SendMessageA(GetAncestor(w, GA_ROOT), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), STN_CLICKED),
                 reinterpret_cast<LPARAM>(w));
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

void RegisterClasses() {
  // The static local runs the lambda once, on the first call, and later calls do nothing.
  static bool done = [] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&icc);
    // Loading riched20.dll makes its rich edit window class available to CreateWindow.
    LoadLibraryA("riched20.dll");
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.hInstance = inst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = kPanelClass;
    RegisterClassA(&wc);
    wc.lpfnWndProc = ShapeProc;
    wc.lpszClassName = kShapeClass;
    // The second class reuses wc and changes only its procedure, name and background.
    wc.hbrBackground = nullptr;
    RegisterClassA(&wc);
    return true;
  }();
  (void)done;
}

HFONT FontOf(const TComponent& c) {
  LOGFONTA lf{};
  // A negative height asks for that character height in logical units; the default is -11.
  lf.lfHeight = IntOf(c.GetProp("Font.Height"), -11);
  std::string style = c.GetProp("Font.Style").value_or("");
  // Styles are found as substrings, so "[fsBold,fsItalic]" gives a bold italic font.
  lf.lfWeight = style.find("fsBold") != std::string::npos ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = style.find("fsItalic") != std::string::npos;
  lf.lfUnderline = style.find("fsUnderline") != std::string::npos;
  lf.lfStrikeOut = style.find("fsStrikeOut") != std::string::npos;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::string name = c.GetProp("Font.Name").value_or("MS Sans Serif");
  // lstrcpynA cuts the face name to LF_FACESIZE characters, terminator included.
  lstrcpynA(lf.lfFaceName, name.c_str(), LF_FACESIZE);
  return CreateFontIndirectA(&lf);
}

// A picture of a design as a bitmap: BMP files directly, JPEG, GIF and PNG through
// the system's picture loader. nullptr when the bytes are no picture.
HBITMAP LoadPictureBitmap(const TPictureData& p) {
  const std::string& f = p.file;
  // A BMP must be larger than both headers and start with "BM"; its pixels begin at bfOffBits.
  if (f.size() > sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) && f[0] == 'B' && f[1] == 'M') {
    auto* fh = reinterpret_cast<const BITMAPFILEHEADER*>(f.data());
    auto* info = reinterpret_cast<const BITMAPINFO*>(f.data() + sizeof(BITMAPFILEHEADER));
    if (fh->bfOffBits >= f.size()) return nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, f.data() + fh->bfOffBits, info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return b;
  }
  // Other formats are copied into movable global memory for a COM stream.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, f.size());
  if (!mem) return nullptr;
  std::memcpy(GlobalLock(mem), f.data(), f.size());
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  HBITMAP copy = nullptr;
  // With TRUE the stream owns the memory and frees it on Release; only when stream creation fails
  // is it freed here.
  if (SUCCEEDED(CreateStreamOnHGlobal(mem, TRUE, &stream))) {
    IPicture* pic = nullptr;
    if (SUCCEEDED(OleLoadPicture(stream, static_cast<LONG>(f.size()), FALSE, IID_IPicture, reinterpret_cast<void**>(&pic)))) {
      SHORT type = 0;
      OLE_HANDLE h = 0;
      // Only bitmap pictures are kept; icons and metafiles yield nullptr.
      if (SUCCEEDED(pic->get_Type(&type)) && type == PICTYPE_BITMAP && SUCCEEDED(pic->get_Handle(&h)))
        copy = static_cast<HBITMAP>(CopyImage(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h)), IMAGE_BITMAP, 0, 0, 0));
      pic->Release();
    }
    stream->Release();
  } else {
    GlobalFree(mem);
  }
  return copy;
}


// Matches the four names "Directory", "FileName", "Drive" and "Path" through SameText.
bool IsFolderProperty(std::string_view name) {
  return SameText(name, "Directory") || SameText(name, "FileName") || SameText(name, "Drive") || SameText(name, "Path");
}

}  // namespace tarn::winui
