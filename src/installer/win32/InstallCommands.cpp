// The package commands: Apply Changes, Apply Patch, Transform Instance and
// Is MSI Setup Installed. They find the package's sources, queue the run-time
// properties, hand the package to the install thread and report its outcome.
#include <windows.h>
#include <shlobj.h>

#include "common/Strings.h"
#include "common/win32/OsVersion.h"
#include "common/win32/RegistryKey.h"
#include "common/win32/TraceLog.h"
#include "common/win32/WinFiles.h"
#include "installer/InstallRules.h"
#include "installer/PackageEdits.h"
#include "installer/win32/EngineCache.h"
#include "installer/win32/MsiDatabase.h"
#include "installer/win32/MsiLib.h"
#include "installer/win32/MsiThread.h"
#include "installer/win32/SourceLocation.h"
#include "platform/Platform.h"
#include "platform/UserInterface.h"
#include "platform/Wow64.h"
#include "script/BuiltinTexts.h"
#include "script/CommandTable.h"
#include "script/Languages.h"
#include "script/LauncherState.h"
#include "script/Registrations.h"
#include "script/ScriptState.h"
#include "script/Translations.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

constexpr int kLocateSourcesText = 17;   // "Please locate your original setup sources to continue operation"
constexpr int kSourcesMissingText = 18;  // "Original setup sources required to complete operation, sources not found"

// The patch file expected beside the package has the same folder and base name, with the last
// extension replaced; e.g. "C:\setup\app.msi" gives "C:\setup\app.msp".
std::string MspTwin(const std::string& package) {
  return ExtractFilePath(package) + StripFinalExtension(ExtractFileName(package)) + ".msp";
}

