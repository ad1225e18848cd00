// File, folder and system-information commands of the Win32 layer: each handler
// asks Windows for the facts and leaves every decision to the portable rules
// (commands/SystemCommands.h).
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/DataCommands.h"
#include "commands/IisRules.h"
#include "commands/SystemCommands.h"
#include "common/win32/WideText.h"
#include "common/win32/WorkerThread.h"
#include "script/win32/WorkWait.h"
#include "platform/Wow64.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// ---- small Windows helpers ----------------------------------------------------------------------------

std::string RegString(HKEY root, const char* key, const char* value, REGSAM view) {
  // `view` is ORed into the requested access to choose a registry view; 0 keeps the process's
  // default view.
  HKEY h;
  if (RegOpenKeyExA(root, key, 0, KEY_READ | view, &h) != ERROR_SUCCESS) return std::string();
  std::string out;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(h, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // One extra zeroed byte guarantees a terminator even when the stored value has none. A
    // REG_EXPAND_SZ value is returned without being expanded.
    std::vector<char> buf(size + 1, 0);
    if (RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS)
      out = buf.data();
  }
  RegCloseKey(h);
  return out;
}

// Returns false when the value is missing or is not a REG_DWORD; `out` may have been overwritten
// even then.
bool RegDword(HKEY h, const char* value, DWORD& out) {
  DWORD type = 0, size = sizeof out;
  return RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size) == ERROR_SUCCESS &&
         type == REG_DWORD;
}

std::string SystemFolderText() {
  char buf[MAX_PATH + 1];
  // GetSystemDirectoryA returns the required size when the buffer is too small, so a result of n
  // >= the buffer size gives an empty text. Otherwise a path such as "C:\WINDOWS\system32" comes
  // back as "C:\WINDOWS\system32\".
  UINT n = GetSystemDirectoryA(buf, sizeof buf);
  return WithTrailingBackslash(n > 0 && n < sizeof buf ? std::string(buf, n) : std::string());
}

// The fixed file version of a file; 0.0.0.0 without version information.
TFourPartVersion FileVersionOf(const std::string& path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return {};
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  // The root block "\" of a version resource is the VS_FIXEDFILEINFO structure; a shorter block is
  // treated as having no version.
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &len) || !info || len < sizeof *info)
    return {};
  return VersionFromWords(info->dwFileVersionMS, info->dwFileVersionLS);
}

template <typename F>
F Kernel32(const char* name) {
  // Returns null when this kernel32 lacks the export, so callers can test for functions that older
  // Windows versions do not have.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

// Registry view on and redirection off for a command's duration.
struct TSystemScope {
  // Members are built in declaration order and destroyed in reverse, so the view is switched on
  // before redirection is turned off and is restored after it.
  TRegistryViewOn view;
  TRedirectionOff redirection;
};

// ---- system facts ------------------------------------------------------------------------------------

TWindowsVersion ReadWindowsVersion() {
  OSVERSIONINFOA vi;
  std::memset(&vi, 0, sizeof vi);
  vi.dwOSVersionInfoSize = sizeof vi;
  TWindowsVersion v;
  // On failure the default-constructed version is returned.
  if (!GetVersionExA(&vi)) return v;
  v.nt = vi.dwPlatformId == VER_PLATFORM_WIN32_NT;
  v.major = vi.dwMajorVersion;
  v.minor = vi.dwMinorVersion;
  v.build = vi.dwBuildNumber;
  v.servicePack = vi.szCSDVersion;
  return v;
}

bool IsServer() {
  OSVERSIONINFOEXA vi;
  std::memset(&vi, 0, sizeof vi);
  vi.dwOSVersionInfoSize = sizeof vi;
  // The extended structure size asks GetVersionEx to fill wProductType; both domain controllers
  // and servers count as servers here.
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&vi))) return false;
  return vi.wProductType != VER_NT_WORKSTATION;
}

