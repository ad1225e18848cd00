// The script engine's entry on Windows: start-up sequence, bootstrap, the loop's
// per-line refresh and error display, and the end of the run.
#include <windows.h>
#include "common/win32/MessagePump.h"

#include "common/win32/RegistryKey.h"
#include "platform/Platform.h"
#include "platform/Wow64.h"
#include "dialogs/DialogRegistry.h"
#include "common/Strings.h"
#include "common/win32/WinFiles.h"
#include "script/BuiltinTexts.h"
#include "launcher/Composition.h"
#include "launcher/win32/LanguageSelection.h"
#include "launcher/win32/Launcher.h"
#include "script/LauncherState.h"
#include "common/win32/TraceLog.h"
#include "installer/ComponentTable.h"
#include "installer/InstallRules.h"
#include "installer/win32/MsiLib.h"
#include "installer/win32/MsiThread.h"
#include "installer/win32/SourceLocation.h"
#include "plugins/win32/PluginCommand.h"
#include "script/BootstrapRules.h"
#include "installer/win32/CacheData.h"
#include "script/CommandTable.h"
#include "installer/win32/EngineCache.h"
#include "script/PackageBound.h"
#include "script/Registrations.h"
#include "script/ScriptEngine.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"
#include "variables/PredefinedVariables.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"
#include "media/MediaFetch.h"
#include "media/win32/MediaCommands.h"

