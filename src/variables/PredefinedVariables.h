// Predefined variables: the names every script gets, as data, and the calls the
// start-up sequence and the script check make to define them.
//
// Run start, in order (the script engine's start-up calls these):
//   store.ClearVariables();
//   DefineThreadVariables(store);                         // SetValue, before anything else
//   ApplyDefinitions(store, PreInitializationDefinitions(launcher, system));
//   ... bootstrap (product code, maintenance, engine cache, ...) ...
//   ApplyDefinitions(store, InitializationDefinitions(launcher, system));  // LANGUAGE last, empty
//   ... language selection, command-line injection (InjectCommandLineVariables) ...
// Before every command: RefreshDateTime(store, system).
//
// Script check: DeclareScriptCheckVariables(store) after ClearVariables.
#pragma once
#include "platform/SystemInfo.h"
#include <string>
#include <vector>

namespace tarn {

class TVariableManager;

// Thread variables: worker threads publish progress and read cancellation
// through these (mixed-case spelling kept). Read-modify-write sequences on them
// go through TVariableManager::Modify, which holds the store's lock.
inline constexpr const char* kThProgress = "VOXL_thProgress";
inline constexpr const char* kThMax = "VOXL_thMax";
inline constexpr const char* kThMin = "VOXL_thMin";
inline constexpr const char* kThProgressText = "VOXL_thProgressText";
inline constexpr const char* kThFinished = "VOXL_thFinished";
inline constexpr const char* kThCancelled = "VOXL_thCancelled";

// What the launcher knows when the script starts. Paths as the launcher computed
// them; folders end with a backslash where noted.
struct TLauncherFacts {
  std::string exeFile;            // full path of the running engine (EXEFILE)
  std::string productTitle;       // stub-data title, or the bootstrap's saved title (TITLE, STARTMENU)
  std::string productVersion;     // stub-data product version line (VERSION)
  std::string company;            // stub-data company line (COMPANY)
  std::string defaultTargetDir;   // the engine's default target folder; empty in a first run (TARGETDIR)
  bool silent = false;            // silent switch (SILENT)
  std::string logPath;            // log switch value, or empty (LOGGED)
  std::string commandLineTail;    // command line after the program part (CMDLINE)
  std::string mediaSwitchPath;    // value of "/m=", or empty (SFXPATH, SFXFILE)
  std::string groupPolicyPath;    // value of "/g=", or empty (GPOPATH)
  std::string tempFolder;         // the engine's temporary folder (TEMPDIR)
  std::string supportFolder;      // the support folder (SUPPORTDIR)
  std::string msiFile;            // full path of the installer package (MSIFILE)
};

// The engine's default target folder for a first installation: the Program
// Files folder when the user has administrator rights (the ALLUSERS rule) or
// the system is Windows 9x, otherwise the parent folder of the user's documents
// folder; followed by the product title and a backslash.
std::string DefaultTargetDir(ISystemInfo& system, const std::string& productTitle);

struct TVariableDefinition {
  std::string name;
  std::string value;
  std::string origin;
  bool onlyWhenMissing = false;  // defined only when the variable does not exist yet
};

// The 57 names the script check declares, in order.
const std::vector<std::string>& ScriptCheckDeclarations();
// Defines them with empty values, origin "Compilation" (PROGRESSMODE "Initialization").
void DeclareScriptCheckVariables(TVariableManager& store);

// Thread variables, set with SetValue (not known to the script check).
const std::vector<TVariableDefinition>& ThreadVariableDefinitions();
void DefineThreadVariables(TVariableManager& store);

// TARGETDIR, STARTMENU, ALLUSERS with origin "Pre-Initialization".
std::vector<TVariableDefinition> PreInitializationDefinitions(const TLauncherFacts& launcher, ISystemInfo& system);
// The "Initialization" values in their order, from VOXL_COMPRESS_INSTALLER_CACHE
// to LANGUAGE (empty; language selection sets it afterwards).
std::vector<TVariableDefinition> InitializationDefinitions(const TLauncherFacts& launcher, ISystemInfo& system);

// DefineVariable for each entry in order (honouring onlyWhenMissing).
void ApplyDefinitions(TVariableManager& store, const std::vector<TVariableDefinition>& defs);

// Redefines DATE and TIME (before every command).
void RefreshDateTime(TVariableManager& store, ISystemInfo& system);

// Command-line injection: for each NAME, VALUE pair of the command-line
// variable list, SetVariable with origin "Inject Override Command Line" when the
// variable exists, otherwise DefineVariable with that origin.
void InjectCommandLineVariables(TVariableManager& store, const std::vector<std::string>& nameValuePairs);

}  // namespace tarn