HANDLE QueryToken() {
  HANDLE token = nullptr;
  // A thread that is impersonating has its own token; ERROR_NO_TOKEN means it is not
  // impersonating, so the process token is used, and any other error gives no token.
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
  if (GetLastError() != ERROR_NO_TOKEN) return nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return token;
  return nullptr;
}

bool TokenHasGroup(int group) {
  HANDLE token = QueryToken();
  if (!token) return false;
  // A fixed 100 KB buffer is used; a group list larger than that makes the call fail, and the
  // answer is then false.
  std::vector<char> buf(102400);
  DWORD size = 0;
  bool found = false;
  if (GetTokenInformation(token, TokenGroups, buf.data(), static_cast<DWORD>(buf.size()), &size)) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    // Builds the builtin-domain SID S-1-5-32-<group>, for example 544 for Administrators. A
    // matching group entry counts whatever its attributes are.
    if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, static_cast<DWORD>(group), 0, 0, 0, 0, 0, 0,
                                 &sid)) {
      auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buf.data());
      for (DWORD i = 0; i < groups->GroupCount && !found; ++i) found = EqualSid(groups->Groups[i].Sid, sid);
      FreeSid(sid);
    }
  }
  CloseHandle(token);
  return found;
}

// User account (code 60) or domain (code 62) of the process token.
std::string TokenAccount(bool domain) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token)) return std::string();
  std::string out;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<char> buf(size ? size : 1);
  if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
    PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
    DWORD nameLen = 0, domainLen = 0;
    SID_NAME_USE use;
    LookupAccountSidA(nullptr, sid, nullptr, &nameLen, nullptr, &domainLen, &use);
    // Both lengths come from the sizing call, and the name is read only when both are nonzero.
    if (nameLen && domainLen) {
      std::vector<char> name(nameLen + 1), dom(domainLen + 1);
      if (LookupAccountSidA(nullptr, sid, name.data(), &nameLen, dom.data(), &domainLen, &use))
        out = domain ? dom.data() : name.data();
    }
  }
  CloseHandle(token);
  return out;
}

// The first entry of "\\VarFileInfo\\Translation" in the version resource of
// winver.exe in the system folder.
std::optional<uint32_t> WinverTranslation() {
  std::string path = SystemFolderText() + "winver.exe";
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return std::nullopt;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return std::nullopt;
  DWORD* t = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &len) || !t ||
      len < sizeof(DWORD))
    return std::nullopt;
  // The low word of this DWORD is the language ID and the high word is the code page; languageName
  // below keeps only the low word.
  return *t;
}

// The virtual machine probes execute an instruction that faults outside the
// machine they look for. A vectored handler of this thread's probe skips the
// instruction (`probeSkip` bytes) and marks EBX with -1.
thread_local int probeSkip = 0;

