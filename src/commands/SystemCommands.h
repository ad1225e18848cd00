// File, folder and system-information commands: the rules that need no operating
// system. The Win32 layer (win32/SystemCommandsWin.cpp) asks Windows for the raw
// facts and hands them to the functions below, which decide what a script sees.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

// Command names.
inline constexpr const char* kDoesFileFolderExistCommand = "Does File/Folder Exist";
inline constexpr const char* kCheckDiskSpaceCommand = "Check Disk Space";
inline constexpr const char* kDeleteFilesRecursiveCommand = "Delete Files Recursive";
inline constexpr const char* kFindAllFilesCommand = "Find All Files";
inline constexpr const char* kGetFileVersionCommand = "Get File Version";
inline constexpr const char* kCheckFileVersionCommand = "Check File Version";
inline constexpr const char* kRegisterLibraryCommand = "Register Library";
inline constexpr const char* kGetOsOrSpLevelCommand = "Get OS or SP Level";
inline constexpr const char* kGetSystemSettingsCommand = "Get System Settings";
inline constexpr const char* kGetFolderLocationCommand = "Get Folder Location";

// Win32 layer: attaches the handlers (called by RegisterDataCommandsWin).
class TCommandTable;
void RegisterSystemCommandsWin(TCommandTable& t);

// ---- versions -------------------------------------------------------------------------------------

// A four-part version: major.minor.release.build.
struct TFourPartVersion {
  uint32_t part[4] = {0, 0, 0, 0};
  bool operator==(const TFourPartVersion&) const = default;
};
// From the two 32-bit words of a fixed file version (most significant first).
TFourPartVersion VersionFromWords(uint32_t ms, uint32_t ls);
// "major.minor.release.build" in decimal.
std::string FormatVersion(const TFourPartVersion& v);
// -1, 0 or 1: field by field, major first, as unsigned numbers.
int CompareVersions(const TFourPartVersion& a, const TFourPartVersion& b);
// A version text taken apart left to right: each part before a "." converted, the
// rest (no dot left) converted, 0 once the text is empty. A part that is not an
// integer: `strictParts` raises std::invalid_argument for a part before a dot
// (a last part that is not an integer always counts as 0); otherwise it counts 0.
TFourPartVersion ParseVersionText(const std::string& text, bool strictParts);

// ---- Windows version -------------------------------------------------------------------------------

struct TWindowsVersion {
  bool nt = true;           // VER_PLATFORM_WIN32_NT
  uint32_t major = 0, minor = 0, build = 0;
  std::string servicePack;  // the service-pack text of the version structure
};
// The minor version the engine works with: 4.10 from build 0x040A08AE on (other
// family) counts as 4.11.
uint32_t EffectiveMinor(const TWindowsVersion& v);
// The first n from 10 down to 1 whose decimal text occurs in the text; 0 when none.
int ServicePackNumber(const std::string& servicePackText);
// major > M, or major == M and minor >= m (effective minor).
bool VersionAtLeast(const TWindowsVersion& v, uint32_t major, uint32_t minor);
// "Get OS or SP Level" version name ("UNKNOWN" for a version the table lacks).
std::string WindowsVersionName(const TWindowsVersion& v, bool server);

// ---- Get System Settings --------------------------------------------------------------------------

// The raw facts a setting code needs; each is asked only when the code needs it.
struct TSystemFacts {
  std::function<TWindowsVersion()> version;
  std::function<bool(int group)> inGroup;           // 544, 547, 545, 546 (false on the other family)
  std::function<uint64_t()> totalPhysicalMemory;
  std::function<std::pair<int, int>()> screenSize;  // width, height
  std::function<int()> bitsPerPixel;
  std::function<std::optional<uint32_t>()> languageTranslation;  // first Translation entry of winver.exe
  std::function<std::string(uint32_t translation)> languageName;
  std::function<std::string(bool organization)> registeredOwner;
  std::function<TFourPartVersion()> browserFileVersion;           // shdocvw.dll in the system folder
  std::function<std::optional<int>()> webServerVersion;           // MajorVersion * 10 + MinorVersion
  std::function<std::string()> webServerAnonymousUser;
  std::function<std::string()> userName;
  std::function<std::string()> computerName;
  std::function<std::string()> userDomain;
  std::function<int()> logicalPixelsX;                            // -1 without a screen device context
  std::function<bool()> wow64;
  std::function<bool(int metric)> systemMetric;                   // SM_TABLETPC, SM_MEDIACENTER
  std::function<bool()> server;                                   // product type not a workstation
  std::function<bool()> vmware;
  std::function<bool()> virtualPc;
  std::function<std::string()> browserRegistryVersion;            // "Version" of Internet Explorer's key
  std::function<std::optional<int>()> nativeArchitecture;         // nullopt: no GetNativeSystemInfo
  std::function<bool()> elevated;
};
inline constexpr int kSmTabletPc = 86;
inline constexpr int kSmMediaCenter = 87;

