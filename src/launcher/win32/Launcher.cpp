#include "common/win32/OsVersion.h"
#include "launcher/win32/Launcher.h"

#include <windows.h>

#include <exception>
#include <optional>
#include <stdexcept>

#include "common/Strings.h"
#include "common/win32/WinFiles.h"
#include "dialogs/DialogRegistry.h"
#include "installer/ComponentTable.h"
#include "dialogs/win32/FeatureMenu.h"
#include "dialogs/win32/WinDialogHost.h"
#include "launcher/ComponentChoices.h"
#include "dialogs/win32/WinDialogManager.h"
#include "dialogs/win32/WinForm.h"
#include "script/BuiltinTexts.h"
#include "launcher/win32/CrashGuard.h"
#include "launcher/win32/SetupForms.h"
#include "dialogs/win32/WinTray.h"
#include "script/Languages.h"
#include "script/LauncherState.h"
#include "common/win32/TraceLog.h"
#include "media/win32/ArchiveWrapper.h"
#include "media/win32/MediaCommands.h"
#include "installer/win32/EngineCache.h"
#include "variables/VariableManager.h"
#include "platform/Platform.h"
#include "script/ScriptEngine.h"
#include "script/ScriptState.h"

namespace tarn {

namespace {

// A start-up end with a fixed exit code; skips the clean-up and the closing tags.
struct EarlyExit {
  int code;
};

// The splash and the preparing form, while the launcher prepares the run.
TSetupForms& StartupForms() {
  static TSetupForms forms;
  return forms;
}

void LauncherMessage(const std::string& text) {
  if (Launcher().Silent) return;
  MessageBoxA(StartupForms().Preparing(), text.c_str(), WizardCaption(std::string(), false).c_str(), MB_OK | MB_ICONERROR);
}

void BindToFirstProcessor() {
  using SetAffinityFn = BOOL(WINAPI*)(HANDLE, DWORD_PTR);
  HMODULE k = GetModuleHandleA("kernel32.dll");
  auto fn = k ? reinterpret_cast<SetAffinityFn>(GetProcAddress(k, "SetProcessAffinityMask")) : nullptr;
  if (fn) fn(GetCurrentProcess(), 1);
}

std::string EnglishLanguageName(int langId) {
  char buf[128];
  int n = GetLocaleInfoA(MAKELCID(langId, SORT_DEFAULT), LOCALE_SENGLANGUAGE, buf, sizeof buf);
  return n > 0 ? std::string(buf) : std::string();
}

// The user's language as the built-in text loader names it.
std::string UserLanguageName() {
  char buf[16];
  int id = 0;
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE, buf, sizeof buf) > 0)
    id = static_cast<int>(strtol(buf, nullptr, 16));
  return LanguageNameOfId(std::to_string(id), EnglishLanguageName);
}

// The headers of a program image, enough to find where its sections end.
constexpr size_t kImageHeaderBytes = 64 * 1024;

// Where the data appended to a program image begins (its sections' end) and the
// file's size; nullopt when the file cannot be read or is no program image.
std::optional<uint64_t> AppendedDataOffset(const std::string& path, uint64_t* fileSize) {
  std::string head;
  if (!ReadFileRange(path, 0, kImageHeaderBytes, &head, fileSize)) return std::nullopt;
  return ComputeStubSize(reinterpret_cast<const uint8_t*>(head.data()), head.size());
}

// Built-in texts from the language file appended to oru.lib (behind its image).
void LoadLanguageFile(const std::string& libraryPath) {
  uint64_t fileSize = 0;
  auto offset = AppendedDataOffset(libraryPath, &fileSize);
  if (!offset || *offset >= fileSize) return;
  constexpr size_t kMaxLanguageFile = 64u << 20;  // far above any real table of texts
  std::string text;
  if (!ReadFileRange(libraryPath, *offset, kMaxLanguageFile, &text)) return;
  LoadBuiltinTexts(text, UserLanguageName());
}

