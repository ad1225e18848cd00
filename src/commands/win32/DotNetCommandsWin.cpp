// .NET Framework tool commands of the Win32 layer: each start runs hidden on a
// worker thread (file-system redirection off there too) while the script thread
// keeps the shown page alive; "Remove Assemblies" writes the engine's own cache
// removal tool to the support folder and reads the setup's package through msi.dll.
#include <windows.h>

#include <msiquery.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/DotNetRules.h"
#include "commands/win32/RunPrograms.h"
#include "common/Strings.h"
#include "common/win32/WinFiles.h"
#include "common/win32/WorkerThread.h"
#include "platform/Wow64.h"
#include "script/CommandTable.h"
#include "script/LauncherState.h"
#include "script/win32/WorkWait.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// When the call fails or reports a length that does not fit the buffer, an empty string goes to
// WithBackslash instead of a truncated folder name.
std::string WindowsFolder() {
  char buf[MAX_PATH + 1] = {0};
  UINT n = GetWindowsDirectoryA(buf, sizeof buf);
  return WithBackslash(n > 0 && n < sizeof buf ? std::string(buf, n) : std::string());
}

// Starts one tool run hidden and waits for its end, in `folder`; the exit code.
int32_t StartTool(const TCommandContext& c, const TToolRun& run, const std::string& folder) {
  // The worker writes the exit code through the reference capture, and it is read only after
  // WaitForWork returns, so the wait must end before this function returns.
  int32_t code = 0;
  TWorkerThread worker([&] {
    // This guard is separate from the one the command handler holds. It runs on the worker thread,
    // while the handler's guard stays on the script thread.
    TRedirectionOff redirection;
    code = RunShellProgram(run.program, run.parameters, folder, false, true);
  });
  WaitForWork(worker, c.Vars().Silent());
  return code;
}

void RunAssemblyTool(const TCommandContext& c, const std::vector<TToolRun>& runs, const std::string& assembly) {
  // Every tool run starts in the folder that holds the assembly, not in the tool's own folder.
  const std::string folder = ExtractFilePath(assembly);
  // Each candidate run goes through StartTool. RunWithFallback decides which runs are tried and
  // when trying stops.
  RunWithFallback(runs, [&](const TToolRun& run) { return StartTool(c, run, folder); });
}

void GenerateNativeImages(TCommandContext& c) {
  TRedirectionOff redirection;
  // Only the text part of raw parameter 1 is expanded as a path. The flag part only goes through
  // IsTrue, which chooses the variant of the native image runs.
  TFlaggedParameter p = SplitFlaggedParameter(c.Raw(1));
  const std::string assembly = c.Vars().ExpandPath(p.text);
  RunAssemblyTool(c, NativeImageRuns(WindowsFolder(), assembly, IsTrue(p.flag)), assembly);
}

void RunInstallerClass(TCommandContext& c) {
  TRedirectionOff redirection;
  const std::string assembly = c.Path(1);
  // Parameter 2 selects install or uninstall; any text that IsTrue rejects means uninstall.
  const bool install = IsTrue(c.Path(2));
  RunAssemblyTool(c, InstallerClassRuns(WindowsFolder(), assembly, install), assembly);
}

void RegisterAssembly(TCommandContext& c) {
  TRedirectionOff redirection;
  TFlaggedParameter p = SplitFlaggedParameter(c.Raw(1));
  std::string assembly = c.Vars().ExpandPath(p.text);
  const std::string windows = WindowsFolder();
  // A bare file name is looked up among the cache candidates, and the first existing file wins. If
  // none exists, the name is passed on unchanged.
  if (!HasFolderPart(assembly)) {
    for (const std::string& candidate : CacheCandidates(windows, assembly)) {
      if (FileExists(candidate)) {
        assembly = candidate;
        break;
      }
    }
  }
  RunAssemblyTool(c, RegistrationRuns(windows, assembly, IsTrue(p.flag)), assembly);
}

// ---- Remove Assemblies --------------------------------------------------------------------------