// Shared body of Apply Changes and Apply Patch. It resolves where the package's sources are and
// may ask the user for them. It then queues MSINTEMP, builds a TInstallRequest and runs it through
// StartInstall. The outcome word goes to result parameter 1 for a patch and parameter 2 for
// changes.
void ApplyPackage(TCommandContext& c, bool patch) {
  TLauncherState& st = Launcher();
  TVariableManager& v = c.Vars();
  TScriptState& s = ScriptState();
  const int resultParameter = patch ? 1 : 2;
  const std::string packageFile = ExtractFileName(st.PackagePath);
  const bool patchBuild = st.Stub.BuildMode == 3;
  const bool webBuild = st.Stub.BuildMode == 2;

  std::string source = SourceFolderFromRegistration(v);
  // A package source given on the command line replaces the folder found from the registered
  // uninstall command.
  if (!st.CommandLine.PackageSource.empty()) source = IncludeTrailingBackslash(st.CommandLine.PackageSource);
  // A patch build falls back to the data folder when the package is not at the source but is in
  // the data folder.
  if (patchBuild && !FileExists(source + packageFile) && FileExists(st.DataFolder + packageFile))
    source = st.DataFolder;
  // Patch builds look for the package at the source; other builds look only in the data folder.
  const bool present = patchBuild ? FileExists(source + packageFile) : FileExists(st.DataFolder + packageFile);
  // Sources are asked for only when the package is absent, the run is in maintenance or patch
  // mode, the build is not a web build, and it is a patch or flag 3 is set. Giving up sets
  // LASTERROR and stores CANCEL.
  if (!present && (IsTrue(v.GetVariable("MAINTENANCE")) || patch) && !webBuild && (patch || c.Flag(3))) {
    if (!LocateSources(st, packageFile)) {
      v.SetVariable("LASTERROR", BuiltinText(kSourcesMissingText), "Apply Changes Action");
      c.StoreResult(resultParameter, "CANCEL");
      return;
    }
  }

  // A failure to fetch the offline media is shown unless the run is silent, then traced, and it
  // ends the script through TScriptEnd.
  if (webBuild && Platform().media) {
    // The media shipped beside the setup must be in the data folder before installing.
    try {
      Platform().media->FetchMediaBlock("OFFLINE\\");
    } catch (const std::exception& e) {
      if (!v.Silent())
        MessageBoxA(reinterpret_cast<HWND>(s.Wizard.nonModalWindow), e.what(),
                    WizardCaption(st.Title, st.Logo).c_str(), MB_OK | MB_ICONERROR);
      Trace(std::string("    Apply Changes: ") + e.what());
      throw TScriptEnd();
    }
  }

  const std::string temp = st.TempFolder;
  SetInstallerProperty("MSINTEMP", temp);
  // MSINTEMP is set as an installer property and also queued as a property pair, which goes into
  // the request at propertyPairs below.
  AddPropertyPair("MSINTEMP", temp);

  TInstallRequest r;
  r.variables = v.ExportVariables();
  r.productGuid = EngineCache().ProductGuid;
  r.installLocation = TVariableManager::NormalizeBackslashes(v.GetVariable("TARGETDIR"));
  r.dataFolder = st.DataFolder;
  if (patch) {
    // A patch always takes its sources from the data folder and installs the .msp twin, replacing
    // the source found above.
    source = st.DataFolder;
    r.patch = true;
    r.package = MspTwin(st.PackagePath);
    r.install = false;
  } else {
    std::string language = v.GetVariable("LANGUAGE");
    // When a language is chosen, the package's language property and its shortcut and ProgID texts
    // are edited in the package before it runs.
    if (!language.empty()) {
      SetInstallerProperty("ProductLanguage", LanguageIdOfName(language));
      UpdateShortcutTexts(st.PackagePath, s.ShortcutList, OpenMsiPackage, ReportRefusedPackageEdit);
      UpdateProgIdTexts(st.PackagePath, s.FileTypeList, OpenMsiPackage, ReportRefusedPackageEdit);
    }
    r.package = st.PackagePath;
    // The dialog file is the support folder + parameter 1 text + ".dfm"; empty text means no
    // dialog file.
    r.dialogFile = c.Text(1).empty() ? std::string() : st.SupportFolder + c.Text(1) + ".dfm";
    r.install = c.Flag(3);
    // Flag 3 installs and flag 4 removes; with neither set, the package is advertised.
    r.advertise = !c.Flag(3) && !c.Flag(4);
  }
  r.sourceFolder = source;
  r.propertyPairs = ToCommaText(s.PropertyPairs);

  TInstallResult result = StartInstall(r);
  // A new-instance package path recorded during the run replaces the installed package path.
  if (!InstanceState().newInstancePackage.empty()) s.InstalledPackagePath = InstanceState().newInstancePackage;
  if (!result.errorText.empty()) v.SetVariable("LASTERROR", result.errorText, c.Command() + " Action");
  c.StoreResult(resultParameter, OutcomeWord(result.outcome));
  if (result.outcome == TInstallOutcome::Reboot) v.SetVariable("REBOOTCOMPUTER", "TRUE", c.Command() + " Action");
  s.InstallRan = true;
  s.InstallOutcome = static_cast<int>(result.outcome);
  s.InstallerCode = result.installerCode;
  // The cache and registration are updated only after a non-patch run that completed or needs a
  // reboot.
  if (!patch && (result.outcome == TInstallOutcome::Complete || result.outcome == TInstallOutcome::Reboot))
    AfterInstallation(c.Flag(3), c.Flag(4));
}

void ApplyChanges(TCommandContext& c) { ApplyPackage(c, false); }
void ApplyPatch(TCommandContext& c) { ApplyPackage(c, true); }

void IsMsiSetupInstalled(TCommandContext& c) {
  auto state = MsiProductState(c.Path(1));
  // The result is true only for the default install state; an unavailable msi.dll gives false.
  std::string value = BoolText(state && *state == kInstallStateDefault);
  std::string name = TVariableManager::NameIn(c.Raw(2));
  // Without a variable name in parameter 2, nothing is stored.
  if (name.empty()) return;
  TVariableManager& v = c.Vars();
  // A missing variable is first defined under the upper-case name, then set.
  if (!v.Exists(name)) v.DefineVariable(UpperCase(name), "", "MsiQueryProductState");
  v.SetVariable(name, value, "MsiQueryProductState");
}

