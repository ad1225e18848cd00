#include "plugins/win32/PluginCommand.h"

#include <windows.h>

#include <atomic>
#include <new>
#include <vector>

#include "common/Strings.h"
#include "common/win32/TraceLog.h"
#include "common/win32/WinFiles.h"
#include "common/win32/WorkerThread.h"
#include "platform/Wow64.h"
#include "plugins/PluginRules.h"
#include "plugins/win32/GuardedCall.h"
#include "script/BuiltinTexts.h"
#include "script/CommandTable.h"
#include "script/LauncherState.h"
#include "script/ScriptState.h"
#include "script/win32/WorkWait.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

constexpr int kSourcesMissingText = 18;   // "Original setup sources required to complete operation, sources not found"
constexpr int kGeneralFailureText = 19;   // "General setup failure"

// The one 32-bit cell whose address every call receives; the engine never touches it.
uint32_t g_pluginCell = 0;
// Set when the user confirmed a cancel during the current call; the progress
// callback answers 0 from then on.
std::atomic<bool> g_cancel{false};

// The progress callback offered to plug-ins (any thread).
int32_t __stdcall PluginProgress(int32_t percent, const char* text) {
  try {
    PublishProgress(Variables(), text ? std::string(text) : std::string(), 1, 100, percent);
  } catch (...) {
    // nothing may unwind into the plug-in's frames
  }
  return g_cancel.load() ? 0 : 1;
}

// TScriptThread's body: load, call twice, unload. Redirection off and the
// registry view on for this thread while the library runs.
TPluginCall CallPlugin(const std::string& path, uintptr_t owner, const std::string& variablesText,
                       const std::string& parameters) {
  TRedirectionOff redirection;
  TRegistryViewOn view;
  TPluginCall call;
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) {
    Trace("    Plug-in library not loaded: " + path + " (" + std::to_string(GetLastError()) + ")");
    return call;
  }
  if (void* entry = reinterpret_cast<void*>(GetProcAddress(library, "RunTimeExecute"))) {
    call.loaded = true;
    // Copies the plug-in may scribble on without touching the engine's own texts.
    std::vector<char> variables(variablesText.begin(), variablesText.end());
    variables.push_back('\0');
    std::vector<char> params(parameters.begin(), parameters.end());
    params.push_back('\0');
    uint32_t args[6] = {static_cast<uint32_t>(owner), reinterpret_cast<uintptr_t>(variables.data()),
                        reinterpret_cast<uintptr_t>(params.data()), reinterpret_cast<uintptr_t>(&PluginProgress),
                        reinterpret_cast<uintptr_t>(&g_pluginCell), 0};
    TGuardedOutcome first = GuardedStdcall6(entry, args);
    call.firstFailed = first.faulted;
    call.firstResult = first.result;
    if (first.faulted) Trace("    Plug-in failed in its first call: exception " + std::to_string(first.code));
    const size_t size = first.faulted ? 0 : PluginBufferSize(first.result);
    if (size > 0) {
      std::vector<char> buffer;
      try {
        buffer.resize(size);
      } catch (const std::bad_alloc&) {
        call.secondFailed = true;
      }
      if (!call.secondFailed) {
        args[5] = reinterpret_cast<uintptr_t>(buffer.data());
        TGuardedOutcome second = GuardedStdcall6(entry, args);
        call.secondFailed = second.faulted;
        if (second.faulted) Trace("    Plug-in failed in its second call: exception " + std::to_string(second.code));
        buffer[size - 1] = '\0';  // a plug-in that wrote no NUL ends at the buffer's end
        call.returnedText = BoundedPluginText(buffer.data(), size);
      }
    }
  } else {
    Trace("    Plug-in library without RunTimeExecute: " + path);
  }
  FreeLibrary(library);
  return call;
}

}  // namespace

TPluginServices& PluginServices() {
  static TPluginServices services;
  return services;
}

void RunPluginLine(size_t line) {
  TLauncherState& st = Launcher();
  TVariableManager& vars = Variables();
  const TPluginServices& services = PluginServices();
  const uintptr_t owner = ScriptState().Wizard.nonModalWindow;

  TPluginFolders folders;
  folders.supportFolder = st.SupportFolder;
  folders.dataFolder = st.DataFolder;
  folders.pluginDataFolder = st.PluginDataFolder;
  folders.packageFile = ExtractFileName(st.PackagePath);
  folders.packageSourceOverride = st.CommandLine.PackageSource;
  folders.buildMode = st.Stub.BuildMode;
  TPluginLocateHooks hooks;
  hooks.fileExists = [](const std::string& path) { return FileExists(path); };
  // A fetch in a web build re-targets the data folders: the library lies in the new one.
  hooks.fetchMediaBlock = [&](const std::string& block) {
    if (services.fetchMediaBlock) services.fetchMediaBlock(block);
    folders.dataFolder = st.DataFolder;
    folders.pluginDataFolder = st.PluginDataFolder;
  };
  hooks.installedSourceFolder = services.installedSourceFolder;
  hooks.askForSources = services.askForSources;
  TPluginLocation at =
      LocatePluginLibrary(st.Stub.MediaAssignList.At(static_cast<long long>(line)), st.Stub.LineParameter(line, 2),
                          folders, hooks);
  st.DataFolder = folders.dataFolder;
  st.PluginDataFolder = folders.pluginDataFolder;
  if (at.end == TPluginLocateEnd::SourcesMissing) throw TScriptError(BuiltinText(kSourcesMissingText));

  if (!FileExists(at.path)) {
    Trace("    Plug-in library missing: " + at.path);
    // Silent runs show no boxes; the line is skipped all the same.
    if (!vars.Silent())
      MessageBoxA(reinterpret_cast<HWND>(owner), MissingLibraryMessage().c_str(),
                  WizardCaption(st.Title, st.Logo).c_str(), MB_OK | MB_ICONERROR);
    return;
  }

  // The plug-in call request: exported before the thread starts, imported after it ended.
  const std::string variablesText = vars.ExportVariables();
  const std::string parameters = st.Stub.LineParameter(line, 1);
  TPluginCall call;
  g_cancel = false;
  {
    TWorkerThread scriptThread([&] { call = CallPlugin(at.path, owner, variablesText, parameters); });
    WaitForWork(scriptThread, vars.Silent(), [] { g_cancel = true; });
  }
  g_cancel = false;
  const std::string text = TextToImport(call, variablesText);
  if (text.empty()) throw TScriptError(BuiltinText(kGeneralFailureText));
  vars.ImportVariables(text);
}

}  // namespace tarn
