/*
 * Starts programs by three routes (the shell's ShellExecuteEx, CreateProcess or
 * CreateProcessWithLogonW, and a copy of the shell process's token) and looks at running processes
 * and top-level windows. Functions that older Windows may lack are bound at run time through
 * Lookup. Kernel handles are held in THandle or closed before each function returns. Each start
 * route ends in WaitAndExitCode, which can wait in one-second steps and then reads the exit code;
 * a failed step returns one of the negative codes instead. RunAsDesktopUser falls back to
 * RunProcessAs, and otherwise relies on the integrity, privilege and token helpers.
 */
#include "commands/win32/RunPrograms.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/ProgramCommands.h"
#include "common/win32/MessagePump.h"
#include "common/win32/OsVersion.h"
#include "common/win32/WideText.h"

namespace tarn {

namespace {

// A handle closed when it goes out of scope.
struct THandle {
  // nullptr stands for "no handle", so both the destructor and operator bool test only this field.
  HANDLE h = nullptr;
  THandle() = default;
  // INVALID_HANDLE_VALUE is stored as nullptr. Some functions, such as the toolhelp snapshot,
  // report failure that way and others return NULL, so one operator bool test covers both.
  explicit THandle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~THandle() {
    if (h) CloseHandle(h);
  }
  // Copying is deleted so that each handle is closed exactly once.
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  explicit operator bool() const { return h != nullptr; }
};

// A module that is already loaded is used as it is. Otherwise it is loaded and kept for the rest
// of the run, so the returned pointer stays valid. The result is nullptr when either the module or
// the function is missing.
template <typename F>
F Lookup(const char* module, const char* name) {
  HMODULE m = GetModuleHandleA(module);
  if (!m) m = LoadLibraryA(module);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// Waits for a process in steps of one second (dispatching the caller's messages
// before each step when asked) and reads its exit code.
int32_t WaitAndExitCode(HANDLE process, bool wait, bool pumpMessages) {
  if (wait) {
    for (;;) {
      if (pumpMessages) {
        PumpPendingMessages();
        // WAIT_OBJECT_0 means the process ended. WAIT_OBJECT_0 + 1 means input arrived, so the
        // loop goes round to pump it. Any other result, WAIT_FAILED included, ends the wait just
        // as the process's end does.
        DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, 1000, QS_ALLINPUT);
        if (r != WAIT_TIMEOUT && r != WAIT_OBJECT_0 + 1) break;
      } else if (WaitForSingleObject(process, 1000) != WAIT_TIMEOUT) {
        break;
      }
    }
  }
  DWORD code = 0;
  // An exit code that cannot be read gives 0; a process that is still running gives 259.
  if (!GetExitCodeProcess(process, &code)) return 0;
  // Codes above 0x7FFFFFFF turn negative; for example, 0xC0000005 becomes -1073741819.
  return static_cast<int32_t>(code);
}

// The environment block as the wide-character start functions take it.
std::wstring WideEnvironment(const std::string& block) {
  // An empty block gives an empty wide string, which the callers treat as "inherit the
  // environment".
  if (block.empty()) return std::wstring();
  // The explicit length makes the NULs between entries convert too, instead of stopping the
  // conversion at the first one. The text is read in the ANSI code page.
  int n = MultiByteToWideChar(CP_ACP, 0, block.data(), static_cast<int>(block.size()), nullptr, 0);
  std::wstring w(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, block.data(), static_cast<int>(block.size()), &w[0], n);
  return w;
}

// Only the show state is set; every other field stays zero.
STARTUPINFOW WideStartup(int showState) {
  STARTUPINFOW si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(showState);
  return si;
}

// The thread handle is not needed and is closed at once. The wait never pumps messages, and the
// process handle is closed only after its exit code has been read.
int32_t Finish(PROCESS_INFORMATION& pi, bool wait) {
  CloseHandle(pi.hThread);
  int32_t code = WaitAndExitCode(pi.hProcess, wait, false);
  CloseHandle(pi.hProcess);
  return code;
}

// The integrity level (last sub-authority of the token's label) of a process;
// -1 when it cannot be read (Windows 5.x and earlier have none).
int64_t IntegrityLevel(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return -1;
  THandle token(raw);
  DWORD size = 0;
  // This first call has no buffer and only learns the needed size; it fails by design.
  GetTokenInformation(token.h, TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return -1;
  std::vector<char> buf(size);
  if (!GetTokenInformation(token.h, TokenIntegrityLevel, buf.data(), size, &size)) return -1;
  PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buf.data())->Label.Sid;
  if (!sid || !IsValidSid(sid)) return -1;
  UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return -1;
  // The last sub-authority is the level; for example, 0x2000 for a medium-integrity process.
  return *GetSidSubAuthority(sid, count - 1);
}

// Returns true only when the change took effect. AdjustTokenPrivileges succeeds even when the
// token lacks the privilege and reports that through GetLastError (ERROR_NOT_ALL_ASSIGNED), hence
// the second check.
bool AdjustPrivilege(HANDLE token, const char* name, DWORD attributes) {
  LUID luid;
  if (!LookupPrivilegeValueA(nullptr, name, &luid)) return false;
  TOKEN_PRIVILEGES tp;
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Luid = luid;
  tp.Privileges[0].Attributes = attributes;
  if (!AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr)) return false;
  return GetLastError() == ERROR_SUCCESS;
}

// RunAsDesktopUser needs this privilege before it opens the shell's process with full access. The
// token handle closes on return, but the privilege stays enabled for the process.
bool EnableDebugPrivilege() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
  THandle token(raw);
  return AdjustPrivilege(token.h, "SeDebugPrivilege", SE_PRIVILEGE_ENABLED);
}

