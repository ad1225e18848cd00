// The files of the engine cache that hold run state: the cache data file (the
// component state file with the cache line and the persisted variables) and the
// property pair file (".par", one entry per line).
#pragma once
#include <string>

namespace tarn {

// full: the whole component state; otherwise an update of an existing file (nothing
// happens when there is none).
void WriteCacheData(const std::string& path, bool full);
void WritePropertyPairs(const std::string& path);
// Appends the entries of a ".par" file to the property pair list; false when absent.
bool LoadPropertyPairs(const std::string& path);
bool HasPersistedVariables();
// Loads a cache data file into the component tables and variables (normal mode);
// with `keepSizes` the component size list of this build stays. False when absent.
bool LoadCacheData(const std::string& path, bool keepSizes);
// A first installation: empty component tables with the predefined component selected.
void ResetComponentsForInstall();
// Load-old-data: the installed version's cache data (components, TARGETDIR, ALLUSERS,
// STARTMENU, persisted variables) found through its registration.
void LoadOldVersionData();

}  // namespace tarn
