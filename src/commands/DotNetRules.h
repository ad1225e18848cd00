// .NET Framework tool commands: the rules that need no operating system. The
// Win32 layer (win32/DotNetCommandsWin.cpp) starts the tools, reads the package's
// assembly tables and writes the carried cache tool; which tool runs with which
// command line, in which order, and how assembly display names are read and built
// comes from here.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

// Command names.
inline constexpr const char* kGenerateNativeImagesCommand = "Generate Native Images";
inline constexpr const char* kRunInstallerClassCommand = "Run .NET Installer Class";
inline constexpr const char* kRegisterAssemblyCommand = "Register Assembly";
inline constexpr const char* kRemoveAssembliesCommand = "Remove Assemblies";

// Win32 layer: attaches the handlers (called by RegisterDataCommandsWin).
class TCommandTable;
void RegisterDotNetCommandsWin(TCommandTable& t);

// Framework folders below the Windows folder; the 32-bit framework serves every mode.
inline constexpr const char* kFramework20Folder = "Microsoft.NET\\Framework\\v2.0.50727\\";
inline constexpr const char* kFramework11Folder = "Microsoft.NET\\Framework\\v1.1.4322\\";

// The engine's own cache removal tool and its configuration file, written to the
// support folder from the resources "MGAC" and "MGACEX" before each removal.
inline constexpr const char* kCacheToolResource = "MGAC";
inline constexpr const char* kCacheToolConfigResource = "MGACEX";
inline constexpr const char* kCacheToolFile = "mgac.exe";
inline constexpr const char* kCacheToolConfigFile = "mgac.exe.config";

enum class TDotNetTool { NativeImages, InstallerClass, Registration, CacheRemoval };

// One start of a tool: the program's full path and its parameters.
struct TToolRun {
  std::string program;
  std::string parameters;
  bool operator==(const TToolRun&) const = default;
};

// `folder` with one trailing backslash (an empty folder stays empty).
std::string WithBackslash(const std::string& folder);

// The tool of the 2.0 framework (`fallback` false) or of the 1.1 framework. The
// 2.0 cache removal tool is the engine's own copy in the support folder.
std::string DotNetToolPath(TDotNetTool tool, bool fallback, const std::string& windowsFolder,
                           const std::string& supportFolder);

// "text|flag" split at the first "|": the part before it and the flag text after
// it, "TRUE" when there is no "|".
struct TFlaggedParameter {
  std::string text;
  std::string flag;
};
TFlaggedParameter SplitFlaggedParameter(const std::string& parameter);

// The runs of each command, in order: the second runs only when the first
// reports failure (an exit code other than 0).
std::vector<TToolRun> NativeImageRuns(const std::string& windowsFolder, const std::string& assembly, bool install);
std::vector<TToolRun> InstallerClassRuns(const std::string& windowsFolder, const std::string& assembly,
                                         bool install);
std::vector<TToolRun> RegistrationRuns(const std::string& windowsFolder, const std::string& assembly, bool reg);

// Runs `runs` in order until one returns 0; the code of the last run made (0
// when there is none).
int32_t RunWithFallback(const std::vector<TToolRun>& runs, const std::function<int32_t(const TToolRun&)>& start);

// The parts of an assembly display name ("Name, Version=..., Culture=...,
// PublicKeyToken=..., processorArchitecture=..."): the name is the text before
// the first comma, each keyed part runs from its "Key=" to the next comma or the
// end; blanks around parts are dropped.
struct TAssemblyName {
  std::string name, version, culture, publicKeyToken, architecture;
};
TAssemblyName ParseDisplayName(const std::string& displayName);
// "Name,Version=version": the name the removal tool is given.
std::string BuildDisplayName(const std::string& name, const std::string& version);

// Whether an assembly parameter names a file (it has a folder part) rather than
// an assembly display name.
bool HasFolderPart(const std::string& assembly);

// The files in the global assembly cache folders that may hold an assembly given
// by its display name, in the order they are tried: assembly\GAC_MSIL, GAC_32,
// GAC_64, GAC, each with name\version__token\name.dll.
std::vector<std::string> CacheCandidates(const std::string& windowsFolder, const std::string& displayName);

// Parameters of the cache removal tool: "/u" and the display name in quotes.
std::string CacheRemovalParameters(const std::string& name, const std::string& version);

// The queries on the package's assembly tables (two blanks after FROM, as the
// package tools expect them).
inline constexpr const char* kAssemblyComponentsQuery = "SELECT * FROM  `MsiAssembly`";
// `part` is "Name" or "Version".
std::string AssemblyNamePartQuery(const std::string& component, const std::string& part);

// The package's assemblies as read for one removal pass.
struct TPackageAssemblies {
  std::vector<std::string> names, versions;
};
// Reads the package; nullopt when it cannot be opened.
using TAssemblyReader = std::function<std::optional<TPackageAssemblies>()>;

// The removal: for each of the two tools (2.0 then, when the 2.0 pass returned
// other than 0, 1.1) the package is read and, when the name and version lists
// are non-empty and of equal length, the tool runs once per assembly; a pass's
// code is that of its last run, 0 when nothing ran or the package cannot be read.
int32_t RemoveAssemblies(const std::string& windowsFolder, const std::string& supportFolder,
                         const TAssemblyReader& read, const std::function<int32_t(const TToolRun&)>& start);

// The cache removal tool's own command line: "/u" followed by a display name
// (quoted or not; the rest of the line). nullopt for anything else.
std::optional<std::string> ParseCacheToolCommandLine(const std::vector<std::string>& arguments);

// The cache removal tool's exit code from the cache's answer to one removal: 0
// when it reports the assembly removed (now or at the next start), 1 for every
// other answer (an assembly that is not in the cache, one still in use or held by
// install references, a failed call), 2 for a bad command line.
inline constexpr int32_t kCacheToolUsage = 2;
int32_t CacheToolExitCode(long result, unsigned long disposition);

}  // namespace tarn