// These privileges are removed from the duplicated shell token before a program starts under it.
// Failures, such as for a privilege the token never had, are ignored.
const char* const kRemovedPrivileges[] = {
    "SeCreateGlobalPrivilege",         "SeBackupPrivilege",          "SeCreatePagefilePrivilege",
    "SeCreateSymbolicLinkPrivilege",   "SeDebugPrivilege",           "SeImpersonatePrivilege",
    "SeIncreaseBasePriorityPrivilege", "SeIncreaseQuotaPrivilege",   "SeLoadDriverPrivilege",
    "SeManageVolumePrivilege",         "SeProfileSingleProcessPrivilege", "SeRemoteShutdownPrivilege",
    "SeRestorePrivilege",              "SeSecurityPrivilege",        "SeSystemEnvironmentPrivilege",
    "SeSystemProfilePrivilege",        "SeSystemtimePrivilege",      "SeTakeOwnershipPrivilege",
};

#ifndef SE_PRIVILEGE_REMOVED
#define SE_PRIVILEGE_REMOVED 0x00000004
#endif

}  // namespace

// SEE_MASK_NOCLOSEPROCESS asks for the process handle. SEE_MASK_FLAG_NO_UI suppresses the shell's
// error dialogs, so a failure returns instead of waiting on the user.
int32_t RunShellProgram(const std::string& program, const std::string& parameters, const std::string& folder,
                        bool show, bool wait, bool pumpMessages) {
  SHELLEXECUTEINFOA sei;
  std::memset(&sei, 0, sizeof sei);
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  sei.lpVerb = "open";
  sei.lpFile = program.c_str();
  sei.lpParameters = parameters.c_str();
  sei.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  sei.nShow = show ? SW_SHOW : SW_HIDE;
  if (!ShellExecuteExA(&sei)) {
    // hProcess is cleared so the second attempt cannot leave a stale handle behind from the first.
    sei.lpVerb = nullptr;  // the file's default verb
    sei.hProcess = nullptr;
    if (!ShellExecuteExA(&sei)) return kStartFailed;
  }
  // No handle comes back when the shell handed the file to a program that was already running, so
  // the result is 0.
  if (!sei.hProcess) return 0;
  int32_t code = WaitAndExitCode(sei.hProcess, wait, pumpMessages);
  CloseHandle(sei.hProcess);
  return code;
}

int32_t RunProcessAs(const std::string& domain, const std::string& user, const std::string& password,
                     int32_t showCode, bool wait, const std::string& environment, const std::string& commandLine) {
  const std::string block = EnvironmentBlock(environment);
  // The direct route is taken when no user is named or Windows is not of the NT family.
  const bool direct = user.empty() || !IsWindowsNt();
  const int state = ShowCodeWindowState(showCode, direct);
  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  if (!direct) {
    using Fn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                             LPSTARTUPINFOW, LPPROCESS_INFORMATION);
    Fn logon = Lookup<Fn>("advapi32.dll", "CreateProcessWithLogonW");
    // Without CreateProcessWithLogonW the result is kStartFailed, and nothing is started.
    if (!logon) return kStartFailed;
    std::wstring wuser = Wide(user), wdomain = Wide(domain), wpassword = Wide(password);
    std::wstring wline = Wide(commandLine);
    std::wstring wenv = WideEnvironment(block);
    STARTUPINFOW si = WideStartup(state);
    // The command line is passed as a writable buffer (&wline[0]). CREATE_UNICODE_ENVIRONMENT is
    // set only when there is a converted block to pass.
    if (!logon(wuser.c_str(), wdomain.c_str(), wpassword.c_str(), LOGON_WITH_PROFILE, nullptr, &wline[0],
               CREATE_NEW_CONSOLE | (wenv.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT),
               wenv.empty() ? nullptr : &wenv[0], nullptr, &si, &pi))
      return kCreateProcessFailed;
    return Finish(pi, wait);
  }
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(state);
  // CreateProcessA takes a writable command line, so it gets a NUL-terminated copy rather than the
  // string's own buffer.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  // The ANSI block is passed as it is, without the Unicode flag; an empty block is passed as
  // nullptr, which inherits the environment.
  std::vector<char> env(block.begin(), block.end());
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                      env.empty() ? nullptr : env.data(), nullptr, &si, &pi))
    return kCreateProcessFailed;
  return Finish(pi, wait);
}

