/*
 * Computes the bootstrap flags, the program named in an uninstall string and the engine cache base
 * from facts the callers gather. ChooseCacheBase asks its callbacks in a fixed order and stops at
 * the first usable folder.
 */
#include "script/BootstrapRules.h"

#include "common/Strings.h"

namespace tarn {

TBootstrapDecision DecideBootstrap(bool installed, const std::optional<std::string>& packageCode,
                                   const std::string& revisionGuid, bool loadOldDataWanted, bool instanceFile) {
  TBootstrapDecision d;
  // Package codes compare without regard to case; an unreadable code counts as maintenance, not as
  // an upgrade.
  d.needsUpgrade = installed && packageCode && !SameText(*packageCode, revisionGuid);
  d.maintenance = installed && !d.needsUpgrade;
  d.loadOldData = d.needsUpgrade && loadOldDataWanted;
  // A product that is not installed leaves all four flags false.
  d.newInstance = !instanceFile && (d.maintenance || d.needsUpgrade);
  return d;
}

std::string UninstallStringProgram(std::string link) {
  size_t q = link.find('"');
  // For example, "C:\x\setup.exe" /x loses its first quote and is then cut at the next one, giving
  // C:\x\setup.exe; text without quotes comes back whole.
  if (q != std::string::npos) link.erase(q, 1);
  q = link.find('"');
  if (q != std::string::npos) link.erase(q);
  return link;
}

std::string ChooseCacheBase(const TCacheBaseFacts& f) {
  if (!f.overrideCache.empty()) return IncludeTrailingBackslash(f.overrideCache);
  if (!f.productGuid.empty() && f.registeredFolder) {
    // The machine's registration is checked before the user's, and a folder whose last part is not
    // the revision GUID is skipped.
    for (bool machine : {true, false}) {
      std::optional<std::string> folder = f.registeredFolder(machine);
      if (!folder) continue;
      std::string trimmed = ExcludeTrailingBackslash(*folder);
      if (!f.revisionGuid.empty() && ExtractFileName(trimmed) == f.revisionGuid)
        return IncludeTrailingBackslash(ExtractFilePath(trimmed));
    }
  }
  if (f.win9x) return f.folder(TCacheFolderKind::ProgramFilesCommon);
  std::string base = f.folder(f.machineWide ? TCacheFolderKind::CommonAppData : TCacheFolderKind::LocalAppData);
  // The roaming application data folder is tried only for per-user caches.
  if (base.empty() && !f.machineWide) base = f.folder(TCacheFolderKind::AppData);
  if (base.empty()) {
    std::string desktop = ExcludeTrailingBackslash(f.folder(TCacheFolderKind::DesktopDirectory));
    // As a last resort, the base is "Application Data" in the parent of the desktop folder.
    base = ExtractFilePath(desktop) + "Application Data\\";
  }
  return base;
}

}  // namespace tarn
