// The script engine's entry on Windows: start-up sequence, bootstrap, the loop's
// per-line refresh and error display, and the end of the run.
#include <windows.h>

#include "commands/Wow64.h"
#include "common/Strings.h"
#include "common/WinFiles.h"
#include "launcher/BuiltinTexts.h"
#include "launcher/Launcher.h"
#include "launcher/LauncherState.h"
#include "launcher/TraceLog.h"
#include "script/CommandTable.h"
#include "script/PackageBound.h"
#include "script/Registrations.h"
#include "script/ScriptEngine.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"
#include "variables/PredefinedVariables.h"
#include "variables/VariableManager.h"
#include "variables/WinSystemInfo.h"

namespace tarn {

namespace {

// One system-information object is created on first call and shared by the defaults, the
// definition lists and the date refresh of the whole run.
TWin32SystemInfo& System() {
  static TWin32SystemInfo info;
  return info;
}

// The default target folder is read from the store at call time, so the call before Bootstrap and
// the one after it can see different TARGETDIR values.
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

// Product identity for this run: the stub data, or "instance.dat" beside the engine.
struct Identity {
  std::string product, revision, title;
  bool fromInstanceFile = false;
};

Identity ReadIdentity(const TLauncherState& st) {
  Identity id{st.Stub.ProductGuid, st.Stub.RevisionGuid, st.Stub.Title, false};
  std::string text;
  if (ReadWholeFile(st.SetupFolder + "instance.dat", &text)) {
    id.fromInstanceFile = true;
    std::vector<std::string> lines = SplitLines(text);
    // Only non-empty lines replace the built-in identity.
    if (lines.size() > 0 && !lines[0].empty()) id.product = lines[0];
    if (lines.size() > 1 && !lines[1].empty()) id.revision = lines[1];
    if (lines.size() > 2 && !lines[2].empty()) id.title = lines[2];
  }
  return id;
}

// TARGETDIR comes from the title (possibly the instance file's) through DefaultTargetDir, and
// STARTMENU is that title. Every value but NEWINSTANCE carries the bootstrap origin.
void Bootstrap(TLauncherState& st, TVariableManager& store) {
  Identity id = ReadIdentity(st);
  store.DefineVariable("PRODUCTCODE", id.product, kOriginBootstrap);
  store.DefineVariable("REVISIONCODE", id.revision, kOriginBootstrap);
  std::string target = DefaultTargetDir(System(), id.title);
  store.DefineVariable("DATADIR", st.DataFolder, kOriginBootstrap);
  store.DefineVariable("NEEDSUPGRADE", "FALSE", kOriginBootstrap);
  store.DefineVariable("MAINTENANCE", "FALSE", kOriginBootstrap);
  store.DefineVariable("TARGETDIR", target, kOriginBootstrap);
  store.DefineVariable("STARTMENU", id.title, kOriginBootstrap);
  store.DefineVariable("ALLUSERS", BoolText(System().InstallsForAllUsers()), kOriginBootstrap);
  store.DefineVariable("NEWINSTANCE", "FALSE", kOriginInitialization);
}

// Deletes the resume entry that "Reboot and Resume" wrote (value named by the first
// eight hexadecimal digits of the product GUID), under both roots.
void RemoveResumeEntry(const std::string& productGuid) {
  // substr(1, 8) skips the first character, the opening brace in "{12345678-...}", giving
  // "12345678"; shorter texts leave both roots untouched.
  if (productGuid.size() < 9) return;
  std::string name = productGuid.substr(1, 8);
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY key;
    // A root whose Run key cannot be opened is passed over; the registry view follows the WOW64
    // state.
    if (RegOpenKeyExA(root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                      KEY_SET_VALUE | DefaultRegistryView(IsWow64()), &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, name.c_str());
      RegCloseKey(key);
    }
  }
}

void ProcessMessages() {
  MSG msg;
  // Drains every message already queued and returns without waiting for new ones.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The drive of `folder` is not a fixed disk and the folder is gone: the media was removed.
bool MediaRemoved(const std::string& folder) {
  // Only drive-letter paths count: "E:\setup" tests root "E:\", while UNC and relative paths give
  // false.
  if (folder.size() < 2 || folder[1] != ':') return false;
  std::string root = folder.substr(0, 2) + "\\";
  return GetDriveTypeA(root.c_str()) != DRIVE_FIXED && !DirectoryExists(folder);
}

}  // namespace

// The order matters: state reset, script check, a cleared store, pre-initialization definitions,
// bootstrap and labels come first, then initialization definitions and command-line variables,
// then the loop.
void RunScriptEngine(TLauncherState& st) {
  TVariableManager& store = Variables();
  TScriptState& s = ScriptState();
  SetWow64Platform(&Win32Wow64Platform());
  SetPlatformCommandRegistrar(RegisterWindowsCommands);

  Trace("    <Variables>");
  s.Reset();
  ResetPlatform();
  Trace("    </Variables>");

  Trace("    <CompileScript>");
  TCheckResult check = CheckScript(st.Stub, store, &s.ReachMarks);
  if (!check.Ok()) {
    Trace("    Script check failed (" + std::to_string(check.Result) + "): " + check.Message);
    // A failed check ends the process at once, before any variable is defined or the loop runs.
    ExitProcess(314);
  }
  Trace("    </CompileScript>");

  // The check was given the store, so the store is emptied before the run's own definitions.
  store.ClearVariables();
  DefineThreadVariables(store);
  ApplyDefinitions(store, PreInitializationDefinitions(Facts(st, store), System()));

  Trace("    <BootStrap>");
  Bootstrap(st, store);
  Trace("    </BootStrap>");

  BuildLabelTable(st.Stub);
  // Example: "C:\t\app.msi" gives "C:\t\app.msp"; when neither file exists the run ends here
  // without the loop.
  std::string msp = ExtractFilePath(st.PackagePath) + StripFinalExtension(ExtractFileName(st.PackagePath)) + ".msp";
  if (!FileExists(st.PackagePath) && !FileExists(msp)) return;

  Trace("    <voxl>");
  ApplyDefinitions(store, InitializationDefinitions(Facts(st, store), System()));
  RemoveResumeEntry(st.Stub.ProductGuid);
  ResetReachedProperties(st.Stub);

  // Flattens the command-line variables into alternating name and value entries, the form both
  // store calls take.
  std::vector<std::string> pairs;
  for (const auto& [name, value] : st.CommandLine.Variables) {
    pairs.push_back(name);
    pairs.push_back(value);
  }
  store.SetCommandLineVariables(pairs);
  InjectCommandLineVariables(store, pairs);

  TLoopHooks hooks;
  hooks.processMessages = ProcessMessages;
  // The loop calls this to copy variables that script lines may change back into the launcher
  // state; VOXLLOGO counts only as exact "TRUE", while SILENT goes through IsTrue.
  hooks.refresh = [&st, &store] {
    SetTraceLogPath(store.GetVariable("LOGGED"));
    st.Silent = IsTrue(store.GetVariable("SILENT"));
    store.SetSilent(st.Silent);
    st.Title = store.GetVariable("TITLE");
    st.Logo = store.GetVariable("VOXLLOGO") == "TRUE";
    RefreshDateTime(store, System());
  };
  // ABORT is set to false before each dispatched line, so whatever value it held is overwritten.
  hooks.beforeDispatch = [&store](size_t) { store.SetVariable("ABORT", BoolText(false), kOriginCancelState); };
  hooks.showError = [&st](const std::string& message) {
    // A failed script must not report success to a silent deployment.
    if (st.ExitCode == 0) st.ExitCode = 1603;
    if (!st.Silent)
      MessageBoxA(nullptr, message.c_str(), WizardCaption(st.Title, st.Logo).c_str(), MB_OK | MB_ICONERROR);
  };
  hooks.trace = [](const std::string& tag) { Trace(tag); };
  hooks.exitCleanup = RunExitCleanup;

  TLoopEnd end = RunScriptLoop(st.Stub, store, hooks);
  // The removed-media check runs only after a normal or terminated end, on the folder that EXEDIR
  // names.
  if ((end == TLoopEnd::Normal || end == TLoopEnd::Terminated) && MediaRemoved(store.GetVariable("EXEDIR")))
    PrematureEjectShutdown();
}

}  // namespace tarn