LONG CALLBACK ProbeFault(EXCEPTION_POINTERS* e) {
  // This is thread-local, so a fault on any thread that is not probing passes on to the other
  // handlers.
  if (probeSkip == 0) return EXCEPTION_CONTINUE_SEARCH;
  DWORD code = e->ExceptionRecord->ExceptionCode;
  if (code != EXCEPTION_PRIV_INSTRUCTION && code != EXCEPTION_ILLEGAL_INSTRUCTION &&
      code != EXCEPTION_ACCESS_VIOLATION)
    return EXCEPTION_CONTINUE_SEARCH;
  // Only 32-bit context registers are touched. Clearing probeSkip makes a second fault in the same
  // probe pass on instead of being skipped again.
  e->ContextRecord->Ebx = 0xFFFFFFFFu;
  e->ContextRecord->Eip += probeSkip;
  probeSkip = 0;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// VMware's back door: IN EAX, DX with the magic number answers with it in EBX.
__attribute__((noinline)) bool VmwarePresent() {
  // First argument 1 puts this handler ahead of any existing ones, so the probe fault reaches it
  // first.
  void* handler = AddVectoredExceptionHandler(1, ProbeFault);
  if (!handler) return false;
  uint32_t ebx = 0;
  // The IN instruction is one byte long, so the handler skips one byte when it faults.
  probeSkip = 1;
  asm volatile(
      "movl $0x564D5868, %%eax\n\t"
      "xorl %%ebx, %%ebx\n\t"
      "movl $10, %%ecx\n\t"
      "movw $0x5658, %%dx\n\t"
      "inl %%dx, %%eax\n\t"
      "movl %%ebx, %0"
      : "=r"(ebx)
      :
      : "eax", "ebx", "ecx", "edx", "memory");
  probeSkip = 0;
  RemoveVectoredExceptionHandler(handler);
  // After a fault EBX holds -1, which cannot equal the magic number, so only a real answer gives
  // true.
  return ebx == 0x564D5868u;
}

// Virtual PC executes the otherwise undefined 0F 3F 07 0B; elsewhere it faults.
__attribute__((noinline)) bool VirtualPcPresent() {
  void* handler = AddVectoredExceptionHandler(1, ProbeFault);
  if (!handler) return false;
  uint32_t ebx = 0;
  // The four-byte instruction is skipped as a whole on a fault; EBX stays 0 only when it runs
  // without faulting.
  probeSkip = 4;
  asm volatile(
      "xorl %%ebx, %%ebx\n\t"
      "movl $1, %%eax\n\t"
      ".byte 0x0F, 0x3F, 0x07, 0x0B\n\t"
      "movl %%ebx, %0"
      : "=r"(ebx)
      :
      : "eax", "ebx", "ecx", "edx", "memory");
  probeSkip = 0;
  RemoveVectoredExceptionHandler(handler);
  return ebx == 0;
}

TSystemFacts WindowsFacts() {
  // The fields are filled with callbacks rather than values, so a fact is read from Windows only
  // when its callback is called.
  TSystemFacts f;
  f.version = ReadWindowsVersion;
  f.inGroup = TokenHasGroup;
  f.totalPhysicalMemory = [] {
    MEMORYSTATUS ms;
    ms.dwLength = sizeof ms;
    GlobalMemoryStatus(&ms);
    return static_cast<uint64_t>(ms.dwTotalPhys);
  };
  f.screenSize = [] { return std::make_pair(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)); };
  f.bitsPerPixel = [] {
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    // Without a display DC the depth is reported as 0.
    if (!dc) return 0;
    int bits = GetDeviceCaps(dc, BITSPIXEL);
    DeleteDC(dc);
    return bits;
  };
  f.languageTranslation = WinverTranslation;
  f.languageName = [](uint32_t translation) {
    char buf[260] = {0};
    VerLanguageNameA(translation & 0xFFFF, buf, sizeof buf);
    return std::string(buf);
  };
  f.registeredOwner = [](bool organization) {
    // The NT family keeps the owner and organization under "Windows NT"; the other family keeps
    // them under "Windows".
    const char* key = ReadWindowsVersion().nt ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\"
                                              : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
    return RegString(HKEY_LOCAL_MACHINE, key, organization ? "RegisteredOrganization" : "RegisteredOwner",
                     RegistryViewAccess());
  };
  f.browserFileVersion = [] { return FileVersionOf(SystemFolderText() + "shdocvw.dll"); };
  f.webServerVersion = []() -> std::optional<int> {
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", 0, KEY_READ, &h) != ERROR_SUCCESS)
      return std::nullopt;
    DWORD major = 0, minor = 0;
    bool ok = RegDword(h, "MajorVersion", major) && RegDword(h, "MinorVersion", minor);
    RegCloseKey(h);
    if (!ok) return std::nullopt;
    // Major and minor versions are packed into one number, for example 7 and 5 give 75; a missing
    // key or value gives no version.
    return static_cast<int>(major * 10 + minor);
  };
  f.webServerAnonymousUser = [] { return IisAnonymousUserName(); };
  f.userName = [] {
    if (ReadWindowsVersion().nt) return TokenAccount(false);
    char buf[261] = {0};
    DWORD n = sizeof buf;
    return GetUserNameA(buf, &n) ? std::string(buf) : std::string();
  };
  f.computerName = [] {
    // 16 bytes hold a NetBIOS computer name plus its terminator; on success `n` is the length
    // without the terminator.
    char buf[16] = {0};
    DWORD n = sizeof buf;
    return GetComputerNameA(buf, &n) ? std::string(buf, n) : std::string();
  };
  f.userDomain = [] { return TokenAccount(true); };
  f.logicalPixelsX = [] {
    HDC dc = GetDC(nullptr);
    // Without a screen DC the DPI is reported as -1.
    if (!dc) return -1;
    int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi;
  };
  f.wow64 = IsWow64;
  f.systemMetric = [](int metric) { return GetSystemMetrics(metric) != 0; };
  f.server = IsServer;
  f.vmware = VmwarePresent;
  f.virtualPc = VirtualPcPresent;
  f.browserRegistryVersion = [] {
    return RegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", 0);
  };
  f.nativeArchitecture = []() -> std::optional<int> {
    using Fn = void(WINAPI*)(SYSTEM_INFO*);
    // GetNativeSystemInfo reports the machine's own architecture even inside a 32-bit process
    // under WOW64; Windows versions without it give no value.
    Fn fn = Kernel32<Fn>("GetNativeSystemInfo");
    if (!fn) return std::nullopt;
    SYSTEM_INFO si;
    std::memset(&si, 0, sizeof si);
    fn(&si);
    return static_cast<int>(si.wProcessorArchitecture);
  };
  f.elevated = [] {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD elevation = 0, size = 0;
    bool ok = GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(20 /* TokenElevation */), &elevation,
                                  sizeof elevation, &size);
    CloseHandle(token);
    // Systems without the elevation class fail the query, and the answer is then false.
    return ok && elevation != 0;
  };
  return f;
}