namespace tarn {

namespace {

ISystemInfo& System() { return *Platform().system; }

TLauncherFacts Facts(const TLauncherState& st, TVariableManager& store) {
  TLauncherFacts f;
  f.exeFile = st.ExePath;
  f.productTitle = st.Stub.Title;
  f.productVersion = st.Stub.Version;
  f.company = st.Stub.Company;
  f.defaultTargetDir = store.GetVariable("TARGETDIR");
  f.silent = st.Silent;
  f.logPath = st.CommandLine.LogPath;
  f.commandLineTail = st.CommandLine.Tail;
  f.mediaSwitchPath = st.CommandLine.SfxPath;
  f.groupPolicyPath = st.CommandLine.GpoPath;
  f.tempFolder = st.TempFolder;
  f.supportFolder = st.SupportFolder;
  f.msiFile = st.PackagePath;
  return f;
}

// Product identity for this run: the stub data, or "instance.dat" beside the engine
// (only its non-empty lines count).
bool ReadIdentity(const TLauncherState& st) {
  TEngineCacheState& c = EngineCache();
  c.ProductGuid = st.Stub.ProductGuid;
  c.RevisionGuid = st.Stub.RevisionGuid;
  c.Title = st.Stub.Title;
  std::string text;
  if (!ReadWholeFile(st.SetupFolder + "instance.dat", &text)) return false;
  std::vector<std::string> lines = SplitLines(text);
  if (lines.size() > 0 && !lines[0].empty()) c.ProductGuid = lines[0];
  if (lines.size() > 1 && !lines[1].empty()) c.RevisionGuid = lines[1];
  if (lines.size() > 2 && !lines[2].empty()) c.Title = lines[2];
  return true;
}

// Maintenance detection for the run's identity (the stub data's, the instance
// file's or, after Transform Instance, a new one).
void DetectMaintenance(bool instanceFile) {
  TLauncherState& st = Launcher();
  TVariableManager& store = Variables();
  TEngineCacheState& c = EngineCache();
  store.DefineVariable("PRODUCTCODE", c.ProductGuid, kOriginBootstrap);
  store.DefineVariable("REVISIONCODE", c.RevisionGuid, kOriginBootstrap);
  std::string defaultTarget = DefaultTargetDir(System(), c.Title);
  bool admin = System().InstallsForAllUsers();
  std::string cacheFolder = EngineCacheFolder(admin);
  store.DefineVariable("UNINSTALLLINK", cacheFolder.empty() ? "" : cacheFolder + ExtractFileName(st.ExePath),
                       kOriginBootstrap);
  store.DefineVariable("ENGINECACHE", cacheFolder, kOriginBootstrap);
  st.DataFolder = st.Stub.BuildMode == 2 && !cacheFolder.empty() ? cacheFolder : st.StartDataFolder;
  st.PluginDataFolder = st.DataFolder;
  store.DefineVariable("DATADIR", st.DataFolder, kOriginBootstrap);

  bool installed = false;
  std::optional<std::string> packageCode;
  if (auto state = MsiProductState(c.ProductGuid); state && *state == kInstallStateDefault) {
    installed = true;
    packageCode = MsiProductInfo(c.ProductGuid, "PackageCode");
  }
  const TBootstrapDecision d =
      DecideBootstrap(installed, packageCode, c.RevisionGuid,
                      st.Stub.SubstituteCompilerVariables("#LOADOLDDATA#") == "TRUE", instanceFile);
  const bool maintenance = d.maintenance;
  store.DefineVariable("NEEDSUPGRADE", BoolText(d.needsUpgrade), kOriginBootstrap);
  store.DefineVariable("MAINTENANCE", BoolText(maintenance), kOriginBootstrap);

  std::string dat = cacheFolder.empty() ? "" : cacheFolder + st.BaseName + ".dat";
  std::string par = cacheFolder.empty() ? "" : cacheFolder + st.BaseName + ".par";
  if (maintenance) {
    if (!dat.empty() && LoadCacheData(dat, false))
      ComponentTable().SetInstalledSizeTotal(ComponentTable().SelectedSizeSum());
    if (!par.empty()) LoadPropertyPairs(par);
  } else {
    ResetComponentsForInstall();
    ScriptState().PropertyPairs.clear();
    store.DefineVariable("TARGETDIR", defaultTarget, kOriginBootstrap);
    store.DefineVariable("STARTMENU", c.Title, kOriginBootstrap);
    store.DefineVariable("ALLUSERS", BoolText(admin), kOriginBootstrap);
    if (!dat.empty() && FileExists(dat)) LoadCacheData(dat, false);
  }
  if (d.loadOldData) LoadOldVersionData();
  store.DefineVariable("NEWINSTANCE", BoolText(d.newInstance), kOriginInitialization);
}

void Bootstrap() { DetectMaintenance(ReadIdentity(Launcher())); }

// Deletes the resume entry that "Reboot and Resume" wrote (value named by the first
// eight hexadecimal digits of the product GUID), under both roots.
void RemoveResumeEntry(const std::string& productGuid) {
  if (productGuid.size() < 9) return;
  std::string name = productGuid.substr(1, 8);
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    TRegistryKey::Open(root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", KEY_SET_VALUE,
                       DefaultRegistryView(IsWow64()))
        .DeleteValue(name.c_str());
}

// A patch finds the installed product's engine cache through its uninstall entry
// and takes over its component state and property pairs.
void PatchStart() {
  TLauncherState& st = Launcher();
  std::string title = Variables().GetVariable("TITLE");
  std::string key = UninstallKeyPath(title);
  if (key.empty()) return;
  std::string link;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    link = TRegistryKey::Open(root, key, KEY_QUERY_VALUE, DefaultRegistryView(IsWow64()))
               .ReadString("UninstallString")
               .value_or(std::string());
    if (!link.empty()) break;
  }
  std::string folder = ExtractFilePath(UninstallStringProgram(link));
  std::string name = ExtractFileName(ExcludeTrailingBackslash(folder));
  if (!IsSingleFolderName(name)) return;
  EngineCache().InstalledCacheFolderName = name;
  if (LoadCacheData(folder + st.BaseName + ".dat", false))
    ComponentTable().SetInstalledSizeTotal(ComponentTable().SelectedSizeSum());
  LoadPropertyPairs(folder + st.BaseName + ".par");
}

// The drive of `folder` is not a fixed disk and the folder is gone: the media was removed.
bool MediaRemoved(const std::string& folder) {
  if (folder.size() < 2 || folder[1] != ':') return false;
  std::string root = folder.substr(0, 2) + "\\";
  return GetDriveTypeA(root.c_str()) != DRIVE_FIXED && !DirectoryExists(folder);
}

}  // namespace

// Every command whose handler the Win32 layer attaches.
void RegisterWindowsCommands(TCommandTable& t) {
  RegisterTerminationCommands(t);
  RegisterRegistryCommands(t);
  RegisterInstallerCommands(t);
  RegisterNotifyCommands(t);
  RegisterMediaCommands(t);
}

