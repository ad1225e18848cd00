/*
 * Answers the predefined variables' system questions from Windows: the registered owner and
 * organization, shell folders, the date and time in the user's locale formats, and whether an
 * install can be machine-wide. The owner values come from the Windows NT or the Windows 9x
 * CurrentVersion key, chosen by IsWindows9xSystem. The shell folder functions and the membership
 * check are looked up with GetProcAddress at run time, and a function that is not found gives an
 * empty string or false. No method keeps state between calls.
 */
#include "common/win32/RegistryKey.h"
#include "common/win32/OsVersion.h"
#include "platform/win32/WinSystemInfo.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace tarn {

namespace {


// A string value of the registered-owner key in the engine's default registry view.
std::string ReadOwnerValue(const char* valueName) {
  // Windows 9x keeps the owner values under Windows\CurrentVersion, while NT-based systems keep
  // them under Windows NT\CurrentVersion.
  const char* key = TWin32SystemInfo::IsWindows9xSystem() ? "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"
                                                    : "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // An absent value gives an empty string, so the caller cannot tell a missing value from an empty
  // one.
  return TRegistryKey::Open(HKEY_LOCAL_MACHINE, key, KEY_QUERY_VALUE, 0).ReadString(valueName).value_or(std::string());
}

bool IsAdministratorsMember() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  // Builds the SID of the builtin Administrators group from two subauthorities: the builtin domain
  // RID and the administrators alias RID.
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &admins))
    return false;
  BOOL member = FALSE;
  typedef BOOL(WINAPI * CheckFn)(HANDLE, PSID, PBOOL);
  // If advapi32 does not export CheckTokenMembership, check stays null and the user counts as no
  // member.
  CheckFn check = reinterpret_cast<CheckFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "CheckTokenMembership")));
  // A null token handle makes CheckTokenMembership test the calling thread's effective token.
  bool ok = check && check(nullptr, admins, &member);
  // The SID is freed on both outcomes once its allocation has succeeded.
  FreeSid(admins);
  return ok && member;
}

bool IsTokenElevated() {
  HANDLE token = nullptr;
  // If the token cannot be opened or queried, the answer is false, which makes InstallsForAllUsers
  // refuse.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
                  elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

// A special folder through shell32, looked up at run time (SHGetFolderPathA is
// missing from the oldest shells; SHGetSpecialFolderPathA serves there).
std::string SpecialFolder(int csidl) {
  // shell32 is loaded and freed on every call, and the path is copied out of the local buffer
  // before the return.
  HMODULE shell = LoadLibraryA("shell32.dll");
  if (!shell) return std::string();
  char buf[MAX_PATH + 1] = {0};
  bool ok = false;
  typedef HRESULT(WINAPI * GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPSTR);
  typedef BOOL(WINAPI * GetSpecialFolderPathFn)(HWND, LPSTR, int, BOOL);
  // SHGetFolderPathA is used when it is exported; only otherwise is SHGetSpecialFolderPathA tried,
  // with folder creation off.
  if (auto get = reinterpret_cast<GetFolderPathFn>(
          reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathA"))))
    ok = SUCCEEDED(get(nullptr, csidl, nullptr, 0, buf));
  else if (auto special = reinterpret_cast<GetSpecialFolderPathFn>(
               reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderPathA"))))
    ok = special(nullptr, buf, csidl, FALSE) != FALSE;
  FreeLibrary(shell);
  // A failed lookup, or neither function being present, gives an empty folder.
  return ok ? std::string(buf) : std::string();
}

}  // namespace

std::string TWin32SystemInfo::ProgramFilesFolder() { return SpecialFolder(CSIDL_PROGRAM_FILES); }
std::string TWin32SystemInfo::PersonalFolder() { return SpecialFolder(CSIDL_PERSONAL); }

bool TWin32SystemInfo::IsWindows9xSystem() { return tarn::IsWindows9x(); }
unsigned TWin32SystemInfo::MajorVersion() { return OsVersion().major; }

std::string TWin32SystemInfo::RegisteredOwner() { return ReadOwnerValue("RegisteredOwner"); }
std::string TWin32SystemInfo::RegisteredOrganization() { return ReadOwnerValue("RegisteredOrganization"); }

bool TWin32SystemInfo::InstallsForAllUsers() {
  if (!IsWindowsNt()) return false;
  if (!IsAdministratorsMember()) return false;
  // On major version 6 and later, an Administrators member whose token is not elevated still gets
  // false.
  if (OsVersion().major >= 6 && !IsTokenElevated()) return false;
  return true;
}

std::string TWin32SystemInfo::ShortDate() {
  char buf[256];
  // Null date and format arguments ask for today's date in the user's short format; n counts the
  // terminating NUL, so 0 means failure and yields an empty string.
  int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, sizeof(buf));
  return n > 0 ? std::string(buf) : std::string();
}

std::string TWin32SystemInfo::LongTime() {
  char buf[256];
  // Flags 0 with a null time gives the current time in the user's default time format; a result of
  // 0 likewise yields an empty string.
  int n = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buf, sizeof(buf));
  return n > 0 ? std::string(buf) : std::string();
}

}  // namespace tarn