// ---- Get OS or SP Level, Get System Settings -------------------------------------------------------------

void GetOsOrSpLevel(TCommandContext& c) {
  TSystemScope scope;
  TWindowsVersion v = ReadWindowsVersion();
  // Parameter 2 set to true or -1 asks for the Windows version name; any other value asks for the
  // service pack number. The result goes to parameter 1.
  std::string result = IsTrueOrMinusOne(c.Raw(2)) ? WindowsVersionName(v, IsServer())
                                                   : std::to_string(ServicePackNumber(v.servicePack));
  c.StoreResult(1, result);
}

void GetSystemSettings(TCommandContext& c) {
  TSystemScope scope;
  int code = c.Int(2);
  c.StoreResult(1, SystemSetting(code, WindowsFacts()));
}

// ---- Get Folder Location ----------------------------------------------------------------------------

std::string ShellFolder(int csidl) {
  LPITEMIDLIST list = nullptr;
  // The ID list comes from the shell allocator and is freed through it; any failure gives an empty
  // path.
  if (FAILED(SHGetSpecialFolderLocation(GetDesktopWindow(), csidl, &list)) || !list) return std::string();
  char buf[MAX_PATH] = {0};
  std::string out = SHGetPathFromIDListA(list, buf) ? std::string(buf) : std::string();
  IMalloc* malloc = nullptr;
  if (SUCCEEDED(SHGetMalloc(&malloc)) && malloc) {
    malloc->Free(list);
    malloc->Release();
  }
  return out;
}

std::string SystemFolderFor64BitMode() {
  // A 32-bit process on 64-bit Windows that is not in 64-bit mode gets the WOW64 system folder; in
  // every other case it gets the normal system folder.
  if (IsWow64() && !Is64BitMode()) {
    using Fn = UINT(WINAPI*)(LPSTR, UINT);
    if (Fn fn = Kernel32<Fn>("GetSystemWow64DirectoryA")) {
      char buf[MAX_PATH + 1] = {0};
      UINT n = fn(buf, MAX_PATH);
      if (n >= 1 && n <= MAX_PATH) return std::string(buf, n);
    }
  }
  char buf[MAX_PATH + 1] = {0};
  UINT n = GetSystemDirectoryA(buf, MAX_PATH);
  return n > 0 && n <= MAX_PATH ? std::string(buf, n) : std::string();
}