std::string SystemTempFolder() {
  char buf[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  std::string t = (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string("C:\\");
  t = IncludeTrailingBackslash(t);
  ForceDirectories(t);
  return t;
}

// The first temporary-folder + "oruN" that this process creates itself: a name taken by
// a file, an existing folder or a racing instance just moves on to the next N.
std::string CreateSupportFolder(const std::string& temp) {
  for (unsigned n = 1; n < 100000; ++n) {
    std::string dir = temp + "oru" + std::to_string(n);
    if (CreateDirectoryA(dir.c_str(), nullptr)) return dir + "\\";
    DWORD e = GetLastError();
    if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS && e != ERROR_ACCESS_DENIED)
      throw std::runtime_error("Unable to create the support folder \"" + dir + "\": error " + std::to_string(e));
  }
  throw std::runtime_error("Unable to create a support folder in \"" + temp + "\"");
}

void ReadStubData(TLauncherState& st) {
  Trace("    <StubSize>");
  uint64_t fileSize = 0;
  auto offset = AppendedDataOffset(st.ExePath, &fileSize);
  if (!offset) {
    std::string probe;
    if (!ReadFileRange(st.ExePath, 0, 1, &probe)) throw std::runtime_error("Unable to read \"" + st.ExePath + "\"");
    throw std::runtime_error("\"" + st.ExePath + "\" is not a valid program image");
  }
  if (*offset >= fileSize) {
    LauncherMessage("For internal use only");
    throw EarlyExit{13};
  }
  Trace("    </StubSize>");
  // The stub data is parsed straight from the file: no shared temporary copy, and
  // only as much is read as the lists take (whatever follows them stays unread).
  Trace("    <StubData>");
  const uint64_t available = fileSize - *offset;
  constexpr size_t kFirstRead = 1u << 20, kMaxStubData = 256u << 20;
  std::optional<TStubData> stub;
  std::string text;
  for (size_t want = kFirstRead;; want *= 4) {
    if (!ReadFileRange(st.ExePath, *offset, want, &text))
      throw std::runtime_error("Unable to read the stub data of \"" + st.ExePath + "\"");
    bool complete = text.size() >= available;
    try {
      stub = ParseStubDataPrefix(text, complete);
    } catch (const StubDataError& e) {
      throw std::runtime_error(e.what());
    }
    if (stub) break;
    if (want >= kMaxStubData)
      throw std::runtime_error("Stub data is malformed: its lists do not end within " +
                               std::to_string(kMaxStubData >> 20) + " MB");
  }
  Trace("    </StubData>");
  Trace("    <GlobalLists>");
  st.Stub = std::move(*stub);
  Trace("    </GlobalLists>");
}

void ExtractSupportArchive(TLauncherState& st) {
  Trace("    <ExtractArchive>");
  if (!FileExists(st.SupportArchivePath)) {
    LauncherMessage(BuiltinText(2));
    throw EarlyExit{14};
  }
  BindArchiveLibrary(st.SetupFolder + "oru.lib");
  std::string error;
  if (!ExtractArchiveEntries(st.SupportArchivePath, std::string(), st.SupportFolder, true, true, &error)) {
    LauncherMessage(BuiltinText(3));
    throw EarlyExit{15};
  }
  Trace("    </ExtractArchive>");
}

void CopyPackages(TLauncherState& st) {
  Trace("    <ExtractResource>");
  std::string msi = st.SetupFolder + st.BaseName + ".msi";
  std::string msp = st.SetupFolder + st.BaseName + ".msp";
  if (!FileExists(msi) && !FileExists(msp)) {
    LauncherMessage(BuiltinText(4));
    throw EarlyExit{16};
  }
  Trace("    </ExtractResource>");
  Trace("    <ResourcePath>");
  for (const std::string& src : {msi, msp}) {
    if (!FileExists(src)) continue;
    std::string dst = st.SupportFolder + ExtractFileName(src);
    if (!CopyFileA(src.c_str(), dst.c_str(), FALSE))
      throw std::runtime_error("Unable to copy \"" + src + "\" to \"" + dst + "\"");
    SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  Trace("    </ResourcePath>");
}

// One dialog design per enabled "Display Dialog" line, keyed by the line index. A
// missing or broken design raises an error: a start-up failure with exit code 11.
void PreloadDialogs(TLauncherState& st) {
  Trace("    <Dialogs>");
  auto preloaded = [&st](size_t i) { return st.Stub.CommandList[i] == "Display Dialog" && st.Stub.LineEnabled(i); };
  int count = 0;
  for (size_t i = 0; i < st.Stub.LineCount(); ++i) count += preloaded(i) ? 1 : 0;
  StartupForms().StartProgress(count);
  InitDialogs(st.SupportFolder);
  for (size_t i = 0; i < st.Stub.LineCount(); ++i) {
    if (!preloaded(i)) continue;
    LoadDialog(static_cast<int>(i), st.SupportFolder + st.Stub.LineParameter(i, 1) + ".dfm");
    StartupForms().Step();
  }
  Trace("    </Dialogs>");
}

void RemoveSupportFolder(TLauncherState& st) {
  Trace("  <CachedSupportDir>");
  if (!st.SupportFolder.empty() && DirectoryExists(st.SupportFolder)) RemoveFolderTree(st.SupportFolder);
  Trace("  </CachedSupportDir>");
}

void EnableShutdownPrivilege() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES tp = {};
  if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid)) {
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
  }
  CloseHandle(token);
}

}  // namespace

void MakeRestartRequest() {
  TLauncherState& st = Launcher();
  if (!ScriptState().RestartRequested) return;
  ScriptState().RestartRequested = false;
  if (st.NoRestart) {
    Trace("  <RestartSuppressed>");
    Trace("  </RestartSuppressed>");
    return;
  }
  if (OsVersion().known && IsWindowsNt()) EnableShutdownPrivilege();
  ExitWindowsEx(EWX_REBOOT, 0);
}

