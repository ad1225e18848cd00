/*
 * Places, fills, registers and removes the per-product engine cache folder. CacheBase collects the
 * facts ChooseCacheBase needs: OVERRIDECACHE, the codes, Win9x, machine-wide, the registered
 * folder and the special folders. EngineCacheFolder appends the revision code, or the installed
 * folder name when BuildMode is 3. AfterInstallation either tears the folder and its registry
 * entries down, or copies the setup files in, writes the run-state files, registers the uninstall
 * and ident values and writes "instance.dat". RefreshCacheVariables publishes ENGINECACHE and
 * UNINSTALLLINK, memoized on its inputs plus RegistryGeneration, which every registry change here
 * increments. All of this shares the EngineCache() singleton.
 */
#include "common/win32/RegistryKey.h"
#include "common/win32/OsVersion.h"
#include "installer/win32/EngineCache.h"

#include <shlobj.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/Wow64.h"
#include "common/Diagnostics.h"
#include "common/Strings.h"
#include "common/win32/WinFiles.h"
#include "script/LauncherState.h"
#include "script/Translations.h"
#include "script/BootstrapRules.h"
#include "installer/win32/CacheData.h"
#include "script/ScriptState.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

const char* const kIdentKey = "SOFTWARE\\Corvalotte\\Tarnwickdale\\Ident.Cache";
const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// An unknown OS version never counts as Win9x.
bool IsWin9x() { return OsVersion().known && IsWindows9x(); }

// Every registry access in this file uses this one view, so reads find what the writes stored.
REGSAM View() { return DefaultRegistryView(IsWow64()); }

std::string SpecialFolder(int csidl) {
  char buf[MAX_PATH] = {};
  // Failure or an empty result gives an empty string. A success ends in a backslash, so callers
  // append names directly.
  if (SHGetFolderPathA(nullptr, csidl, nullptr, 0, buf) != S_OK || !buf[0]) return std::string();
  return IncludeTrailingBackslash(buf);
}

bool ReadRegString(HKEY root, const std::string& key, const char* value, std::string* out) {
  std::optional<std::string> v = TRegistryKey::Open(root, key, KEY_QUERY_VALUE, View()).ReadString(value);
  if (!v) return false;
  *out = *v;
  return true;
}

// Failures are reported and ignored; the caller goes on with the next value.
void WriteRegString(HKEY root, const std::string& key, const char* value, const std::string& data) {
  LONG e = ERROR_SUCCESS;
  TRegistryKey k = TRegistryKey::Create(root, key, KEY_SET_VALUE, View(), &e);
  if (!k) {
    ReportIgnoredFailure("create registry key", key, static_cast<unsigned long>(e));
    return;
  }
  e = k.WriteString(value, data);
  if (e != ERROR_SUCCESS) ReportIgnoredFailure("write registry value", key + "\\" + (value ? value : ""),
                                               static_cast<unsigned long>(e));
}

