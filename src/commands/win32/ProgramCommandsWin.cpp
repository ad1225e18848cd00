// Program and process commands of the Win32 layer: "Run Program" and
// "Run Program As" start their program on a worker thread (TRunApp, TRunAs)
// while the script thread keeps the shown page alive; "Check Process" and
// "Terminate Program" look at the process list and the top-level windows;
// "Run Light Mode Setup" builds a setup program from a compiled script file.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commands/ProgramCommands.h"
#include "commands/win32/RunPrograms.h"
#include "common/Strings.h"
#include "common/win32/WinFiles.h"
#include "common/win32/WorkerThread.h"
#include "platform/Platform.h"
#include "platform/UserInterface.h"
#include "platform/Wow64.h"
#include "script/CommandTable.h"
#include "script/LauncherState.h"
#include "script/StubData.h"
#include "script/win32/WorkWait.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// The engine's current folder, changed for a start and always made current again
// (failures on either side are ignored: the program then starts where the engine is).
class TCurrentFolder {
 public:
  explicit TCurrentFolder(const std::string& folder) {
    char buf[MAX_PATH + 1] = {0};
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    if (n > 0 && n < sizeof buf) saved_.assign(buf, n);
    if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
  }
  ~TCurrentFolder() {
    if (!saved_.empty()) SetCurrentDirectoryA(saved_.c_str());
  }
  TCurrentFolder(const TCurrentFolder&) = delete;
  TCurrentFolder& operator=(const TCurrentFolder&) = delete;

 private:
  std::string saved_;
};

// PROGRESS as a whole number; anything else is an error of the script.
int32_t ScriptProgress(const TCommandContext& c) {
  std::string progress = c.Vars().GetVariable("PROGRESS");
  auto position = ParseInt32(Trim(progress));
  if (!position) c.Fail("The progress value PROGRESS is not an integer: \"" + progress + "\"");
  return *position;
}

// While a program runs the shown page follows the script's own progress: PROGRESS
// and PROGRESSTEXT are published (the page's once-a-second refresh shows what is
// published while the busy flag is held) and shown at once.
void ShowScriptProgress(const TCommandContext& c, int32_t position) {
  TVariableManager& vars = c.Vars();
  if (vars.Silent()) return;
  std::string text = vars.GetVariable("PROGRESSTEXT");
  PublishProgress(vars, text, 0, 100, position);
  if (IUserInterface* ui = Platform().ui) ui->RefreshProgress(text, position);
}

// Runs `start` on a worker that switches redirection off for itself, while the
// script thread waits with the busy flag held; the exit code of the program.
int32_t RunOnWorker(const TCommandContext& c, const std::function<int32_t()>& start) {
  int32_t code = 0;
  TWorkerThread worker([&] {
    TRedirectionOff redirection;
    code = start();
  });
  WaitForWork(worker, c.Vars().Silent());
  return code;
}

void RunProgram(TCommandContext& c) {
  TRedirectionOff redirection;
  const std::string program = c.Path(1);
  const bool show = !c.Flag(2);
  const std::string parameters = c.Path(3);
  const bool wait = c.Flag(4);
  const int32_t position = ScriptProgress(c);
  const std::string folder = ExtractFilePath(program);
  int32_t code;
  {
    TCurrentFolder current(folder);
    ShowScriptProgress(c, position);
    // TRunApp
    code = RunOnWorker(c, [&] { return RunShellProgram(program, parameters, folder, show, wait); });
  }
  c.StoreResult(5, IntToStr(code));
}

bool IsDesktopUser(const TCommandContext& c, const std::string& user) {
  return user == kDesktopUserName || c.Raw(5) == kDesktopUserName;
}

void RunProgramAs(TCommandContext& c) {
  TRedirectionOff redirection;
  const std::string program = c.Path(1);
  const std::string folder = c.Path(2);
  const std::string parameters = c.Path(3);
  const int32_t showCode = c.Int(4);
  const std::string user = c.Path(5);
  const std::string password = c.Path(6);
  const std::string domain = c.Path(7);
  const bool wait = c.Flag(9);
  const std::string environment = c.Path(10);
  const bool desktop = IsDesktopUser(c, user);
  const int32_t position = ScriptProgress(c);
  const std::string commandLine = ProgramCommandLine(program, parameters);
  int32_t code;
  {
    TCurrentFolder current(folder);
    ShowScriptProgress(c, position);
    // TRunAs
    code = RunOnWorker(c, [&] {
      if (desktop) return RunAsDesktopUser(commandLine, environment, showCode, wait);
      return RunProcessAs(domain, user, password, showCode, wait, environment, commandLine);
    });
  }
  c.StoreResult(8, IntToStr(code));
}

void CheckProcess(TCommandContext& c) {
  c.StoreResult(2, IsProcessRunning(c.Text(1)) ? "TRUE" : "FALSE");
}

