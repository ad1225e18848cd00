// The engine cache (per product: a copy of the engine, its support files, the
// package and the installation's state) and the product's registration in the list
// of installed programs. The bootstrap reads the cache back.
#pragma once
#include <string>

namespace tarn {

// The run's product identity and cache bookkeeping.
struct TEngineCacheState {
  std::string ProductGuid, RevisionGuid, Title;  // from the stub data or "instance.dat"
  std::string InstalledCacheFolderName;          // patch builds: the installed product's cache folder
  bool NoCache = false;                          // set after a removal: the end-of-run update does nothing
  bool CacheWritten = false;                     // the cache was written during this run
  std::string LastOverride;                      // OVERRIDECACHE last applied
  std::string CachedDataFolder;                  // the cache line of the loaded cache data file
  unsigned RegistryGeneration = 0;               // bumped whenever the engine writes its registration
};
TEngineCacheState& EngineCache();

// A cache folder name must be one non-empty folder name: an empty revision GUID (or
// a patch build that found no installed cache) must never turn the cache base
// itself into the folder that is written, emptied or removed.
bool IsSingleFolderName(const std::string& name);

// The folder holding every product's cache, with a trailing backslash.
std::string CacheBase(bool machineWide);
// Cache base + folder name + "\"; empty when the folder name is not usable.
std::string EngineCacheFolder(bool machineWide);
// ENGINECACHE and UNINSTALLLINK, recomputed before every line (memoized while nothing
// they depend on has changed).
void RefreshCacheVariables();

// After a successful "Apply Changes": install (write cache + registration),
// advertise, or remove (empty or rename the cache, delete the registration).
void AfterInstallation(bool install, bool removeWhenNotInstalling);
// The advertise marker folder ("__ad") in the product's engine cache folder; empty
// when there is no usable cache folder.
std::string AdvertiseMarkerFolder();
// When the script engine returns: hidden attribute, compression, cache data update.
void EndOfRunUpdate();
// Per-line refresh: OVERRIDECACHE changed. Returns false (and empties OVERRIDECACHE)
// when the new cache base cannot be created. `rerunBootstrap` runs the bootstrap.
bool RelocateCache(const std::string& overrideValue, void (*rerunBootstrap)());

// Registry helpers shared with the bootstrap.
std::string UninstallKeyPath(const std::string& name);  // "" for an empty name
bool RegistrationRootIsMachine();                        // ALLUSERS or Windows 9x

}  // namespace tarn
