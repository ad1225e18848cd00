// Web server (IIS) commands: the rules that need no operating system. The Win32
// layer (win32/IisCommandsWin.cpp, win32/IisMetabase.cpp, win32/IisSeven.cpp)
// makes the calls; parameter conversions, metabase paths, the next-index rule and
// the steps of a site control are decided here.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

inline constexpr const char* kGetIisSiteListCommand = "Get IIS Site List";
inline constexpr const char* kGetIisSiteIndexCommand = "Get IIS Site Index";
inline constexpr const char* kGetIisPropertyCommand = "Get IIS Property";
inline constexpr const char* kSetIisPropertyCommand = "Set IIS Property";
inline constexpr const char* kCreateIisSiteCommand = "Create IIS Site";
inline constexpr const char* kCreateVirtualFolderCommand = "Create Virtual Folder";
inline constexpr const char* kDeleteIisSiteCommand = "Delete IIS Site";
inline constexpr const char* kDeleteVirtualFolderCommand = "Delete Virtual Folder";
inline constexpr const char* kControlIisSiteCommand = "Control IIS Site";
inline constexpr const char* kIisAnonymousUserCommand = "IIS Anonymous User";

// The value Get IIS Property gives when the metabase cannot be read.
inline constexpr const char* kIisPropertyError = "!ERROR!";
// The result buffers handed to the IIS 7 interface library.
inline constexpr uint32_t kIisBufferSize = 102400;
// The file the carried IIS 7 interface library is written to in the support folder.
inline constexpr const char* kIisSevenLibraryFile = "ahadmin_wrapper.dll";
// The site list separator of both back ends.
inline constexpr const char* kIisListSeparator = "$NEWLINE$";

// Win32 layer: attaches the handlers (called by RegisterDataCommandsWin).
class TCommandTable;
void RegisterIisCommandsWin(TCommandTable& t);
// Win32 layer: the anonymous user account of the local web server (empty when it
// cannot be learned); also setting 59 of Get System Settings.
std::string IisAnonymousUserName();

// IIS 7 mode: MajorVersion * 10 + MinorVersion above 69; no version read: false.
bool IisSevenMode(std::optional<int> version);

// The web service object of a host: host followed by "/w3svc".
std::string IisServiceName(const std::string& host);

// The metabase path of a virtual folder: "Root" for the site root (empty name),
// otherwise "Root/" followed by the name.
std::string MetabaseFolderPath(const std::string& folder);

// A binding as the metabase keeps it: address ":" port ":" host header.
std::string IisBinding(const std::string& address, const std::string& port, const std::string& hostHeader);

// Application protection and pool: "n" or "n|pool". `level` is nullopt when the
// number part is not an integer.
struct TIisAppProtection {
  std::optional<int32_t> level;
  std::string pool;
};
TIisAppProtection ParseAppProtection(const std::string& text);
// The AppCreate2 mode of a protection level: 1 in-process -> 0, 2 pooled -> 2,
// 3 isolated -> 1; 0 and anything else: no application (nullopt).
std::optional<int32_t> AppCreateMode(int32_t level);

// Execute permissions and ASP.NET version: "n" or "n|version".
struct TIisExecuteSpec {
  std::optional<int32_t> level;
  std::string version;  // as written; empty when missing
};
TIisExecuteSpec ParseExecuteSpec(const std::string& text);
// AccessScript / AccessExecute of an execute level (>= 1 scripts, >= 2 executables).
bool ExecuteAllowsScripts(int32_t level);
bool ExecuteAllowsExecutables(int32_t level);
// The framework folder name of a version part: "1" v1.1.4322, "2" v2.0.50727, any
// other text as written; empty or "0": no ASP.NET registration (empty result).
std::string AspNetFrameworkFolder(const std::string& version);
// The registration tool's folder (Windows folder with a trailing backslash) and
// its parameters for a site index and a virtual folder.
std::string AspNetToolFolder(const std::string& windowsFolder, const std::string& frameworkFolder);
std::string AspNetRegistrationArguments(const std::string& siteIndexText, const std::string& folder);

// MIME map comma text: entries "extension=type"; an entry without "=" is all
// extension with an empty type.
std::vector<std::pair<std::string, std::string>> ParseMimeMap(std::string_view commaText);

// Next free site index: nullopt when the web service cannot be reached; otherwise
// the first number from 1 that `exists` reports unused (nullopt when none is free
// below INT32_MAX).
std::optional<int32_t> NextFreeSiteIndex(bool serviceReachable, const std::function<bool(int32_t)>& exists);
// The site index text of Create IIS Site: an integer as written, else the next free
// index (nullopt: no index can be found, the site is not created).
std::optional<int32_t> CreateSiteIndex(const std::string& text, const std::function<std::optional<int32_t>()>& nextFree);

// Site list and site index over the web service's children (class, object name,
// server comment).
struct TIisChild {
  std::string className;
  std::string name;
  std::string comment;
};
std::string IisSiteList(const std::vector<TIisChild>& children);
int32_t IisSiteIndex(const std::vector<TIisChild>& children, const std::string& comment);

// The methods Control IIS Site calls for an action code: codes above 1 start first;
// 0 Start, 1 Stop, 2 Pause, 3 Continue; any other code: nothing.
std::vector<std::string> ControlSteps(int32_t action);

// The anonymous user through a probe site: the next free index, a site created
// there and saved, its "AnonymousUserName" read (the service's default). Once the
// site was created it is removed again whatever follows; every failure gives the
// empty text.
struct TAnonymousProbe {
  std::function<std::optional<int32_t>()> nextFree;
  std::function<bool(int32_t)> create;
  std::function<bool()> save;
  std::function<std::optional<std::string>()> read;
  std::function<void(int32_t)> remove;
};
std::string ProbeAnonymousUser(const TAnonymousProbe& probe);

// The library's out-integer result as the script sees it: decimal text.
std::string IisIndexText(int32_t index);

}  // namespace tarn
