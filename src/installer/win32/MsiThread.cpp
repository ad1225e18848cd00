/*
 * Runs one Windows Installer operation on a worker thread while the script thread waits.
 * StartInstall copies the request, fills a TThreadState and starts ThreadBody. ThreadBody clears
 * temp packages, derives short folders, writes a hand-off file, applies package edits, gathers the
 * command-line inputs and calls RunInstaller with MessageHandler hooked in as the external UI. The
 * handler and the thread share the TThreadState and the process-wide counters, and publish
 * progress through the thread variables. A cancel reaches the installer through the cancelled
 * variable; when the thread ends it sets the finished variable, and StartInstall turns the flags
 * into an outcome.
 */
#include "installer/win32/MsiThread.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <vector>

#include "common/Diagnostics.h"
#include "common/Strings.h"
#include "common/win32/OsVersion.h"
#include "common/win32/RegistryKey.h"
#include "common/win32/TraceLog.h"
#include "common/win32/WinError.h"
#include "common/win32/WinFiles.h"
#include "common/win32/WorkerThread.h"
#include "installer/PackageEdits.h"
#include "installer/win32/EngineCache.h"
#include "installer/win32/MsiDatabase.h"
#include "installer/win32/MsiLib.h"
#include "platform/Wow64.h"
#include "script/BuiltinTexts.h"
#include "script/LauncherState.h"
#include "script/ScriptState.h"
#include "script/win32/WorkWait.h"
#include "variables/PredefinedVariables.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

constexpr DWORD kMessageFilter = 0x7FDF;         // fatal exit .. show dialog, without files in use
constexpr INSTALLUILEVEL kInternalLevel = static_cast<INSTALLUILEVEL>(0x102);  // none + source resolution
constexpr DWORD kLogMode = 0x3FDF;
constexpr DWORD kLogAttributes = 3;              // append, flush every line
constexpr DWORD kBusyRetryMs = 3141;
constexpr int kGeneralFailureText = 19;  // "General setup failure"

// The installer's counters live for the whole process.
TInstallProgress& Counters() {
  static TInstallProgress p;
  return p;
}

// What the install thread and its message handler share.
struct TThreadState {
  // Points at StartInstall's local copy of the request, which stays alive while StartInstall waits
  // for the thread.
  const TInstallRequest* request = nullptr;
  bool silent = false;
  std::string caption;
  HWND parent = nullptr;
  std::string progressText;
  // Set from the final installer code by SetErrorFromCode: a reboot code sets reboot rather than
  // error.
  bool reboot = false, error = false;
  bool userExit = false;  // the installer ended with 1602: the user cancelled in one of its boxes
  std::string errorText, lastMessage;
  unsigned installerCode = 0;
  // Derived folders.
  TCommandLineInputs line;
};

// Publishes the counters; true while the user has not cancelled.
bool PublishCounters(const std::string& text) {
  const TInstallProgress& p = Counters();
  PublishProgress(Variables(), text, p.minimum, p.total, p.position);
  // The cancelled variable must read exactly "FALSE"; any other value counts as a cancel.
  return Variables().GetVariable(kThCancelled) == "FALSE";
}

void ReportSteps(const std::string& text, int64_t position) { PublishProgress(Variables(), text, 0, 100, position); }

int WINAPI MessageHandler(LPVOID context, UINT type, LPCSTR message) {
  auto* s = static_cast<TThreadState*>(context);
  // The message kind is the top byte of the type. DecideMessage chooses, per kind, whether to
  // remember the text, show a box and update progress, and what to answer when no box is shown.
  const unsigned kind = type >> 24;
  const std::string text = message ? message : "";
  const TMessageDecision d = DecideMessage(kind);
  int answer = d.silentAnswer;
  // With no context, only the silent answer goes back and nothing is published.
  if (s) {
    if (d.remembersText) s->lastMessage = text;
    if (d.showBox && !s->silent) {
      std::string prefix = d.titleText ? BuiltinText(d.titleText) : std::string();
      answer = MessageBoxA(s->parent, MessageBoxText(prefix, text).c_str(), s->caption.c_str(),
                           MessageBoxStyle(type, d.icon));
    }
    if (d.actionStart) s->progressText = ActionStartText(text);
    if (d.actionData) {
      s->progressText = text;
      Counters().ApplyActionData();
    }
    if (d.progress) Counters().ApplyProgressMessage(text);
    // The current counters are published with the latest progress text, and the answer is combined
    // with whether the user has cancelled.
    answer = HandlerAnswer(answer, PublishCounters(s->progressText));
  }
  return answer;
}