// Deletes one entry key: its values, then the key itself, never its subkeys' owners.
void DeleteEntryKey(HKEY root, const std::string& parent, const std::string& name) {
  // An empty or backslash-only name would not name an entry below `parent`, so nothing is deleted.
  if (name.empty() || name.find_first_not_of('\\') == std::string::npos) return;
  std::string path = parent + "\\" + name;
  if (TRegistryKey k = TRegistryKey::Open(root, path, KEY_ALL_ACCESS, View())) {
    for (;;) {
      // 16384 covers the registry's maximum value-name length plus the terminator.
      char valueName[16384];
      DWORD len = sizeof valueName;
      // Always index 0, because each delete shifts the remaining values down. The loop ends when
      // enumeration fails (no values left) or a delete fails, so it cannot spin forever.
      if (RegEnumValueA(k.Handle(), 0, valueName, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (k.DeleteValue(valueName) != ERROR_SUCCESS) break;
    }
  }
  if (TRegistryKey p = TRegistryKey::Open(root, parent, KEY_ALL_ACCESS, View())) {
    // RegDeleteKeyA refuses a key that still has subkeys, so such an entry survives. A key that is
    // already gone is not reported.
    LONG e = RegDeleteKeyA(p.Handle(), name.c_str());
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
      ReportIgnoredFailure("delete registry key", path, static_cast<unsigned long>(e));
  }
}

void SetCompression(const std::string& folder, bool on) {
  // A directory handle needs FILE_FLAG_BACKUP_SEMANTICS and a path without the trailing backslash.
  HANDLE h = CreateFileA(ExcludeTrailingBackslash(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ReportIgnoredFailure("open folder to set its compression", folder, GetLastError());
    return;
  }
  USHORT format = on ? COMPRESSION_FORMAT_LZNT1 : COMPRESSION_FORMAT_NONE;
  DWORD ret = 0;
  // File systems without compression refuse this; the cache works all the same.
  if (!DeviceIoControl(h, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &ret, nullptr))
    ReportIgnoredFailure("set folder compression", folder, GetLastError());
  CloseHandle(h);
}

// Same file: a maintenance run started from the cache must not copy files onto themselves.
bool SameFile(const std::string& a, const std::string& b) {
  char fa[MAX_PATH * 2], fb[MAX_PATH * 2];
  // Paths are compared only as full-path text, case-insensitively. If either path cannot be
  // resolved, they count as different.
  if (!GetFullPathNameA(a.c_str(), sizeof fa, fa, nullptr) || !GetFullPathNameA(b.c_str(), sizeof fb, fb, nullptr))
    return false;
  return SameText(fa, fb);
}

void CopyInto(const std::string& src, const std::string& dst) {
  if (!FileExists(src) || SameFile(src, dst)) return;
  // Clears attributes such as read-only so an existing cached copy can be overwritten. A missing
  // source is skipped silently.
  SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileA(src.c_str(), dst.c_str(), FALSE)) ReportIgnoredFailure("copy file", src + " -> " + dst, GetLastError());
}

bool MachineWideFromAllUsers() { return IsTrue(Variables().GetVariable("ALLUSERS")); }

}  // namespace

// A function-local static, built on first use and shared with CacheData.cpp.
TEngineCacheState& EngineCache() {
  static TEngineCacheState state;
  return state;
}

// "{ABC}" passes; "..", "a\\b" and "C:" fail, so the name cannot leave the cache base.
bool IsSingleFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

// Win9x registers under HKLM regardless of ALLUSERS.
bool RegistrationRootIsMachine() { return MachineWideFromAllUsers() || IsWin9x(); }

std::string UninstallKeyPath(const std::string& name) {
  // Empty return means "no entry"; callers then skip the write or delete.
  if (name.empty() || name.find_first_not_of('\\') == std::string::npos) return std::string();
  return std::string(kUninstallKey) + "\\" + name;
}

// The installer removes its own uninstall entry with the product; when that entry is
// still there after a removal (a failed or foreign removal), the "UninstallString" this
// engine wrote into it must not outlive the cache it points at. The value goes only
// when it still names this cache's engine, the key only when nothing else is left in it.
void TakeBackProductUninstallString(HKEY root, const std::string& productGuid, const std::string& engine) {
  std::string path = UninstallKeyPath(productGuid);
  if (path.empty()) return;
  {
    TRegistryKey k = TRegistryKey::Open(root, path, KEY_ALL_ACCESS, View());
    if (!k) return;
    std::optional<std::string> v = k.ReadString("UninstallString");
    if (!v || !SameText(*v, engine)) return;
    k.DeleteValue("UninstallString");
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyA(k.Handle(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS || subkeys || values)
      return;
  }
  DeleteEntryKey(root, kUninstallKey, productGuid);
}

std::string CacheBase(bool machineWide) {
  const TEngineCacheState& c = EngineCache();
  TCacheBaseFacts f;
  f.overrideCache = Variables().GetVariable("OVERRIDECACHE");
  f.productGuid = c.ProductGuid;
  f.revisionGuid = c.RevisionGuid;
  f.win9x = IsWin9x();
  f.machineWide = machineWide;
  // The default value of Ident.Cache\<product code> under HKLM or HKCU; nullopt when it cannot be
  // read.
  f.registeredFolder = [&c](bool machine) -> std::optional<std::string> {
    std::string folder;
    if (!ReadRegString(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, std::string(kIdentKey) + "\\" + c.ProductGuid,
                       nullptr, &folder))
      return std::nullopt;
    return folder;
  };
  f.folder = [](TCacheFolderKind kind) {
    switch (kind) {
      case TCacheFolderKind::ProgramFilesCommon: return SpecialFolder(CSIDL_PROGRAM_FILES_COMMON);
      case TCacheFolderKind::CommonAppData: return SpecialFolder(CSIDL_COMMON_APPDATA);
      case TCacheFolderKind::LocalAppData: return SpecialFolder(CSIDL_LOCAL_APPDATA);
      case TCacheFolderKind::AppData: return SpecialFolder(CSIDL_APPDATA);
      case TCacheFolderKind::DesktopDirectory: return SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    }
    // An unlisted kind gives an empty folder.
    return std::string();
  };
  return ChooseCacheBase(f);
}

std::string EngineCacheFolder(bool machineWide) {
  const TEngineCacheState& c = EngineCache();
  std::string name = Launcher().Stub.BuildMode == 3 ? c.InstalledCacheFolderName : c.RevisionGuid;
  // A name that is not one folder makes the result empty, and every caller then skips all cache
  // work.
  if (!IsSingleFolderName(name)) return std::string();
  return CacheBase(machineWide) + name + "\\";
}

void RefreshCacheVariables() {
  TEngineCacheState& c = EngineCache();
  TVariableManager& v = Variables();
  TLauncherState& st = Launcher();
  // Memo: the registry is read only when something the result depends on changed.
  static std::string memoKey, memoCache, memoLink;
  std::string exeName = ExtractFileName(st.ExePath);
  // RegistryGeneration is part of the key, so this file's own registry writes invalidate the memo
  // even when no variable changed.
  std::string key = v.GetVariable("OVERRIDECACHE") + "|" + v.GetVariable("ALLUSERS") + "|" + c.ProductGuid + "|" +
                    c.RevisionGuid + "|" + c.Title + "|" + std::to_string(c.RegistryGeneration) + "|" +
                    std::to_string(st.Stub.BuildMode) + "|" + v.GetVariable("TITLE");
  if (key != memoKey) {
    memoKey = key;
    // With BuildMode 3 the link is the program part of the title's registered "UninstallString",
    // and the cache is that program's folder. No entry leaves both empty.
    if (st.Stub.BuildMode == 3) {
      std::string link;
      std::string path = UninstallKeyPath(v.GetVariable("TITLE"));
      if (!path.empty() &&
          ReadRegString(RegistrationRootIsMachine() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, path,
                        "UninstallString", &link)) {
        link = UninstallStringProgram(link);
      } else {
        link.clear();
      }
      memoLink = link;
      memoCache = ExtractFilePath(link);
    } else {
      memoCache = EngineCacheFolder(MachineWideFromAllUsers());
      // Otherwise the link is the cache folder plus the running exe's name; both are empty when
      // the folder is.
      memoLink = memoCache.empty() ? std::string() : memoCache + exeName;
    }
  }
  // Both variables are defined on every call, whether or not the memo was hit.
  v.DefineVariable("ENGINECACHE", memoCache, kOriginInitialization);
  v.DefineVariable("UNINSTALLLINK", memoLink, kOriginInitialization);
}

std::string AdvertiseMarkerFolder() {
  std::string folder = EngineCacheFolder(MachineWideFromAllUsers());
  return folder.empty() ? std::string() : folder + "__ad";
}

void AfterInstallation(bool install, bool removeWhenNotInstalling) {
  TEngineCacheState& c = EngineCache();
  TLauncherState& st = Launcher();
  TVariableManager& v = Variables();
  bool machine = MachineWideFromAllUsers();
  std::string folder = EngineCacheFolder(machine);
  // Installing sets neither flag; not installing means either removal or advertising.
  bool remove = !install && removeWhenNotInstalling;
  bool advertise = !install && !removeWhenNotInstalling;
  bool compress = IsTrue(v.GetVariable("VOXL_COMPRESS_INSTALLER_CACHE"));
  std::string title = v.GetVariable("TITLE");

  if (!folder.empty()) {
    std::string marker = folder + "__ad";
    if (advertise) {
      ForceDirectories(marker);
      SetCompression(marker, compress);
    } else {
      // Every outcome but advertising drops the marker; RemoveDirectoryA removes it only when
      // empty.
      RemoveDirectoryA(marker.c_str());
    }
  }

  if (remove) {
    if (!folder.empty()) {
      // The product-code marker file that BuildMode 2 creates when installing.
      if (st.Stub.BuildMode == 2) DeleteFileA((folder + c.ProductGuid).c_str());
      EmptyFolder(folder);
      RemoveDirectoryA(ExcludeTrailingBackslash(folder).c_str());
      // A folder that could not be removed, for instance with the running exe inside, is renamed
      // to the first free "folder~n". The exe, "oru.lib" and the folder are then scheduled for
      // deletion at reboot, the folder last, since it must be empty by then. Only the first free
      // name is tried.
      if (DirectoryExists(folder)) {
        std::string base = ExcludeTrailingBackslash(folder);
        for (int n = 0; n < 10000; ++n) {
          std::string renamed = base + "~" + std::to_string(n);
          if (GetFileAttributesA(renamed.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
          if (MoveFileA(base.c_str(), renamed.c_str())) {
            std::string exe = renamed + "\\" + ExtractFileName(st.ExePath);
            std::string lib = renamed + "\\oru.lib";
            MoveFileExA(exe.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            MoveFileExA(lib.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            MoveFileExA(renamed.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
          }
          break;
        }
      }
    }
    // NoCache keeps EndOfRunUpdate from writing the cache back.
    c.NoCache = true;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      DeleteEntryKey(root, kUninstallKey, title);
      DeleteEntryKey(root, kIdentKey, c.ProductGuid);
      // The same engine path that the install writes as the product's "UninstallString".
      if (!folder.empty()) TakeBackProductUninstallString(root, c.ProductGuid, folder + st.BaseName + ".exe");
    }
    // Forces RefreshCacheVariables to re-read the registry.
    ++c.RegistryGeneration;
    return;
  }

  if (folder.empty()) return;
  ForceDirectories(folder);
  SetCompression(folder, compress);
  if (st.Stub.BuildMode == 2) {
    HANDLE h = CreateFileA((folder + c.ProductGuid).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  std::string exeName = ExtractFileName(st.ExePath);
  CopyInto(st.ExePath, folder + exeName);
  // A package path set during the run takes precedence over the setup folder's ".msi".
  std::string package = ScriptState().InstalledPackagePath.empty() ? st.SetupFolder + st.BaseName + ".msi"
                                                                   : ScriptState().InstalledPackagePath;
  CopyInto(package, folder + st.BaseName + ".msi");
  CopyInto(st.SetupFolder + st.BaseName + ".res", folder + st.BaseName + ".res");
  CopyInto(st.SetupFolder + "oru.lib", folder + "oru.lib");
  CopyInto(st.SetupFolder + "setup.bmp", folder + "setup.bmp");
  WriteCacheData(folder + st.BaseName + ".dat", true);
  WritePropertyPairs(folder + st.BaseName + ".par");
  std::string language = Translations().CurrentLanguage();
  // The ".lan" file is deleted when no language is current, so no earlier language remains.
  if (language.empty())
    DeleteFileA((folder + st.BaseName + ".lan").c_str());
  else
    WriteWholeFile(folder + st.BaseName + ".lan", language + "\r\n");
  // Makes EndOfRunUpdate write the full state rather than an update.
  c.CacheWritten = true;
  c.NoCache = false;

  // Registration: uninstall entries, the registration value, then "instance.dat".
  HKEY root = RegistrationRootIsMachine() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  // The product entry's "UninstallString" is written only on NT 5.0 or later with a known version.
  bool win2000 = OsVersion().known && IsWindowsNt() && OsVersion().major >= 5;
  std::string productKey = UninstallKeyPath(c.ProductGuid);
  if (win2000 && !productKey.empty())
    WriteRegString(root, productKey, "UninstallString", folder + st.BaseName + ".exe");
  std::string titleKey = UninstallKeyPath(title);
  if (!titleKey.empty()) {
    WriteRegString(root, titleKey, "DisplayIcon", folder + exeName);
    WriteRegString(root, titleKey, "DisplayName", title);
    // Removal runs the cached exe with REMOVE=TRUE MODIFY=FALSE; ModifyPath runs it without
    // arguments.
    WriteRegString(root, titleKey, "UninstallString", "\"" + folder + exeName + "\" REMOVE=TRUE MODIFY=FALSE");
    WriteRegString(root, titleKey, "ModifyPath", folder + exeName);
    WriteRegString(root, titleKey, "Publisher", st.Stub.Company);
    WriteRegString(root, titleKey, "Contact", st.Stub.Contact);
    WriteRegString(root, titleKey, "HelpLink", st.Stub.HelpLink);
    WriteRegString(root, titleKey, "URLUpdateInfo", st.Stub.UpdateInfoLink);
    WriteRegString(root, titleKey, "Comments", st.Stub.Comments);
    WriteRegString(root, titleKey, "InstallLocation", v.ExpandPath(v.GetVariable("TARGETDIR")));
  }
  // The default value that CacheBase's registeredFolder and LoadOldVersionData read back.
  if (!c.ProductGuid.empty()) WriteRegString(root, std::string(kIdentKey) + "\\" + c.ProductGuid, nullptr, folder);
  ++c.RegistryGeneration;
  // Three CR LF lines: product code, revision code and title.
  WriteWholeFile(folder + "instance.dat", c.ProductGuid + "\r\n" + c.RevisionGuid + "\r\n" + c.Title + "\r\n");
}

void EndOfRunUpdate() {
  TEngineCacheState& c = EngineCache();
  if (c.NoCache) return;
  TLauncherState& st = Launcher();
  std::string folder = EngineCacheFolder(MachineWideFromAllUsers());
  if (folder.empty()) return;
  if (DirectoryExists(folder)) {
    // The hidden flag is added to the folder's existing attributes.
    DWORD a = GetFileAttributesA(ExcludeTrailingBackslash(folder).c_str());
    SetFileAttributesA(ExcludeTrailingBackslash(folder).c_str(), a | FILE_ATTRIBUTE_HIDDEN);
    SetCompression(folder, IsTrue(Variables().GetVariable("VOXL_COMPRESS_INSTALLER_CACHE")));
  }
  // Without persisted variables nothing is written and no folder is created.
  if (!HasPersistedVariables()) return;
  ForceDirectories(folder);
  WriteCacheData(folder + st.BaseName + ".dat", c.CacheWritten);
}

// Tests whether the override can be created by creating its missing folders, then removes what it
// made. For "D:\\a\\b" with only D: present: "D:" is skipped, "D:\\a" and "D:\\a\\b" are created
// and later removed in reverse order.
bool RelocateCache(const std::string& overrideValue, void (*rerunBootstrap)()) {
  TEngineCacheState& c = EngineCache();
  TVariableManager& v = Variables();
  std::string path = IncludeTrailingBackslash(overrideValue);
  // Create the folder chain, remembering what this call created.
  std::vector<std::string> created;
  std::string partial;
  bool ok = true;
  std::string trimmed = ExcludeTrailingBackslash(path);
  for (size_t i = 0; i <= trimmed.size(); ++i) {
    if (i < trimmed.size() && trimmed[i] != '\\') continue;
    partial = trimmed.substr(0, i);
    // Skips drive roots, the empty prefix of a rooted path, "\\" and "\\\\".
    if (partial.empty() || (partial.size() == 2 && partial[1] == ':') || partial == "\\" || partial == "\\\\") continue;
    if (DirectoryExists(partial)) continue;
    if (!CreateDirectoryA(partial.c_str(), nullptr)) {
      // UNC server and share names cannot be created; anything else is a failure.
      if (partial.rfind("\\\\", 0) == 0 && std::count(partial.begin(), partial.end(), '\\') <= 3) continue;
      ok = false;
      break;
    }
    created.push_back(partial);
  }
  if (ok) {
    v.SetVariable("OVERRIDECACHE", path, kOriginInjectCommandLine);
    if (rerunBootstrap) rerunBootstrap();
    c.LastOverride = path;
  } else {
    // The engine itself rejects the value, so the command-line protection of a silent
    // run does not keep it: an impossible cache base would be retried before every line.
    v.SetValue("OVERRIDECACHE", std::string());
    c.LastOverride.clear();
  }
  // Deepest first; RemoveDirectoryA leaves any created folder that has gained contents.
  for (auto it = created.rbegin(); it != created.rend(); ++it) RemoveDirectoryA(it->c_str());
  return ok;
}

}  // namespace tarn