int32_t RunAsDesktopUser(const std::string& commandLine, const std::string& environment, int32_t showCode,
                         bool wait) {
  // The fallback passes no user, so RunProcessAs starts the program under the engine's own
  // account.
  auto direct = [&] { return RunProcessAs("", "", "", showCode, wait, environment, commandLine); };
  // Major version 5 and earlier (XP and older) have no integrity levels, so they always start
  // directly.
  if (OsVersion().major <= 5) return direct();
  // The "Progman" window identifies the shell's process. When there is no such window, the program
  // starts directly.
  HWND shellWindow = FindWindowA("Progman", nullptr);
  if (!shellWindow) return direct();
  DWORD shellPid = 0;
  GetWindowThreadProcessId(shellWindow, &shellPid);
  int64_t shellLevel = -1;
  {
    // Query rights are enough to read the level. This handle closes at the end of the block,
    // before the process is opened again with full access.
    THandle shell(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shellPid));
    if (shell) shellLevel = IntegrityLevel(shell.h);
  }
  const int64_t ownLevel = IntegrityLevel(GetCurrentProcess());
  // Only an engine at high integrity (0x3000) under a shell at medium integrity (0x2000) takes the
  // token route. Because of short-circuit evaluation, the debug privilege is enabled only when
  // both levels fit.
  if (ownLevel != 0x3000 || shellLevel != 0x2000 || !EnableDebugPrivilege()) return direct();

  THandle shell(OpenProcess(PROCESS_ALL_ACCESS, FALSE, shellPid));
  if (!shell) return kShellProcessDenied;
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(shell.h, 0x2001E, &rawToken)) return kShellTokenDenied;
  THandle shellToken(rawToken);
  using DupFn = BOOL(WINAPI*)(HANDLE, DWORD, LPSECURITY_ATTRIBUTES, SECURITY_IMPERSONATION_LEVEL, TOKEN_TYPE,
                              PHANDLE);
  DupFn duplicate = Lookup<DupFn>("advapi32.dll", "DuplicateTokenEx");
  HANDLE rawNew = nullptr;
  // The copy is made as a primary token, the kind CreateProcessWithTokenW starts a process with.
  if (!duplicate || !duplicate(shellToken.h, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &rawNew))
    return kTokenNotDuplicated;
  THandle token(rawNew);
  for (const char* name : kRemovedPrivileges) AdjustPrivilege(token.h, name, SE_PRIVILEGE_REMOVED);

  using TokenFn = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                LPPROCESS_INFORMATION);
  TokenFn withToken = Lookup<TokenFn>("advapi32.dll", "CreateProcessWithTokenW");
  // Without CreateProcessWithTokenW, the result is 0 and nothing is started.
  if (!withToken) return 0;
  std::wstring wline = Wide(commandLine);
  std::wstring wenv = WideEnvironment(EnvironmentBlock(environment));
  STARTUPINFOW si = WideStartup(ShowCodeWindowState(showCode, false));
  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  if (!withToken(token.h, 0, nullptr, &wline[0], CREATE_NEW_CONSOLE | (wenv.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT),
                 wenv.empty() ? nullptr : &wenv[0], nullptr, &si, &pi))
    return kCreateProcessFailed;
  return Finish(pi, wait);
}

bool IsProcessRunning(const std::string& fileName) {
  using SnapFn = HANDLE(WINAPI*)(DWORD, DWORD);
  using WalkFn = BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32);
  // The toolhelp functions are bound at run time. The walk calls Process32First, then
  // Process32Next until it returns FALSE, and the snapshot closes through THandle.
  SnapFn snap = Lookup<SnapFn>("kernel32.dll", "CreateToolhelp32Snapshot");
  WalkFn first = Lookup<WalkFn>("kernel32.dll", "Process32First");
  WalkFn next = Lookup<WalkFn>("kernel32.dll", "Process32Next");
  if (!snap || !first || !next) return false;
  THandle snapshot(snap(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32 entry;
  std::memset(&entry, 0, sizeof entry);
  entry.dwSize = sizeof entry;
  for (BOOL more = first(snapshot.h, &entry); more; more = next(snapshot.h, &entry)) {
    if (ProcessNameMatches(entry.szExeFile, fileName)) return true;
  }
  return false;
}

bool CloseMatchingWindow(const std::string& classPart, const std::string& titlePart, bool close) {
  if (classPart.empty() && titlePart.empty()) return false;
  // Walks the top-level windows in Z order, starting from the desktop's first child. Class and
  // text are cut to 259 characters before matching.
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[260] = {0}, text[260] = {0};
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, text, sizeof text);
    if (!WindowMatches(cls, text, classPart, titlePart)) continue;
    if (close) {
      // The messages are posted rather than sent, so a hung window cannot block this call.
      // WM_CANCELMODE goes first to end any capture or menu mode the window is in.
      PostMessageA(w, WM_CANCELMODE, 0, 0);
      PostMessageA(w, WM_CLOSE, 0, 0);
    }
    // Only the first window that matches is handled, and true is returned whether or not it was
    // asked to close.
    return true;
  }
  return false;
}

}  // namespace tarn