void TransformInstance(TCommandContext& c) {
  TLauncherState& st = Launcher();
  // Acts only when NEWINSTANCE is true and no .msp twin lies beside the package. Fresh product and
  // revision GUIDs go to both the cache state and the instance state, and regeneration is cleared.
  if (!IsTrue(c.Vars().GetVariable("NEWINSTANCE")) || FileExists(MspTwin(st.PackagePath))) return;
  TEngineCacheState& cache = EngineCache();
  cache.ProductGuid = NewRegistryGuid();
  cache.RevisionGuid = NewRegistryGuid();
  TInstanceState& instance = InstanceState();
  instance.newInstance = true;
  instance.regenerated = false;
  instance.productGuid = cache.ProductGuid;
  instance.revisionGuid = cache.RevisionGuid;
  // The maintenance detector, when one is registered, runs after the identity has changed.
  if (MaintenanceDetector()) MaintenanceDetector()();
}

}  // namespace

// Where the installed product's setup came from: the folder of its uninstall command.
std::string SourceFolderFromRegistration(TVariableManager& v) {
  // Registration is machine-wide when ALLUSERS is true or on Windows 9x, and per user otherwise.
  HKEY root = IsTrue(v.GetVariable("ALLUSERS")) || !IsWindowsNt() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  std::string key = UninstallKeyPath(v.GetVariable("TITLE"));
  // An empty title gives no key and therefore no folder.
  if (key.empty()) return {};
  std::optional<std::string> command =
      TRegistryKey::Open(root, key, KEY_READ, DefaultRegistryView(IsWow64())).ReadString("UninstallString");
  return command ? FolderOfUninstallString(*command) : std::string();
}

// The system's folder browser, owned by the non-modal dialog window; empty when
// closed without a choice.
static std::string BrowseForSources(const std::string& title) {
  BROWSEINFOA bi{};
  bi.hwndOwner = reinterpret_cast<HWND>(ScriptState().Wizard.nonModalWindow);
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST item = SHBrowseForFolderA(&bi);
  if (!item) return {};
  char path[MAX_PATH] = "";
  bool ok = SHGetPathFromIDListA(item, path);
  // The shell's item list is freed whether or not the path conversion worked.
  CoTaskMemFree(item);
  return ok ? std::string(path) : std::string();
}

// Asks for the sources until the package file is found in the chosen folder or its
// "data\" subfolder; false when the user (or a silent run) gives up.
bool LocateSources(TLauncherState& st, const std::string& packageFile) {
  // Loops until a folder holding the package is chosen. The silent check runs before each browse,
  // so a silent run never shows the browser. On success, both the data folder and the plugin data
  // folder point at the folder that holds the package.
  for (;;) {
    if (Variables().Silent()) return false;
    std::string chosen = BrowseForSources(BuiltinText(kLocateSourcesText));
    if (chosen.empty()) return false;
    chosen = IncludeTrailingBackslash(chosen);
    if (FileExists(chosen + packageFile)) {
      st.DataFolder = st.PluginDataFolder = chosen;
      return true;
    }
    if (FileExists(chosen + "data\\" + packageFile)) {
      st.DataFolder = st.PluginDataFolder = chosen + "data\\";
      return true;
    }
  }
}

// Binds the script command names to their handlers, which stay in the anonymous namespace.
void RegisterInstallerCommands(TCommandTable& t) {
  t.Attach("Apply Changes", ApplyChanges);
  t.Attach("Apply Patch", ApplyPatch);
  t.Attach("Transform Instance", TransformInstance);
  t.Attach("Is MSI Setup Installed", IsMsiSetupInstalled);
}

}  // namespace tarn