void RunScriptEngine(TLauncherState& st) {
  TVariableManager& store = Variables();
  TScriptState& s = ScriptState();
  ComposeCommands(RegisterWindowsCommands);  // describes every command and attaches the handlers

  Trace("    <Variables>");
  s.Reset();
  ResetPlatform();
  Trace("    </Variables>");

  Trace("    <CompileScript>");
  TCheckResult check = CheckScript(st.Stub, store, &s.ReachMarks);
  if (!check.Ok()) {
    Trace("    Script check failed (" + std::to_string(check.Result) + "): " + check.Message);
    // On purpose an immediate end: no message box, no clean-up, no closing tags. The
    // packer refuses such scripts, so only a damaged or hand-edited setup gets here,
    // and its support folder is left for whoever investigates it.
    ExitProcess(314);
  }
  Trace("    </CompileScript>");

  store.ClearVariables();
  ResetComponents();
  ComponentTable().SetSizeList(st.Stub.ComponentSizeList.Items());
  DefineThreadVariables(store);
  ApplyDefinitions(store, PreInitializationDefinitions(Facts(st, store), System()));

  Trace("    <BootStrap>");
  Bootstrap();
  Trace("    </BootStrap>");

  BuildLabelTable(st.Stub);
  std::string msp = ExtractFilePath(st.PackagePath) + StripFinalExtension(ExtractFileName(st.PackagePath)) + ".msp";
  if (!FileExists(st.PackagePath) && !FileExists(msp)) return;

  Trace("    <voxl>");
  DefineComponent(kPredefinedComponent, std::string(), true);
  ApplyDefinitions(store, InitializationDefinitions(Facts(st, store), System()));
  if (FileExists(msp)) PatchStart();
  RemoveResumeEntry(st.Stub.ProductGuid);
  ResetReachedProperties(st.Stub);
  if (SelectLanguageAtStartup(st, store, EngineCacheFolder(IsTrue(store.GetVariable("ALLUSERS"))), FileExists(msp)) ==
      TLanguageSelection::Cancelled) {
    // The user cancelled before any command ran: nothing was installed, which a
    // caller must not read as success (1602: the user ended the installation).
    if (st.ExitCode == 0) st.ExitCode = 1602;
    RunExitCleanup();
    return;
  }

  std::vector<std::string> pairs;
  for (const auto& [name, value] : st.CommandLine.Variables) {
    pairs.push_back(name);
    pairs.push_back(value);
  }
  store.SetCommandLineVariables(pairs);
  InjectCommandLineVariables(store, pairs);

  MaintenanceDetector() = [] { DetectMaintenance(false); };
  TLoopHooks hooks;
  hooks.processMessages = PumpPendingMessages;
  hooks.refresh = [&st, &store] {
    SetTraceLogPath(store.GetVariable("LOGGED"));
    st.Silent = IsTrue(store.GetVariable("SILENT"));
    store.SetSilent(st.Silent);
    st.Title = store.GetVariable("TITLE");
    st.Logo = store.GetVariable("VOXLLOGO") == "TRUE";
    std::string override = store.GetVariable("OVERRIDECACHE");
    if (!override.empty() && override != EngineCache().LastOverride) RelocateCache(override, Bootstrap);
    RefreshDateTime(store, System());
    RefreshLanguage(st, store);
    RefreshCacheVariables();
  };
  hooks.beforeDispatch = [&store](size_t) {
    // A confirmed cancel in the current dialog reaches the script as ABORT.
    store.SetVariable("ABORT", BoolText(CancelRequested() == -1), kOriginCancelState);
    if (IUserInterface* ui = Platform().ui) ui->RefreshLineProgress();
  };
  hooks.showError = [&st](const std::string& message) {
    // A failed script must not report success to a silent deployment.
    if (st.ExitCode == 0) st.ExitCode = 1603;
    if (!st.Silent)
      MessageBoxA(nullptr, message.c_str(), WizardCaption(st.Title, st.Logo).c_str(), MB_OK | MB_ICONERROR);
  };
  hooks.trace = [](const std::string& tag) { Trace(tag); };
  hooks.plugin = [](size_t line, const std::string&) { RunPluginLine(line); };
  TPluginServices& plugins = PluginServices();
  plugins.installedSourceFolder = [&store] { return SourceFolderFromRegistration(store); };
  plugins.fetchMediaBlock = [](const std::string& block) {
    ILineMedia* media = Platform().media;
    if (!media) return;
    try {
      media->FetchMediaBlock(block);
    } catch (const TMediaFetchError& e) {
      throw TScriptError(e.what());  // ends the plug-in line as a run-time error
    }
  };
  plugins.askForSources = [&st]() -> std::optional<std::string> {
    if (!LocateSources(st, ExtractFileName(st.PackagePath))) return std::nullopt;
    return st.DataFolder;
  };
  AddExitCleanup(FreeDialogs);
  hooks.exitCleanup = RunExitCleanup;

  TLoopEnd end = RunScriptLoop(st.Stub, store, hooks);
  // A silent deployment reads the outcome of the last install from the exit code.
  if (s.InstallRan) {
    TLastInstall last{true, static_cast<TInstallOutcome>(s.InstallOutcome), s.InstallerCode};
    st.ExitCode = DeploymentExitCode(st.ExitCode, last, !(s.RestartRequested && !st.NoRestart));
  }
  if ((end == TLoopEnd::Normal || end == TLoopEnd::Terminated) && MediaRemoved(store.GetVariable("EXEDIR"))) {
    EndOfRunUpdate();
    PrematureEjectShutdown();
  }
  EndOfRunUpdate();
}

}  // namespace tarn