// The result of a setting code: "TRUE"/"FALSE" for tests, a text for queries; the
// empty text for a code outside 0 to 77.
std::string SystemSetting(int code, const TSystemFacts& facts);

// The browser version of codes 37 to 52 (a zero version outside them).
TFourPartVersion BrowserTableVersion(int code);
// The web server version (N * 10 + m) of codes 53 to 58 and 73; -1 for others.
int WebServerTableVersion(int code);
// Screen test of codes 8 to 12, in either orientation.
bool ScreenAtLeast(int width, int height, int minWidth, int minHeight);

// ---- Get Folder Location --------------------------------------------------------------------------

enum class TFolderKind {
  None,          // a code outside 0 to 27
  Shell,         // a CSIDL number through the shell
  ProgramFiles,  // "ProgramFilesDir" of the registry (CSIDL_PROGRAM_FILES)
  CommonFiles,   // "CommonFilesDir" (CSIDL_PROGRAM_FILES_COMMON)
  BootFolder,    // code 9
  CdRom,         // code 10
  SystemFolder,  // code 23
  WindowsFolder, // code 25
  QuickLaunch,   // code 26
  WebRoot,       // code 27
};
struct TFolderRequest {
  TFolderKind kind = TFolderKind::None;
  int csidl = -1;
};
TFolderRequest FolderRequest(int code, bool allUsers);

// A non-empty text gets a trailing "\" when it lacks one; the empty text stays empty.
std::string WithTrailingBackslash(const std::string& folder);
// Quick-launch folder from the "AppData" value (empty stays empty).
std::string QuickLaunchFolder(const std::string& appData);
// A "Virtual Roots" value cut at its first ",".
std::string VirtualRootFolder(const std::string& value);
// The first drive letter A to Z for which `isCdRom` answers true, as "X:\"; empty when none.
std::string FirstCdRomDrive(const std::function<bool(const std::string& root)>& isCdRom);

// "TRUE" (any case) or "-1" as written.
bool IsTrueOrMinusOne(const std::string& raw);

// ---- file search ----------------------------------------------------------------------------------

struct TDirEntry {
  std::string name;
  bool folder = false;
};
// Enumerates a folder (ending with a backslash, or empty) with a mask, as the file system
// matches it; "." and ".." may be included (they are skipped).
using TEnumerate = std::function<std::vector<TDirEntry>(const std::string& folder, const std::string& mask)>;
// What a running search reports and asks (each may be left empty).
struct TSearchHooks {
  std::function<void()> enterFolder;                  // progress: one step
  std::function<void(const std::string&)> foundFile;  // progress: the file's path
  std::function<bool()> stop;                         // asked after each file and each subfolder
};
// The recursive search of "Find All Files" and "Delete Files Recursive": every
// subfolder's results (when recursing) and then the subfolder itself (when
// including folders), then the matching files.
std::vector<std::string> SearchFiles(const std::string& pattern, bool recurse, bool includeFolders,
                                     const TEnumerate& enumerate, const TSearchHooks& hooks = {});
// Entries joined with "|"; an entry holding a character at or below the blank, a
// double quote or "|" is quoted with inner double quotes doubled.
std::string JoinDelimited(const std::vector<std::string>& entries);

// "Delete Files Recursive" over a search and two deleting actions.
struct TDeleteActions {
  std::function<void(const std::string&)> deleteFile;  // attributes to normal, delete as a file
  std::function<void(const std::string&)> removeFolder;
};
void DeleteFilesRecursive(const std::string& pattern, const TEnumerate& enumerate, const TDeleteActions& actions);

// "Register Library": how a file is registered, by its extension (any case).
enum class TLibraryKind { TypeLibrary, Program, Library };
TLibraryKind LibraryKindOf(const std::string& path);

}  // namespace tarn