// The short form of a folder; `quote` is set when the system gives none or the
// short form still has a blank.
std::string ShortFolder(const std::string& folder, bool* quote) {
  char buf[MAX_PATH];
  // GetShortPathNameA returns 0 on failure and the needed size when the buffer is too small, so
  // both cases keep the long folder and ask for quotes.
  DWORD n = GetShortPathNameA(folder.c_str(), buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) {
    *quote = true;
    return folder;
  }
  std::string s(buf, n);
  if (s.find(' ') != std::string::npos) *quote = true;
  return IncludeTrailingBackslash(s);
}

void ClearTempPackages(const std::string& productGuid) {
  // The match is on the upper-case GUID; values under the installer's TempPackages key whose names
  // contain it are deleted.
  std::string guid = UpperCase(productGuid);
  if (guid.empty()) return;
  TRegistryKey key = TRegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages",
                                        KEY_READ | KEY_WRITE, 0);
  if (!key) return;
  std::vector<std::string> names;
  // Names are collected first and deleted afterwards, from last to first, so deleting does not
  // shift the indexes the enumeration is still using.
  for (DWORD i = 0;; ++i) {
    char name[16384];
    DWORD size = sizeof name;
    if (RegEnumValueA(key.Handle(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    if (it->find(guid) != std::string::npos) key.DeleteValue(it->c_str());
}

// domain\account of the process token (NT); the logon name otherwise; empty when unknown.
std::string CurrentUserName() {
  if (!IsWindowsNt()) {
    char name[257];
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? std::string(name) : std::string();
  }
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::vector<char> info(512);
  DWORD size = 0;
  // The 512-byte buffer must hold the TOKEN_USER with its SID; if it is too small, the call fails
  // and the name is empty.
  bool ok = GetTokenInformation(token, TokenUser, info.data(), static_cast<DWORD>(info.size()), &size);
  CloseHandle(token);
  if (!ok) return {};
  char name[256], domain[256];
  DWORD nameSize = sizeof name, domainSize = sizeof domain;
  SID_NAME_USE use;
  if (!LookupAccountSidA(nullptr, reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, name, &nameSize, domain,
                         &domainSize, &use))
    return {};
  return std::string(domain) + "\\" + name;
}

std::string NowText() {
  char date[128] = "", time[128] = "";
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, sizeof time);
  return std::string(date) + " " + time;
}

void TraceInstallSection(const TThreadState& s) {
  const TInstallRequest& r = *s.request;
  // Writes a heading with the caption and time, then each item's heading, its value and a blank
  // line. This goes into the trace log before the installer starts appending its own log to the
  // same file.
  Trace("=== " + WizardCaption(Launcher().Title, Launcher().Logo) + ": Applying Changes @" + NowText() + " ===");
  Trace("");
  const std::pair<const char*, std::string> items[] = {
      {"*** Variables ***", r.variables},        {"*** Properties ***", r.propertyPairs},
      {"*** MSI Database ***", r.package},        {"*** GUID ***", r.productGuid},
      {"*** Data Directory ***", s.line.dataFolder}, {"*** Media Directory ***", s.line.mediaPath},
      {"*** MSI Directory ***", s.line.installerFolder},
  };
  for (const auto& [heading, value] : items) {
    Trace(heading);
    Trace(value);
    Trace("");
  }
  Trace("");
}

// Runs `call` again while the installer answers 1618, showing the busy text.
UINT RetryWhileBusy(TThreadState& s, const std::function<UINT()>& call) {
  int dots = 0;
  for (;;) {
    // Only 1618 (another install is running) leads to a retry. Each retry cycles the dots in the
    // busy text, shows full progress and sleeps. A cancel during the wait returns the last busy
    // code.
    UINT r = call();
    if (r != kInstallAlreadyRunning) return r;
    dots = NextBusyCount(dots);
    s.progressText = BusyInstallerText(dots);
    ReportSteps(s.progressText, 100);
    Sleep(kBusyRetryMs);
    if (WorkCancelled(Variables())) return r;
  }
}

void SetErrorFromCode(TThreadState& s, UINT code) {
  s.installerCode = code;
  // Success leaves every flag clear. A user exit is recorded and then goes through the same
  // reboot-or-error choice as any other code.
  if (code == kInstallSuccess) return;
  if (code == kInstallUserExit) s.userExit = true;
  if (ResultNeedsReboot(code)) {
    s.reboot = true;
    return;
  }
  s.error = true;
  // The error text is the system's message for the code, trimmed.
  s.errorText = TrimSystemErrorText(SystemErrorText(code));
}

void RunInstaller(TThreadState& s) {
  const TMsiApi& m = MsiApi();
  const TInstallRequest& r = *s.request;
  TCommandLineInputs& in = s.line;
  // The command line is used by the patch path and the MsiInstallProductA path; the 9x removal
  // path sets its properties on the opened package instead.
  const std::string cmd = BuildInstallCommandLine(in);
  if (in.action == TInstallAction::Patch) {
    // A missing function is reported with the general install failure code.
    if (!m.MsiApplyPatchA) return SetErrorFromCode(s, kInstallFailure);
    if (m.MsiSourceListAddSourceA) {
      // The source folder is added to the product's source list twice, once with no user name and
      // once with the current user's name, before the patch is applied.
      m.MsiSourceListAddSourceA(r.productGuid.c_str(), nullptr, 0, in.sourceFolder.c_str());
      m.MsiSourceListAddSourceA(r.productGuid.c_str(), CurrentUserName().c_str(), 0, in.sourceFolder.c_str());
    }
    return SetErrorFromCode(s, m.MsiApplyPatchA(r.package.c_str(), nullptr, INSTALLTYPE_DEFAULT, cmd.c_str()));
  }
  // Removal on Windows 9x opens the package and runs its INSTALL action with the removal
  // properties set. After a successful action, the need for a reboot is read from the package's
  // REBOOTATEND or REBOOTNOW run mode.
  if (in.action == TInstallAction::Remove && !in.windowsNT) {
    if (!m.MsiOpenPackageA || !m.MsiSetPropertyA || !m.MsiDoActionA) return SetErrorFromCode(s, kInstallFailure);
    TMsiHandle package;
    UINT opened = m.MsiOpenPackageA(r.package.c_str(), package.Out());
    if (opened != ERROR_SUCCESS) return SetErrorFromCode(s, opened);
    for (const auto& [name, value] : Removal9xProperties(in)) m.MsiSetPropertyA(package.Get(), name.c_str(), value.c_str());
    UINT result = RetryWhileBusy(s, [&] { return m.MsiDoActionA(package.Get(), "INSTALL"); });
    if (result != ERROR_SUCCESS) return SetErrorFromCode(s, result);
    if (m.MsiGetMode && (m.MsiGetMode(package.Get(), MSIRUNMODE_REBOOTATEND) || m.MsiGetMode(package.Get(), MSIRUNMODE_REBOOTNOW)))
      s.reboot = true;
    return;
  }
  if (!m.MsiInstallProductA) return SetErrorFromCode(s, kInstallFailure);
  // Install, advertise and NT removal all go through MsiInstallProductA with the built command
  // line, retried while another install is running.
  SetErrorFromCode(s, RetryWhileBusy(s, [&] { return m.MsiInstallProductA(r.package.c_str(), cmd.c_str()); }));
}

void ThreadBody(TThreadState& s) {
  const TInstallRequest& r = *s.request;
  TVariableManager& v = Variables();
  TCommandLineInputs& in = s.line;
  // Temp packages recorded for this product are removed before anything else runs.
  ClearTempPackages(r.productGuid);

  // Derived folders.
  in.action = r.patch ? TInstallAction::Patch : r.install ? TInstallAction::Install : TInstallAction::Remove;
  in.installerFolder = ShortFolder(ExtractFilePath(r.package), &in.quoteInstallerFolder);
  // The data folder is created for installs and removals, not for patches. Only an existing folder
  // can be shortened; otherwise a blank in the long path asks for quotes.
  if (!r.patch) ForceDirectories(r.dataFolder);
  in.dataFolder = IncludeTrailingBackslash(r.dataFolder);
  if (DirectoryExists(in.dataFolder)) in.dataFolder = ShortFolder(in.dataFolder, &in.quoteDataFolders);
  else if (in.dataFolder.find(' ') != std::string::npos) in.quoteDataFolders = true;
  if (r.patch) {
    in.sourceFolder = IncludeTrailingBackslash(r.sourceFolder);
    // The patch's source folder shares the quote flag of the data folders.
    if (DirectoryExists(in.sourceFolder)) in.sourceFolder = ShortFolder(in.sourceFolder, &in.quoteDataFolders);
  }
  in.mediaPath = MediaPathOf(in.dataFolder);

  ReportSteps("Windows Installer", 0);
  THandOffInputs h;
  h.patch = r.patch;
  h.dataFolder = in.dataFolder;
  h.sourceFolder = in.sourceFolder;
  h.mediaPath = in.mediaPath;
  h.propertyPairs = FromCommaText(r.propertyPairs);
  h.variables = FromCommaText(r.variables);
  // Exported variables come as name/value pairs. SILENT and TITLE from the request replace what
  // StartInstall set, with names and the TRUE value compared case-insensitively.
  for (size_t i = 0; i + 1 < h.variables.size(); i += 2) {
    if (UpperCase(h.variables[i]) == "SILENT") s.silent = UpperCase(h.variables[i + 1]) == "TRUE";
    if (UpperCase(h.variables[i]) == "TITLE") s.caption = h.variables[i + 1];
  }
  char temp[MAX_PATH + 1] = "";
  GetTempPathA(sizeof temp, temp);
  // The hand-off file is the temp folder plus the product GUID, with no extension, and it is
  // deleted at the end of the body.
  const std::string handOff = IncludeTrailingBackslash(temp) + r.productGuid;
  WriteWholeFile(handOff, HandOffFileText(h, [](std::string_view value) {
    return TVariableManager::NormalizeBackslashes(value);
  }));

  ReportSteps("Windows Installer", 50);
  auto log = ReportRefusedPackageEdit;
  // For installs and removals, the cache's GUIDs are copied to the instance state before the
  // queued properties are written into the package, so the two agree.
  if (!r.patch) {
    TScriptState& st = ScriptState();
    TInstanceState& instance = InstanceState();
    instance.productGuid = EngineCache().ProductGuid;
    instance.revisionGuid = EngineCache().RevisionGuid;
    WriteQueuedProperties(r.package, st.PropertyQueueNames, st.PropertyQueueValues, instance, OpenMsiPackage,
                          NewRegistryGuid, log);
  }
  ReportSteps("Windows Installer", 100);
  // Every request, patches included, gets the platform retarget and the word count edits on its
  // package.
  RetargetPlatform(r.package, PlatformString(), OpenMsiPackage);
  SetPackageWordCount(r.package, OpenMsiPackage);

  auto state = MsiProductState(r.productGuid);
  // Installed means the default install state; an unavailable msi.dll counts as not installed.
  in.installed = state && *state == kInstallStateDefault;
  in.allUsers = v.GetVariable("ALLUSERS") == "TRUE";
  in.disableRollback = v.GetVariable("VOXL_DISABLE_ROLLBACK") == "TRUE";
  in.disableRestartManager = v.GetVariable("VOXL_DISABLE_VISTA_RESTART_MANAGER") == "TRUE";
  in.windowsNT = IsWindowsNt();
  in.advertise = r.advertise;
  std::string marker = AdvertiseMarkerFolder();
  // The advertise marker counts only when its folder path is known and the folder exists.
  in.advertiseMarker = !marker.empty() && DirectoryExists(marker);
  in.installLocation = r.installLocation;

  // A cancel before this point skips the installer entirely, so no installer code is set and the
  // outcome comes from the cancel.
  if (!WorkCancelled(v)) {
    const TMsiApi& m = MsiApi();
    std::string logPath = TraceLogPath();
    if (!logPath.empty()) {
      ForceDirectories(ExtractFilePath(logPath));
      TraceInstallSection(s);
      // Installer logging is turned on only when there is a trace log, and only after the request
      // section has been written to it.
      if (m.MsiEnableLogA) m.MsiEnableLogA(kLogMode, logPath.c_str(), kLogAttributes);
    }
    INSTALLUI_HANDLERA previous = nullptr;
    // The internal UI is set to kInternalLevel, and the handler receives the filtered messages
    // with the shared state as its context. The previous handler is put back after the run.
    if (m.MsiSetInternalUI) m.MsiSetInternalUI(kInternalLevel, nullptr);
    if (m.MsiSetExternalUIA) previous = m.MsiSetExternalUIA(MessageHandler, kMessageFilter, &s);
    RunInstaller(s);
    if (m.MsiSetExternalUIA) m.MsiSetExternalUIA(previous, 0, nullptr);
  }
  if (s.error)
    s.errorText = FinalErrorText(s.errorText, s.lastMessage, BuiltinText(kGeneralFailureText));
  DeleteFileA(handOff.c_str());
}

}  // namespace

TInstanceState& InstanceState() {
  static TInstanceState state;
  return state;
}

TMaintenanceDetector& MaintenanceDetector() {
  // Null until something registers a detector, so callers check it before calling.
  static TMaintenanceDetector detector = nullptr;
  return detector;
}

void ReportRefusedPackageEdit(const std::string& statement) { ReportIgnoredFailure("package edit", statement, 0); }

std::string NewRegistryGuid() {
  GUID g{};
  // Formats the GUID in registry form, upper-case hex in braces, e.g.
  // {01234567-89AB-CDEF-0123-456789ABCDEF}.
  CoCreateGuid(&g);
  char text[40];
  snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
           g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
           g.Data4[7]);
  return text;
}

