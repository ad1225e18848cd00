// The decisions of the bootstrap and the engine cache, apart from the system calls
// that gather their facts (ScriptStartup.cpp and EngineCache.cpp make those calls).
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace tarn {

// What the bootstrap concludes from the installed product.
struct TBootstrapDecision {
  bool needsUpgrade = false;  // installed with another package code: NEEDSUPGRADE
  bool maintenance = false;   // installed with this package code: MAINTENANCE
  bool loadOldData = false;   // an upgrade that takes over the old version's data (#LOADOLDDATA# TRUE)
  bool newInstance = false;   // installed already, and no instance.dat beside the engine: NEWINSTANCE
};
// `installed`: the product is installed in the default state; `packageCode`: its
// package code, nullopt when it cannot be read (which is no upgrade).
TBootstrapDecision DecideBootstrap(bool installed, const std::optional<std::string>& packageCode,
                                   const std::string& revisionGuid, bool loadOldDataWanted, bool instanceFile);

// The program an uninstall entry's "UninstallString" runs: the first pair of double
// quotes removed and everything from a second one on cut ("\"C:\\x\\setup.exe\" /x"
// gives C:\x\setup.exe). The cache folder is its folder part.
std::string UninstallStringProgram(std::string uninstallString);

// Folders the cache base may fall back to.
enum class TCacheFolderKind { ProgramFilesCommon, CommonAppData, LocalAppData, AppData, DesktopDirectory };

// Where every product's engine cache lives, with a trailing backslash: OVERRIDECACHE
// when set; else the base of the product's registered cache folder when that folder
// is named after this revision (`registeredFolder` gives the registration of the
// machine, then of the user: nullopt when absent); else the common program files
// folder on Windows 9x, the common or the user's local application data folder, the
// user's roaming one, and last "Application Data" beside the desktop folder.
struct TCacheBaseFacts {
  std::string overrideCache;
  std::string productGuid, revisionGuid;
  bool win9x = false;
  bool machineWide = false;
  std::function<std::optional<std::string>(bool machine)> registeredFolder;
  std::function<std::string(TCacheFolderKind)> folder;
};
std::string ChooseCacheBase(const TCacheBaseFacts& f);

}  // namespace tarn
