/*
 * Carries out the plain host's system work with ANSI Win32 calls. It asks a Yes/No question whose
 * default button is No, and tells files from folders by their attributes. It also copies a whole
 * file into a control's window text.
 */
#include "dialogs/win32/BasicDialogHost.h"

#include <windows.h>

#include <fstream>
#include <sstream>

namespace tarn {

namespace {
HWND WindowOf(const TComponent& c) { return reinterpret_cast<HWND>(c.WindowHandle()); }
}  // namespace

bool TBasicDialogHost::ConfirmCancel(TForm& owner, const std::string& question, const std::string& caption) {
  return MessageBoxA(WindowOf(owner), question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
         IDYES;
}

bool TBasicDialogHost::FileExists(const std::string& path) const {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool TBasicDialogHost::DirectoryExists(const std::string& path) const {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool TBasicDialogHost::LoadDocument(TComponent& control, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Fails when the file cannot be opened or the control has no window yet; nothing is read in
  // either case.
  if (!in || !WindowOf(control)) return false;
  std::stringstream s;
  s << in.rdbuf();
  std::string text, raw = s.str();
  for (size_t i = 0; i < raw.size(); ++i) {
    // A bare LF becomes CR LF, the line end edit controls break on, while existing CR LF pairs
    // stay single, so "a\nb\r\n" becomes "a\r\nb\r\n".
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) text += '\r';
    text += raw[i];
  }
  SetWindowTextA(WindowOf(control), text.c_str());
  return true;
}

void TBasicDialogHost::ShowHtml(TComponent& viewer, const std::string& html) {
  if (HWND w = WindowOf(viewer)) SetWindowTextA(w, html.c_str());
}

void TBasicDialogHost::FocusControl(TComponent& control) {
  if (HWND w = WindowOf(control)) SetFocus(w);
}

}  // namespace tarn