void TerminateProgram(TCommandContext& c) {
  const std::string title = c.Path(1);
  const std::string windowClass = c.Path(2);
  for (int round = 0; round < 10; ++round) CloseMatchingWindow(windowClass, title, true);
}

// ---- Run Light Mode Setup ------------------------------------------------------------------------------

// The engine's own program image: the engine file without the stub data behind it.
bool ReadEngineImage(std::string* image) {
  const std::string& exe = Launcher().ExePath;
  std::string head;
  uint64_t fileSize = 0;
  if (!ReadFileRange(exe, 0, 64 * 1024, &head, &fileSize)) return false;
  auto size = ComputeStubSize(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  if (!size || *size > fileSize) return false;
  return ReadFileRange(exe, 0, static_cast<size_t>(*size), image) && image->size() == *size;
}

bool WriteAll(HANDLE h, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20)), wrote = 0;
    if (!WriteFile(h, data.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

// Creates the program built from the script under the first free candidate name
// beside the script; its path, or empty on failure (nothing is left behind).
std::string BuildLightModeProgram(const std::string& script) {
  std::string image, text;
  if (!ReadEngineImage(&image) || !ReadWholeFile(script, &text)) return std::string();
  for (unsigned n = 1; n < 1000; ++n) {
    std::string path = LightModeProgramPath(script, n);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return std::string();
    }
    bool ok = WriteAll(h, image) && WriteAll(h, text);
    ok = CloseHandle(h) && ok;
    if (ok) return path;
    DeleteFileA(path.c_str());
    return std::string();
  }
  return std::string();
}

// The files the command created for the built program (and removes again after waiting).
struct TMadeFiles {
  std::vector<std::string> paths;
  void Add(const std::string& p) { paths.push_back(p); }
  void DeleteAll() {
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
      SetFileAttributesA(it->c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(it->c_str());
    }
  }
};

// A copy of `source` at `target` that does not replace anything; `link` makes it a
// hard link where the file system allows it (never for a library the engine has
// loaded: the link would share the loaded file and could not be deleted). True when
// the command made it.
bool PlaceCopy(const std::string& source, const std::string& target, bool link) {
  if (GetFileAttributesA(source.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (!link) return CopyFileA(source.c_str(), target.c_str(), TRUE) != FALSE;
  using LinkFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPSECURITY_ATTRIBUTES);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto hardLink = kernel ? reinterpret_cast<LinkFn>(
                              reinterpret_cast<void*>(GetProcAddress(kernel, "CreateHardLinkA")))
                         : nullptr;
  if (hardLink && hardLink(target.c_str(), source.c_str(), nullptr)) return true;
  return CopyFileA(source.c_str(), target.c_str(), TRUE) != FALSE;
}

void RunLightModeSetup(TCommandContext& c) {
  TRedirectionOff redirection;
  const std::string script = c.Path(1);
  const std::string parameters = c.Path(3);
  const bool wait = c.Flag(4);
  const int32_t position = ScriptProgress(c);

  // The author's script file stays as it is: the program is built beside it under
  // a name of its own, and the support files the script's setup carries under the
  // script's base name (support archive, package) are put beside the program
  // under its base name.
  std::string program = BuildLightModeProgram(script);
  if (program.empty()) {
    c.StoreResult(2, "-1");
    return;
  }
  TMadeFiles made;
  made.Add(program);
  const std::string folder = ExtractFilePath(program);
  const std::string scriptBase = folder + SetupBaseName(script);
  const std::string programBase = folder + SetupBaseName(program);
  for (const char* ext : kCompanionExtensions)
    if (PlaceCopy(scriptBase + ext, programBase + ext, true)) made.Add(programBase + ext);
  // The archive library from the engine's folder, unless one is there already
  // (the engine's own when the script sits beside the engine, or the author's).
  const std::string library = folder + "oru.lib";
  if (PlaceCopy(Launcher().SetupFolder + "oru.lib", library, false)) made.Add(library);

  int32_t code;
  {
    TCurrentFolder current(folder);
    ShowScriptProgress(c, position);
    code = RunOnWorker(c, [&] { return RunShellProgram(program, parameters, folder, true, wait); });
  }
  // A program that still runs needs every file made for it, and nothing tells
  // when it has read them: those files stay when the command does not wait (and
  // the program did start).
  if (wait || code == kStartFailed) made.DeleteAll();
  c.StoreResult(2, IntToStr(code));
}

}  // namespace

void RegisterProgramCommandsWin(TCommandTable& t) {
  t.Attach(kRunProgramCommand, RunProgram);
  t.Attach(kRunProgramAsCommand, RunProgramAs);
  t.Attach(kCheckProcessCommand, CheckProcess);
  t.Attach(kTerminateProgramCommand, TerminateProgram);
  t.Attach(kRunLightModeSetupCommand, RunLightModeSetup);
}

}  // namespace tarn