template <class F>
F Bind(HMODULE module, const char* name) {
  // The cast goes through void* to turn the exported address into the target pointer type. A
  // missing export yields null, which Usable catches.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The few msi.dll functions the package read needs, bound at first use.
struct TMsiReader {
  decltype(&::MsiOpenDatabaseA) open = nullptr;
  decltype(&::MsiDatabaseOpenViewA) openView = nullptr;
  decltype(&::MsiViewExecute) execute = nullptr;
  decltype(&::MsiViewFetch) fetch = nullptr;
  decltype(&::MsiRecordGetStringA) getString = nullptr;
  decltype(&::MsiCloseHandle) close = nullptr;

  // If msi.dll cannot be loaded, all pointers stay null, so Usable is false and every package read
  // returns nullopt.
  TMsiReader() {
    HMODULE msi = LoadLibraryA("msi.dll");
    if (!msi) return;
    open = Bind<decltype(open)>(msi, "MsiOpenDatabaseA");
    openView = Bind<decltype(openView)>(msi, "MsiDatabaseOpenViewA");
    execute = Bind<decltype(execute)>(msi, "MsiViewExecute");
    fetch = Bind<decltype(fetch)>(msi, "MsiViewFetch");
    getString = Bind<decltype(getString)>(msi, "MsiRecordGetStringA");
    close = Bind<decltype(close)>(msi, "MsiCloseHandle");
  }
  bool Usable() const { return open && openView && execute && fetch && getString && close; }

  // The first call asks only for the length. For "abc" it reports ERROR_MORE_DATA with size 3, the
  // buffer gets 4 chars for the terminator, the second call sets n to 3, and resize trims the
  // buffer to "abc".
  std::string Field(MSIHANDLE record, unsigned field) const {
    DWORD size = 0;
    char empty[1] = {0};
    if (getString(record, field, empty, &size) != ERROR_MORE_DATA && size == 0) return std::string();
    std::string value(size + 1, '\0');
    DWORD n = size + 1;
    if (getString(record, field, value.data(), &n) != ERROR_SUCCESS) return std::string();
    value.resize(n);
    return value;
  }

  // Field 1 of every row of `query`, in row order.
  std::vector<std::string> Column(MSIHANDLE db, const std::string& query) const {
    std::vector<std::string> values;
    MSIHANDLE view = 0;
    // If the query cannot be prepared, the result is an empty list. Each fetched record is closed
    // right after its field is read, and the view is closed on every path.
    if (openView(db, query.c_str(), &view) != ERROR_SUCCESS) return values;
    if (execute(view, 0) == ERROR_SUCCESS) {
      MSIHANDLE record = 0;
      while (fetch(view, &record) == ERROR_SUCCESS) {
        values.push_back(Field(record, 1));
        close(record);
      }
    }
    close(view);
    return values;
  }
};

std::optional<TPackageAssemblies> ReadPackageAssemblies(const std::string& package) {
  // Static, so msi.dll is loaded and bound once per process, at the first package read.
  static const TMsiReader msi;
  if (!msi.Usable()) return std::nullopt;
  MSIHANDLE db = 0;
  if (msi.open(package.c_str(), MSIDBOPEN_READONLY, &db) != ERROR_SUCCESS) return std::nullopt;
  TPackageAssemblies a;
  // Names and versions are appended in component order. Entry i of both lists comes from the same
  // component as long as each per-component query returns one row.
  for (const std::string& component : msi.Column(db, kAssemblyComponentsQuery)) {
    for (const std::string& v : msi.Column(db, AssemblyNamePartQuery(component, "Name"))) a.names.push_back(v);
    for (const std::string& v : msi.Column(db, AssemblyNamePartQuery(component, "Version"))) a.versions.push_back(v);
  }
  msi.close(db);
  return a;
}

// Writes one resource of the engine to `path`, replacing an earlier copy.
bool WriteResourceFile(const char* name, const std::string& path) {
  // The resource is looked up in the running executable (null module), as raw data of type 10.
  HRSRC found = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (!found) return false;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  DWORD size = SizeofResource(nullptr, found);
  // A resource that was found but cannot be loaded or locked counts as a write failure.
  if (!data) return false;
  return WriteWholeFile(path, std::string(static_cast<const char*>(data), size));
}

void RemoveAssembliesCommand(TCommandContext& c) {
  TRedirectionOff redirection;
  // Both files go into SUPPORTDIR, which is read from the script variables.
  const std::string support = WithBackslash(c.Vars().GetVariable("SUPPORTDIR"));
  for (auto [resource, file] : {std::pair{kCacheToolResource, kCacheToolFile},
                                std::pair{kCacheToolConfigResource, kCacheToolConfigFile}}) {
    // Either file failing to be written ends the command through Fail, before any assembly is
    // removed.
    if (!WriteResourceFile(resource, support + file)) c.Fail("Cannot write " + support + file);
  }
  const std::string package = Launcher().PackagePath;
  // The package is read only through the callback. Each tool run uses the folder of its own
  // program as the working folder.
  RemoveAssemblies(
      WindowsFolder(), support, [&] { return ReadPackageAssemblies(package); },
      [&](const TToolRun& run) { return StartTool(c, run, ExtractFilePath(run.program)); });
}

}  // namespace

void RegisterDotNetCommandsWin(TCommandTable& t) {
  t.Attach(kGenerateNativeImagesCommand, GenerateNativeImages);
  t.Attach(kRunInstallerClassCommand, RunInstallerClass);
  t.Attach(kRegisterAssemblyCommand, RegisterAssembly);
  t.Attach(kRemoveAssembliesCommand, RemoveAssembliesCommand);
}

}  // namespace tarn
