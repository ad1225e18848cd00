// msi.dll for the end-to-end tests: a stand-in for Windows Installer that plays its
// answers from a script, so that a test can see the engine react to error and
// fatal messages, a busy installer, progress totals beyond 31 bits and patches,
// none of which Wine's own msi.dll produces. It is put beside the setup and loaded
// with WINEDLLOVERRIDES=msi=n.
//
// TARN_MSI_SCRIPT names the script (one command a line, read at the first call):
//   state N            MsiQueryProductStateA answers N from then on (default -1)
//   result N           the install or patch call that finds this line first returns N
//                      at once (one line for one call)
//   message 0xTYPE TEXT  the external handler gets TYPE and TEXT (the rest of the
//                      line, kept as it is); an IDCANCEL (2) answer stops the call
//                      with 1602
//   return N           the code of the call once its messages are played (default 0)
//   sleep MS           waits
//   next               ends this call's part: the lines after it belong to the next call
//   # ... and blank lines are skipped.
// `state` lines are taken whenever a call reaches them, so a leading one already
// counts for the first product-state query.
//
// TARN_MSI_RECORD names the record file; each line is appended at once, its fields
// separated by tabs:
//   MsiInstallProductA  package  commandLine
//   MsiApplyPatchA  patchPackage  installPackage  type  commandLine
//   MsiSourceListAddSourceA  product  user  source
//   MsiEnableLogA  mode  file  attributes
//   answer  0xTYPE  value        (the handler's answer to a message)
//   filtered  0xTYPE             (a message the handler's filter left out)
//   return  code                 (what an install or patch call returned)
// A null string is recorded as "(null)".
//
// Plain ANSI and Win32 file calls; nothing may throw out of these functions.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

CRITICAL_SECTION g_lock;
std::vector<std::string> g_lines;
size_t g_cursor = 0;
bool g_loaded = false;
int g_state = -1;  // INSTALLSTATE_UNKNOWN
INSTALLUI_HANDLERA g_handler = nullptr;
DWORD g_filter = 0;
LPVOID g_context = nullptr;

std::string Env(const char* name) {
  char buf[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return std::string();
  return std::string(buf, n);
}

std::string Text(const char* s) { return s ? std::string(s) : std::string("(null)"); }

void Record(const std::string& line) {
  std::string path = Env("TARN_MSI_RECORD");
  if (path.empty()) return;
  HANDLE f = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

void LoadScript() {
  if (g_loaded) return;
  g_loaded = true;
  std::string path = Env("TARN_MSI_SCRIPT");
  if (path.empty()) return;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  std::string data;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  std::fclose(f);
  size_t start = 0;
  while (start <= data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    g_lines.push_back(line);
    start = end + 1;
  }
}

// The command word of a line and the text after the blank that follows it.
void Split(const std::string& line, std::string* word, std::string* rest) {
  size_t blank = line.find(' ');
  *word = line.substr(0, blank);
  *rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

bool Skipped(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  return i == std::string::npos || line[i] == '#';
}

long Number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 0); }

// Takes the `state` lines (and skipped lines) at the cursor.
void TakeStates() {
  LoadScript();
  while (g_cursor < g_lines.size()) {
    const std::string& line = g_lines[g_cursor];
    if (Skipped(line)) {
      ++g_cursor;
      continue;
    }
    std::string word, rest;
    Split(line, &word, &rest);
    if (word != "state") return;
    g_state = static_cast<int>(Number(rest));
    ++g_cursor;
  }
}

// Plays the script for one install or patch call and gives its return code.
UINT Play() {
  TakeStates();
  if (g_cursor < g_lines.size()) {
    std::string word, rest;
    Split(g_lines[g_cursor], &word, &rest);
    if (word == "result") {
      ++g_cursor;
      return static_cast<UINT>(Number(rest));
    }
  }
  UINT code = ERROR_SUCCESS;
  while (g_cursor < g_lines.size()) {
    const std::string line = g_lines[g_cursor++];
    if (Skipped(line)) continue;
    std::string word, rest;
    Split(line, &word, &rest);
    if (word == "next") break;
    if (word == "state") {
      g_state = static_cast<int>(Number(rest));
    } else if (word == "return") {
      code = static_cast<UINT>(Number(rest));
    } else if (word == "sleep") {
      Sleep(static_cast<DWORD>(Number(rest)));
    } else if (word == "message") {
      std::string typeText, text;
      Split(rest, &typeText, &text);
      UINT type = static_cast<UINT>(std::strtoul(typeText.c_str(), nullptr, 0));
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", type);
      unsigned kind = type >> 24;
      if (!g_handler) continue;
      if (kind >= 32 || !(g_filter & (1u << kind))) {
        Record(std::string("filtered\t") + hex);
        continue;
      }
      int answer = g_handler(g_context, type, text.c_str());
      Record(std::string("answer\t") + hex + "\t" + std::to_string(answer));
      if (answer == IDCANCEL) return ERROR_INSTALL_USEREXIT;
    }
    // `result` in the middle of a call's part and unknown words are ignored.
  }
  return code;
}

struct TLock {
  TLock() { EnterCriticalSection(&g_lock); }
  ~TLock() { LeaveCriticalSection(&g_lock); }
};

UINT PlayRecorded(const std::string& call) {
  UINT code = ERROR_INSTALL_FAILURE;
  try {
    TLock lock;
    Record(call);
    code = Play();
    Record("return\t" + std::to_string(code));
  } catch (...) {
  }
  return code;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&g_lock);
  return TRUE;
}

INSTALLSTATE WINAPI MsiQueryProductStateA(LPCSTR) {
  try {
    TLock lock;
    TakeStates();
    return static_cast<INSTALLSTATE>(g_state);
  } catch (...) {
    return INSTALLSTATE_UNKNOWN;
  }
}

