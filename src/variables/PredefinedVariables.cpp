/*
 * Holds the predefined variable names and values as data and writes them into a TVariableManager.
 * Definition lists of name, value, origin and flag are built from TLauncherFacts and ISystemInfo
 * at call time, then applied in order through DefineVariable. For an existing name, DefineVariable
 * goes through SetVariable and its silent-mode protection check. Thread variables are written
 * instead with SetValue, which skips the origin and protection entirely.
 */
#include "variables/PredefinedVariables.h"

#include "common/Strings.h"
#include "variables/VariableManager.h"

namespace tarn {

const std::vector<std::string>& ScriptCheckDeclarations() {
  static const std::vector<std::string> names = {
      "VOXL_COMPRESSCACHE", "VOXL_DISABLEROLLBACK", "VOXL_DISABLEVISTARESTARTMANAGER",
      "IISHOST", "OVERRIDECACHE", "VOXLLOGO", "TIME", "DATE", "NEWINSTANCE", "SELECTED",
      "WINDOWHANDLE", "EXEDIR", "EXEFILE", "UNINSTALLLINK", "ENGINECACHE", "COPYWEBLOCK",
      "ABORT", "SILENT", "LOGGED", "CMDLINE", "REBOOTNOW", "SFXPATH", "SFXFILE", "LASTERROR",
      "PROGRESSMODE", "PROGRESSTEXT", "PROGRESS", "LICENSE", "USERNAME", "USERCOMPANY",
      "REBOOTCOMPUTER", "RUNAPP", "WIZARD", "VERSION", "TARGETDIR", "STARTMENU", "ADVERTISE",
      "ALLUSERS", "COMPLETE", "MINIMUM", "PERSONALIZED", "MODIFY", "REPAIR", "REMOVE",
      "DATADIR", "PRODUCTCODE", "REVISIONCODE", "ROOTDIR", "MAINTENANCE", "NEWLINE",
      "NEEDSUPGRADE", "TITLE", "COMPANY", "TEMPDIR", "SUPPORTDIR", "MSIFILE", "LANGUAGE",
  };
  return names;
}

void DeclareScriptCheckVariables(TVariableManager& store) {
  for (const std::string& n : ScriptCheckDeclarations())
    store.DefineVariable(n, std::string(), n == "PROGRESSMODE" ? kOriginInitialization : kOriginCompilation);
}

const std::vector<TVariableDefinition>& ThreadVariableDefinitions() {
  static const std::vector<TVariableDefinition> defs = {
      {kThProgress, "0", "", false},        {kThMax, "100", "", false},
      {kThMin, "0", "", false},             {kThProgressText, "", "", false},
      {kThFinished, "FALSE", "", false},    {kThCancelled, "FALSE", "", false},
  };
  return defs;
}

void DefineThreadVariables(TVariableManager& store) {
  // SetValue needs no existence check and cannot be refused, so a new run always resets these to
  // "0", "100", "" or "FALSE".
  for (const TVariableDefinition& d : ThreadVariableDefinitions()) store.SetValue(d.name, d.value);
}

std::vector<TVariableDefinition> PreInitializationDefinitions(const TLauncherFacts& launcher, ISystemInfo& system) {
  // The origin string is copied into each definition.
  const std::string o = kOriginPreInitialization;
  return {
      {"TARGETDIR", launcher.defaultTargetDir, o, false},
      {"STARTMENU", launcher.productTitle, o, false},
      {"ALLUSERS", BoolText(system.InstallsForAllUsers()), o, false},
  };
}

namespace {
// Folder of a path with a trailing backslash; empty when no path was given
// (an absent switch must not turn into "\", the root of the current drive).
std::string FolderOf(const std::string& path) {
  if (path.empty()) return std::string();
  return IncludeTrailingBackslash(ExtractFilePath(path));
}
}  // namespace

// DATE, TIME and the registered owner are read from `system` when this list is built, not when it
// is applied.
std::vector<TVariableDefinition> InitializationDefinitions(const TLauncherFacts& launcher, ISystemInfo& system) {
  const std::string o = kOriginInitialization;
  // Computed once and used for both EXEDIR and ROOTDIR, so the two start out equal.
  const std::string exeDir = FolderOf(launcher.exeFile);
  return {
      {"VOXL_COMPRESS_INSTALLER_CACHE", "TRUE", o, false},
      {"VOXL_DISABLE_ROLLBACK", "FALSE", o, false},
      {"VOXL_DISABLE_VISTA_RESTART_MANAGER", "FALSE", o, false},
      {"IISHOST", "localhost", o, false},
      {"OVERRIDECACHE", "", o, true},
      {"VOXLLOGO", "", o, false},
      {"SELECTED", "0", o, false},
      {"WINDOWHANDLE", "0", o, false},
      {"EXEFILE", launcher.exeFile, o, false},
      {"EXEDIR", exeDir, o, false},
      {"PROGRESSTEXT", "", o, false},
      {"PROGRESSMODE", "", o, false},
      {"ABORT", "FALSE", o, false},
      {"PROGRESS", "0", o, false},
      {"LASTERROR", "", o, false},
      {"LICENSE", "FALSE", o, false},
      {"USERNAME", system.RegisteredOwner(), o, false},
      {"USERCOMPANY", system.RegisteredOrganization(), o, false},
      {"COPYWEBLOCK", "", o, false},
      {"REBOOTCOMPUTER", "FALSE", o, false},
      {"RUNAPP", "TRUE", o, false},
      {"WIZARD", "NEXT", o, false},
      {"VERSION", launcher.productVersion, o, false},
      {"SILENT", BoolText(launcher.silent), o, false},
      {"LOGGED", launcher.logPath, o, false},
      {"CMDLINE", launcher.commandLineTail, o, false},
      {"REBOOTNOW", "OK", o, false},
      {"SFXPATH", FolderOf(launcher.mediaSwitchPath), o, false},
      {"SFXFILE", ExtractFileName(launcher.mediaSwitchPath), o, false},
      {"GPOPATH", FolderOf(launcher.groupPolicyPath), o, false},
      {"COMPLETE", "TRUE", o, false},
      {"NEWLINE", "\r\n", o, false},
      {"MINIMUM", "FALSE", o, false},
      {"PERSONALIZED", "FALSE", o, false},
      {"MODIFY", "TRUE", o, false},
      {"REPAIR", "FALSE", o, false},
      {"REMOVE", "FALSE", o, false},
      {"ROOTDIR", exeDir, o, false},
      {"TITLE", launcher.productTitle, o, false},
      {"COMPANY", launcher.company, o, false},
      {"ADVERTISE", "FALSE", o, false},
      {"DATE", system.ShortDate(), o, false},
      {"TIME", system.LongTime(), o, false},
      {"TEMPDIR", launcher.tempFolder, o, false},
      {"SUPPORTDIR", launcher.supportFolder, o, false},
      {"MSIFILE", launcher.msiFile, o, false},
      {"LANGUAGE", "", o, false},
  };
}

void ApplyDefinitions(TVariableManager& store, const std::vector<TVariableDefinition>& defs) {
  for (const TVariableDefinition& d : defs) {
    // This lets OVERRIDECACHE keep a value set before this list runs.
    if (d.onlyWhenMissing && store.Exists(d.name)) continue;
    store.DefineVariable(d.name, d.value, d.origin);
  }
}

// These go through DefineVariable. In silent mode, a DATE or TIME given as a command-line variable
// is therefore protected, and the refresh leaves it as it is.
void RefreshDateTime(TVariableManager& store, ISystemInfo& system) {
  store.DefineVariable("DATE", system.ShortDate(), kOriginInitialization);
  store.DefineVariable("TIME", system.LongTime(), kOriginInitialization);
}

std::string DefaultTargetDir(ISystemInfo& system, const std::string& productTitle) {
  std::string base;
  if (system.IsWindows9x() || system.InstallsForAllUsers())
    base = system.ProgramFilesFolder();
  else
    base = ExtractFilePath(ExcludeTrailingBackslash(system.PersonalFolder()));
  // With base "C:\Program Files" and title "Tool", the result is "C:\Program Files\Tool\".
  return IncludeTrailingBackslash(base) + productTitle + "\\";
}

void InjectCommandLineVariables(TVariableManager& store, const std::vector<std::string>& nameValuePairs) {
  // The list is read in steps of two, and i + 1 < size drops a final name that has no value: with
  // three items, only the first pair is used.
  for (size_t i = 0; i + 1 < nameValuePairs.size(); i += 2) {
    const std::string& name = nameValuePairs[i];
    // Both branches pass the inject origin, which IsProtected always exempts, so injected values
    // override protection.
    if (store.Exists(name))
      store.SetVariable(name, nameValuePairs[i + 1], kOriginInjectCommandLine);
    else
      store.DefineVariable(name, nameValuePairs[i + 1], kOriginInjectCommandLine);
  }
}

}  // namespace tarn
