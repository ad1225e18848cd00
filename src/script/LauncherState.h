// Process-wide launcher state, filled at start-up and read by the other subsystems.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "script/CommandLine.h"
#include "script/StubData.h"

namespace tarn {

struct TLauncherState {
  std::string SetupFolder;         // folder of the engine executable, with a trailing backslash
  std::string ExePath;             // full path of the engine executable
  std::string BaseName;            // executable file name without its final extension
  std::string TempFolder;          // user's temporary folder, with a trailing backslash
  std::string SupportArchivePath;  // SetupFolder + BaseName + ".res"
  std::string SupportFolder;       // TempFolder + "oruN\"
  std::string DataFolder;          // current data folder (the bootstrap may redirect it)
  std::string PluginDataFolder;    // where media-assigned plug-in libraries lie: follows the data folder
  std::string StartDataFolder;     // SetupFolder + "data\" as set at start-up
  std::string PackagePath;         // SupportFolder + BaseName + ".msi"
  TCommandLine CommandLine;
  bool Silent = false;             // refreshed from SILENT before every script line
  bool NoRestart = false;          // restart requests are traced instead of made
  int ExitCode = 0;                // the process exit code after a normal end
  std::string Title;               // TITLE as refreshed before every script line (wizard caption)
  bool Logo = false;               // VOXLLOGO is exactly "TRUE"
  TStubData Stub;
};

// The one launcher state of the process.
TLauncherState& Launcher();

// Window caption of every engine window: title + " - Tarnwickdale Wizard", the title
// alone when `logo` is true, "Tarnwickdale Wizard" without a title.
std::string WizardCaption(const std::string& title, bool logo);
// The suffix that dialog loading appends to designed captions.
extern const char* const kCaptionSuffix;  // " - Tarnwickdale Wizard"

}  // namespace tarn