UINT WINAPI MsiGetProductInfoA(LPCSTR, LPCSTR, LPSTR, DWORD*) { return ERROR_UNKNOWN_PRODUCT; }

UINT WINAPI MsiEnableLogA(DWORD mode, LPCSTR file, DWORD attributes) {
  try {
    char text[64];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(mode));
    Record(std::string("MsiEnableLogA\t") + text + "\t" + Text(file) + "\t" + std::to_string(attributes));
  } catch (...) {
  }
  return ERROR_SUCCESS;
}

INSTALLUILEVEL WINAPI MsiSetInternalUI(INSTALLUILEVEL, HWND*) { return INSTALLUILEVEL_FULL; }

INSTALLUI_HANDLERA WINAPI MsiSetExternalUIA(INSTALLUI_HANDLERA handler, DWORD filter, LPVOID context) {
  EnterCriticalSection(&g_lock);
  INSTALLUI_HANDLERA previous = g_handler;
  g_handler = handler;
  g_filter = filter;
  g_context = context;
  LeaveCriticalSection(&g_lock);
  return previous;
}

UINT WINAPI MsiInstallProductA(LPCSTR package, LPCSTR commandLine) {
  try {
    return PlayRecorded("MsiInstallProductA\t" + Text(package) + "\t" + Text(commandLine));
  } catch (...) {
    return ERROR_INSTALL_FAILURE;
  }
}

UINT WINAPI MsiApplyPatchA(LPCSTR patch, LPCSTR installPackage, INSTALLTYPE type, LPCSTR commandLine) {
  try {
    return PlayRecorded("MsiApplyPatchA\t" + Text(patch) + "\t" + Text(installPackage) + "\t" +
                        std::to_string(static_cast<int>(type)) + "\t" + Text(commandLine));
  } catch (...) {
    return ERROR_INSTALL_FAILURE;
  }
}

UINT WINAPI MsiSourceListAddSourceA(LPCSTR product, LPCSTR user, DWORD, LPCSTR source) {
  try {
    Record("MsiSourceListAddSourceA\t" + Text(product) + "\t" + Text(user) + "\t" + Text(source));
  } catch (...) {
  }
  return ERROR_SUCCESS;
}

// The package and database functions fail: the engine's package edits are allowed to.
UINT WINAPI MsiOpenPackageA(LPCSTR, MSIHANDLE* handle) {
  if (handle) *handle = 0;
  return ERROR_OPEN_FAILED;
}
UINT WINAPI MsiSetPropertyA(MSIHANDLE, LPCSTR, LPCSTR) { return ERROR_INVALID_HANDLE; }
UINT WINAPI MsiDoActionA(MSIHANDLE, LPCSTR) { return ERROR_INVALID_HANDLE; }
WINBOOL WINAPI MsiGetMode(MSIHANDLE, MSIRUNMODE) { return FALSE; }
UINT WINAPI MsiCloseHandle(MSIHANDLE) { return ERROR_SUCCESS; }
UINT WINAPI MsiOpenDatabaseA(LPCSTR, LPCSTR, MSIHANDLE* handle) {
  if (handle) *handle = 0;
  return ERROR_OPEN_FAILED;
}
UINT WINAPI MsiDatabaseOpenViewA(MSIHANDLE, LPCSTR, MSIHANDLE* view) {
  if (view) *view = 0;
  return ERROR_INVALID_HANDLE;
}
UINT WINAPI MsiViewExecute(MSIHANDLE, MSIHANDLE) { return ERROR_INVALID_HANDLE; }
UINT WINAPI MsiViewFetch(MSIHANDLE, MSIHANDLE* record) {
  if (record) *record = 0;
  return ERROR_INVALID_HANDLE;
}
UINT WINAPI MsiViewModify(MSIHANDLE, MSIMODIFY, MSIHANDLE) { return ERROR_INVALID_HANDLE; }
UINT WINAPI MsiViewClose(MSIHANDLE) { return ERROR_INVALID_HANDLE; }
MSIHANDLE WINAPI MsiCreateRecord(UINT) { return 0; }
int WINAPI MsiRecordGetInteger(MSIHANDLE, UINT) { return MSI_NULL_INTEGER; }
UINT WINAPI MsiRecordSetInteger(MSIHANDLE, UINT, int) { return ERROR_INVALID_HANDLE; }
UINT WINAPI MsiRecordGetStringA(MSIHANDLE, UINT, LPSTR, DWORD*) { return ERROR_INVALID_HANDLE; }
UINT WINAPI MsiRecordSetStringA(MSIHANDLE, UINT, LPCSTR) { return ERROR_INVALID_HANDLE; }
UINT WINAPI MsiGetSummaryInformationA(MSIHANDLE, LPCSTR, UINT, MSIHANDLE* summary) {
  if (summary) *summary = 0;
  return ERROR_INVALID_HANDLE;
}
UINT WINAPI MsiSummaryInfoGetPropertyA(MSIHANDLE, UINT, UINT*, INT*, FILETIME*, LPSTR, DWORD*) {
  return ERROR_INVALID_HANDLE;
}
UINT WINAPI MsiSummaryInfoSetPropertyA(MSIHANDLE, UINT, UINT, INT, FILETIME*, LPCSTR) { return ERROR_INVALID_HANDLE; }
UINT WINAPI MsiSummaryInfoPersist(MSIHANDLE) { return ERROR_INVALID_HANDLE; }
UINT WINAPI MsiDatabaseCommit(MSIHANDLE) { return ERROR_INVALID_HANDLE; }