void PrematureEjectShutdown() {
  TLauncherState& st = Launcher();
  Trace("  </RunScript>");
  HideTrayIcon();
  Trace("  <Free>");
  st.Stub = TStubData();
  Trace("  </Free>");
  RemoveSupportFolder(st);
  Trace("  <RemovableMediaPrematureEject>");
  Trace("  </RemovableMediaPrematureEject>");
  MakeRestartRequest();
  Trace("</Tarnwickdale>");
  ExitProcess(static_cast<UINT>(st.ExitCode));
}

int RunLauncher() {
  TLauncherState& st = Launcher();
  // The composition root: the Windows implementations of every platform service,
  // installed once before anything else runs; the wizard's dialogs are live
  // windows (created only when a dialog is first shown).
  TComponentFacts facts;
  facts.description = [](const std::string& path) -> std::optional<std::string> {
    if (!ComponentExists(path)) return std::nullopt;
    return ComponentDescription(path);
  };
  facts.size = [](const std::string& path) -> std::optional<int64_t> {
    if (!ComponentExists(path)) return std::nullopt;
    return ComponentSize(path);
  };
  facts.spaceRequired = []() -> std::optional<int64_t> { return TotalSelectedSize(); };
  static TTableChoices choices(ComponentTable());
  facts.fillFeatureTree = [](TComponent& tree) { BuildFeatureTree(tree, choices); };
  facts.fillComponentList = [](TComponent& list) { BuildComponentList(list, choices); };
  facts.takeComponentChecks = [](TComponent& list) { TakeComponentChecks(list, choices); };
  facts.featureMenu = [](TComponent& tree, bool byKey) { ShowFeatureMenu(tree, choices, byKey); };
  static TWinDialogHost dialogHost(std::move(facts));
  static TWinDialogManager dialogManager(dialogHost);
  TPlatform platform = Win32Platform();
  platform.dialogs = &dialogManager;
  platform.ui = &dialogManager;  // the progress display of Set Variable and of the loop
  // Web media blocks: fetched into the engine cache of the current ALLUSERS choice.
  platform.media = &WinMediaHost([] { return EngineCacheFolder(IsTrue(Variables().GetVariable("ALLUSERS"))); });
  InstallPlatform(platform);
  Dialogs().SetFactory(BuildWinForm);
  SetFileApisToANSI();
  BindToFirstProcessor();

  st.ExePath = ModuleFileName();
  st.SetupFolder = ExtractFilePath(st.ExePath);
  st.BaseName = StripFinalExtension(ExtractFileName(st.ExePath));
  st.TempFolder = SystemTempFolder();
  st.SupportArchivePath = st.SetupFolder + st.BaseName + ".res";

  LoadLanguageFile(st.SetupFolder + "oru.lib");

  st.CommandLine = ParseCommandLine(GetCommandLineA());
  st.Silent = st.CommandLine.Silent;
  st.NoRestart = st.CommandLine.NoRestart;
  SetTraceLogPath(st.CommandLine.LogPath);

  Trace("<Tarnwickdale>");
  Trace("  <SetupSplash>");
  if (!st.Silent && !st.CommandLine.Update)
    StartupForms().Show(st.SetupFolder + "setup.bmp", BuiltinText(23), BuiltinText(24));
  try {
    ReadStubData(st);
    Trace("    <SupportDir>");
    st.SupportFolder = CreateSupportFolder(st.TempFolder);
    Trace("    </SupportDir>");
    ExtractSupportArchive(st);
    CopyPackages(st);
    st.PackagePath = st.SupportFolder + st.BaseName + ".msi";
    st.DataFolder = st.StartDataFolder = st.SetupFolder + "data\\";
    PreloadDialogs(st);
    StartupForms().Close();
    Trace("  </SetupSplash>");
    Trace("  <RunScript>");
    SetRunPhase(TRunPhase::Script);
    RunScriptEngine(st);
    HideTrayIcon();
    SetRunPhase(TRunPhase::StartUp);
    Trace("  </RunScript>");
    Trace("  <Free>");
    st.Stub = TStubData();
    FreeDialogs();
    Trace("  </Free>");
  } catch (const EarlyExit& e) {
    StartupForms().Close();
    // These ends skip the closing tags, but a support folder they created, empty
    // or partly filled, goes as in the normal shutdown: every failed run left one.
    if (!st.SupportFolder.empty() && DirectoryExists(st.SupportFolder)) RemoveFolderTree(st.SupportFolder);
    return e.code;
  } catch (const std::exception& e) {
    LauncherMessage(BuiltinText(5) + e.what());
    st.ExitCode = 11;
  } catch (...) {
    LauncherMessage(BuiltinText(5) + "unknown error");
    st.ExitCode = 11;
  }
  StartupForms().Close();
  HideTrayIcon();
  RemoveSupportFolder(st);
  // A restart request is the engine's last act: everything above has finished.
  MakeRestartRequest();
  Trace("</Tarnwickdale>");
  return st.ExitCode;
}

}  // namespace tarn