std::string WebRootFolder() {
  std::string root = RegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot", 0);
  if (!root.empty()) {
    std::vector<char> buf(266240);
    // The count includes the terminator, and a count above the buffer size means the buffer was
    // too small; either failure empties the root so that the fallback below is tried.
    DWORD n = ExpandEnvironmentStringsA(root.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    root = n > 0 && n <= buf.size() ? std::string(buf.data()) : std::string();
  }
  if (root.empty()) {
    const char* key = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\";
    // The fallback tries the "/" virtual root first and then "/,", each parsed by
    // VirtualRootFolder.
    root = VirtualRootFolder(RegString(HKEY_LOCAL_MACHINE, key, "/", 0));
    if (root.empty()) root = VirtualRootFolder(RegString(HKEY_LOCAL_MACHINE, key, "/,", 0));
  }
  return root;
}

void GetFolderLocation(TCommandContext& c) {
  TSystemScope scope;
  bool allUsers = IsTrueOrMinusOne(c.Raw(3));
  // FolderRequest maps the folder code in parameter 2 and the all-users flag in parameter 3 to a
  // kind, plus a CSIDL for shell folders.
  TFolderRequest r = FolderRequest(c.Int(2), allUsers);
  const REGSAM view = RegistryViewAccess();
  std::string folder;
  switch (r.kind) {
    case TFolderKind::None: break;
    case TFolderKind::Shell: folder = ShellFolder(r.csidl); break;
    case TFolderKind::ProgramFiles:
      folder = RegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", view);
      break;
    case TFolderKind::CommonFiles:
      folder = RegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir", view);
      break;
    case TFolderKind::BootFolder:
      folder = RegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", view);
      break;
    case TFolderKind::CdRom:
      folder = FirstCdRomDrive([](const std::string& root) { return GetDriveTypeA(root.c_str()) == DRIVE_CDROM; });
      break;
    case TFolderKind::SystemFolder: folder = SystemFolderFor64BitMode(); break;
    case TFolderKind::WindowsFolder: {
      char buf[MAX_PATH + 1] = {0};
      UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
      if (n > 0 && n <= MAX_PATH) folder.assign(buf, n);
      break;
    }
    case TFolderKind::QuickLaunch:
      folder = QuickLaunchFolder(RegString(
          HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\", "AppData", 0));
      break;
    case TFolderKind::WebRoot: folder = WebRootFolder(); break;
  }
  c.StoreResult(1, WithTrailingBackslash(folder));
}

// ---- files and folders ----------------------------------------------------------------------------

std::vector<TDirEntry> Enumerate(const std::string& folder, const std::string& mask) {
  std::vector<TDirEntry> out;
  WIN32_FIND_DATAA fd;
  // The mask is appended straight to the folder, so the folder must already end with a separator.
  // Entries come back exactly as FindFirstFile lists them.
  HANDLE h = FindFirstFileA((folder + mask).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    out.push_back({fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

void DoesFileFolderExist(TCommandContext& c) {
  TRedirectionOff redirection;
  DWORD attributes = GetFileAttributesA(c.Path(2).c_str());
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  bool folder = exists && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  // Flag 3 asks about files: it is true only for an existing non-folder. Without flag 3 the answer
  // is true only for an existing folder. A missing path is FALSE either way.
  bool result = c.Flag(3) ? exists && !folder : folder;
  c.StoreResultNamed(c.Raw(1), result ? "TRUE" : "FALSE");
}

void CheckDiskSpace(TCommandContext& c) {
  TRedirectionOff redirection;
  ULARGE_INTEGER available, total, free;
  // A failed query stores "0". Flag 3 picks the bytes available to the caller, and otherwise the
  // total size of the disk is stored.
  std::string result = "0";
  if (GetDiskFreeSpaceExA(c.Path(2).c_str(), &available, &total, &free))
    result = std::to_string(c.Flag(3) ? available.QuadPart : total.QuadPart);
  c.StoreResult(1, result);
}

void DeleteFilesRecursiveCommand(TCommandContext& c) {
  TRedirectionOff redirection;
  DeleteFilesRecursive(c.Path(1), Enumerate,
                       {.deleteFile =
                            [](const std::string& p) {
                              // Attributes are reset first so that read-only or system files can
                              // also be deleted; failures of either call are ignored.
                              SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                              DeleteFileA(p.c_str());
                            },
                        .removeFolder = [](const std::string& p) { RemoveDirectoryA(p.c_str()); }});
}

void FindAllFiles(TCommandContext& c) {
  std::string pattern = c.Path(1);
  bool recurse = c.Flag(2), includeFolders = c.Flag(3);
  TVariableManager& vars = c.Vars();
  std::vector<std::string> found;
  int step = 0;
  TSearchHooks hooks{
      .enterFolder =
          [&] {
            // The step counts 0 to 100 and then wraps back to 0, so each folder entered moves the
            // progress bar even in deep searches.
            step = step >= 100 ? 0 : step + 1;
            PublishProgress(vars, "$IGNORE$", 0, 100, step);
          },
      .foundFile = [&](const std::string& path) { PublishProgress(vars, path, 0, 100, -1); },
      .stop = [&] { return WorkCancelled(vars); },
  };
  // TFindAllFilesThread: the search runs on its own thread with redirection off
  // for that thread, while the shown page follows its progress and passes a
  // confirmed cancel on through "VOXL_thCancelled".
  TWorkerThread worker([&] {
    TRedirectionOff redirection;
    found = SearchFiles(pattern, recurse, includeFolders, Enumerate, hooks);
  });
  WaitForWork(worker, vars.Silent());
  c.StoreResult(4, JoinDelimited(found));
}

void GetFileVersion(TCommandContext& c) {
  TRedirectionOff redirection;
  c.StoreResult(2, FormatVersion(FileVersionOf(c.Path(1))));
}

void CheckFileVersion(TCommandContext& c) {
  TRedirectionOff redirection;
  TFourPartVersion a = FileVersionOf(c.Path(2));
  TFourPartVersion b;
  // Flag 3 compares against the version of the file in parameter 4; otherwise it compares against
  // the version text in parameter 5.
  if (c.Flag(3)) {
    b = FileVersionOf(c.Path(4));
  } else {
    std::string text = c.Text(5);
    try {
      b = ParseVersionText(text, true);
    } catch (const std::invalid_argument&) {
      c.Fail("Parameter 5 of \"" + c.Command() + "\" is not a version: \"" + text + "\"");
    }
  }
  // TRUE only when the first file's version is strictly newer; equal versions give FALSE.
  c.StoreResultNamed(c.Raw(1), CompareVersions(a, b) > 0 ? "TRUE" : "FALSE");
}

// ---- Register Library -------------------------------------------------------------------------------

std::string FolderOf(const std::string& path) {
  // Keeps a drive colon but drops a slash, for example "C:\a\b.dll" gives "C:\a", "C:b.dll" gives
  // "C:", and "b.dll" gives an empty folder.
  size_t i = path.find_last_of("\\/:");
  if (i == std::string::npos) return std::string();
  return path.substr(0, path[i] == ':' ? i + 1 : i);
}

bool RegisterTypeLibrary(const std::string& path, bool registering) {
  std::wstring wpath = Wide(path);
  ITypeLib* lib = nullptr;
  if (FAILED(LoadTypeLib(wpath.c_str(), &lib)) || !lib) return false;
  bool ok = false;
  if (registering) {
    BSTR helpFile = nullptr;
    std::wstring helpFolder;
    // Index -1 asks for the library's own documentation. The folder of its help file is passed to
    // RegisterTypeLib, and no help folder is passed when there is none.
    if (SUCCEEDED(lib->GetDocumentation(-1, nullptr, nullptr, nullptr, &helpFile)) && helpFile) {
      std::wstring h(helpFile);
      size_t i = h.find_last_of(L"\\/:");
      if (i != std::wstring::npos) helpFolder = h.substr(0, h[i] == L':' ? i + 1 : i);
      SysFreeString(helpFile);
    }
    ok = SUCCEEDED(RegisterTypeLib(lib, const_cast<wchar_t*>(wpath.c_str()),
                                   helpFolder.empty() ? nullptr : const_cast<wchar_t*>(helpFolder.c_str())));
  } else {
    using Fn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
    // oleaut32 is already loaded, because LoadTypeLib comes from it. UnRegisterTypeLib is looked
    // up at run time, and when it is missing the result stays false.
    HMODULE oleaut = GetModuleHandleA("oleaut32.dll");
    Fn unregister =
        oleaut ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(oleaut, "UnRegisterTypeLib"))) : nullptr;
    TLIBATTR* attr = nullptr;
    if (unregister && SUCCEEDED(lib->GetLibAttr(&attr)) && attr) {
      ok = SUCCEEDED(unregister(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind));
      lib->ReleaseTLibAttr(attr);
    }
  }
  lib->Release();
  return ok;
}

bool RegisterProgram(const std::string& path, bool registering) {
  // The path is quoted so that spaces in it survive. The program is not waited for, so true only
  // means the process started.
  std::string command = "\"" + path + "\"" + (registering ? " /regserver" : " /unregserver");
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

bool RegisterServerLibrary(const std::string& path, bool registering) {
  HMODULE lib = LoadLibraryA(path.c_str());
  if (!lib) return false;
  using Fn = HRESULT(WINAPI*)();
  Fn fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(lib, registering ? "DllRegisterServer" : "DllUnregisterServer")));
  // Only S_OK counts as success; a missing export or any other code, S_FALSE included, gives
  // false.
  bool ok = fn && fn() == S_OK;
  FreeLibrary(lib);
  return ok;
}

void RegisterLibrary(TCommandContext& c) {
  TRedirectionOff redirection;
  TRegistryViewOn view;
  std::string path = c.Path(1);
  bool registering = c.Flag(2);
  HRESULT ole = OleInitialize(nullptr);
  char saved[MAX_PATH + 1] = {0};
  // The current folder is saved, switched to the library's folder for the registration, and
  // restored afterward only when the saved path fitted in the buffer.
  DWORD savedLen = GetCurrentDirectoryA(sizeof saved, saved);
  std::string folder = FolderOf(path);
  if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
  bool ok = false;
  switch (LibraryKindOf(path)) {
    case TLibraryKind::TypeLibrary: ok = RegisterTypeLibrary(path, registering); break;
    case TLibraryKind::Program: ok = RegisterProgram(path, registering); break;
    case TLibraryKind::Library: ok = RegisterServerLibrary(path, registering); break;
  }
  if (savedLen > 0 && savedLen < sizeof saved) SetCurrentDirectoryA(saved);
  if (SUCCEEDED(ole)) OleUninitialize();
  // Parameter 3 is optional; when it is empty, no result is stored.
  if (!c.Raw(3).empty()) c.StoreResultNamed(c.Raw(3), ok ? "TRUE" : "FALSE");
}

}  // namespace

// Binds the ten handlers in this file to their command identifiers.
void RegisterSystemCommandsWin(TCommandTable& t) {
  t.Attach(kDoesFileFolderExistCommand, DoesFileFolderExist);
  t.Attach(kCheckDiskSpaceCommand, CheckDiskSpace);
  t.Attach(kDeleteFilesRecursiveCommand, DeleteFilesRecursiveCommand);
  t.Attach(kFindAllFilesCommand, FindAllFiles);
  t.Attach(kGetFileVersionCommand, GetFileVersion);
  t.Attach(kCheckFileVersionCommand, CheckFileVersion);
  t.Attach(kRegisterLibraryCommand, RegisterLibrary);
  t.Attach(kGetOsOrSpLevelCommand, GetOsOrSpLevel);
  t.Attach(kGetSystemSettingsCommand, GetSystemSettings);
  t.Attach(kGetFolderLocationCommand, GetFolderLocation);
}

}  // namespace tarn
