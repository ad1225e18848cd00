/*
 * Reads and writes the engine cache's run-state files and seeds the component tables. Cache data
 * goes through the component-state save, update and load functions. A full save stores the cache
 * line, the short form of the current data folder. A load hands the cached data folder back into
 * EngineCache().CachedDataFolder. Property pairs from ScriptState are written one per CR LF line
 * and appended on load. LoadOldVersionData finds the installed version's cache folder through its
 * per-product registry value and loads one ".dat" file from it.
 */
#include "common/win32/RegistryKey.h"
#include "installer/win32/CacheData.h"

#include <optional>
#include <windows.h>

#include "platform/TextFiles.h"
#include "variables/PersistedVariables.h"
#include "platform/Wow64.h"
#include "common/Strings.h"
#include "common/win32/WinFiles.h"
#include "installer/ComponentTable.h"
#include "script/LauncherState.h"
#include "installer/win32/EngineCache.h"
#include "script/ScriptState.h"

namespace tarn {

namespace {

// The cache line: the current data folder in its short form; empty when it does not exist.
std::string CacheLine() {
  const std::string& folder = Launcher().DataFolder;
  if (folder.empty() || !DirectoryExists(folder)) return std::string();
  char buf[MAX_PATH * 2];
  // GetShortPathNameA returns the length without the terminator on success, the needed size when
  // the buffer is too small, and 0 on failure. Only 0 < n < size yields the short form; every
  // other case falls back to the long folder.
  DWORD n = GetShortPathNameA(folder.c_str(), buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : folder;
}

}  // namespace

void WriteCacheData(const std::string& path, bool full) {
  if (full)
    SaveComponentState(path, CacheLine());
  else
    UpdateComponentState(path);
}

void WritePropertyPairs(const std::string& path) {
  // Each entry gets a CR LF, so an empty list writes an empty file.
  std::string text;
  for (const auto& entry : ScriptState().PropertyPairs) text += entry + "\r\n";
  WriteWholeFile(path, text);
}

bool LoadPropertyPairs(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return false;
  // Appends rather than replaces: pairs already in the list stay ahead, and loading the same file
  // twice duplicates its entries.
  for (auto& line : SplitLines(text)) ScriptState().PropertyPairs.push_back(line);
  return true;
}

bool HasPersistedVariables() { return !PersistedVariables().Names().empty(); }

bool LoadCacheData(const std::string& path, bool keepSizes) {
  std::string cachedDataFolder;
  bool ok = LoadComponents(path, TLoadMode::Normal, keepSizes, &cachedDataFolder);
  // An empty cached folder leaves the previous CachedDataFolder in place.
  if (ok && !cachedDataFolder.empty()) EngineCache().CachedDataFolder = cachedDataFolder;
  return ok;
}

void ResetComponentsForInstall() {
  ResetComponents();
  // The predefined component gets an empty description and is selected.
  DefineComponent(kPredefinedComponent, std::string(), true);
}

void LoadOldVersionData() {
  const TEngineCacheState& c = EngineCache();
  std::string folder;
  const std::string key = "SOFTWARE\\Corvalotte\\Tarnwickdale\\Ident.Cache\\" + c.ProductGuid;
  // HKLM is read before HKCU, and the first non-empty value wins. With no product code nothing is
  // looked up and the function returns with nothing loaded.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    if (c.ProductGuid.empty()) break;
    std::optional<std::string> value =
        TRegistryKey::Open(root, key, KEY_QUERY_VALUE, DefaultRegistryView(IsWow64())).ReadString(nullptr);
    if (value && !value->empty()) folder = IncludeTrailingBackslash(*value);
    if (!folder.empty()) break;
  }
  if (folder.empty()) return;
  std::vector<std::string> candidates;
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((folder + "*.dat").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // "instance.dat" also ends in ".dat" but holds the product code, revision code and title
    // lines, not component state.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !SameText(fd.cFileName, "instance.dat"))
      candidates.push_back(fd.cFileName);
  } while (FindNextFileA(find, &fd));
  FindClose(find);
  std::string chosen;
  // A lone candidate is taken as is. With several, the first whose base name also has ".exe",
  // ".res", ".msi" and ".par" siblings wins. For example, with "app.dat" and "old.dat" where only
  // the "app.*" set exists, "app.dat" is chosen. With no match, nothing is loaded.
  if (candidates.size() == 1) {
    chosen = candidates[0];
  } else {
    for (const auto& name : candidates) {
      std::string base = folder + StripFinalExtension(name);
      if (FileExists(base + ".exe") && FileExists(base + ".res") && FileExists(base + ".msi") &&
          FileExists(base + ".par")) {
        chosen = name;
        break;
      }
    }
  }
  // Sizes of this build are kept; a failed load is ignored.
  if (!chosen.empty()) LoadComponents(folder + chosen, TLoadMode::Normal, true);
}

}  // namespace tarn