TInstallResult StartInstall(const TInstallRequest& request) {
  TVariableManager& v = Variables();
  char previousDir[MAX_PATH + 1] = "";
  GetCurrentDirectoryA(sizeof previousDir, previousDir);
  // The dialog file's folder becomes the current directory for the run, and the previous directory
  // is restored afterwards.
  if (!request.dialogFile.empty()) SetCurrentDirectoryA(ExtractFilePath(request.dialogFile).c_str());

  TInstallRequest r = request;
  // An advertise request runs as an install when the thread chooses its action; r is a copy, so
  // the caller's request is not changed.
  if (r.advertise) r.install = true;
  TThreadState s;
  // The thread uses s and r by reference; they outlive it because WaitForWork waits on the worker
  // before the block ends.
  s.request = &r;
  s.parent = reinterpret_cast<HWND>(ScriptState().Wizard.nonModalWindow);
  s.silent = v.Silent();
  s.caption = v.GetVariable("TITLE");
  // Both thread variables are reset before the thread starts, so neither the dialog nor the
  // handler sees a previous run's values.
  v.SetVariable(kThFinished, "FALSE", kOriginInitialization);
  v.SetVariable(kThCancelled, "FALSE", kOriginInitialization);
  PublishProgress(v, "", 0, 0, -1);

  {
    TWorkerThread worker([&s, &v] {
      try {
        ThreadBody(s);
      } catch (...) {
        // Any exception from the body becomes an error, and an error text that was already set is
        // kept.
        s.error = true;
        if (s.errorText.empty()) s.errorText = BuiltinText(kGeneralFailureText);
      }
      // Set under the store's lock; the waiting side waits on the thread itself,
      // so nothing here waits for the script thread.
      v.Modify(kThFinished, [](const std::string*) { return std::string("TRUE"); });
    });
    // The busy flag makes the progress dialog follow the thread variables; a confirmed
    // cancel reaches the installer through VOXL_thCancelled (the message handler).
    WaitForWork(worker, v.Silent());
  }

  SetCurrentDirectoryA(previousDir);
  TInstallResult result;
  // A cancel answered in one of the installer's own boxes ends the install with 1602:
  // that is the user's cancel as much as one from the progress dialog.
  result.outcome = InstallOutcome(WorkCancelled(v) || s.userExit, s.error, s.reboot);
  result.errorText = s.errorText;
  result.installerCode = s.installerCode;
  return result;
}

}  // namespace tarn
