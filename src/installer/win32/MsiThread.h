// The install thread: hands the prepared package to Windows Installer on a worker
// thread while the script thread waits (dispatching window messages unless silent),
// reports the installer's messages and progress through the thread variables, and
// returns the outcome.
#pragma once
#include <string>

#include "installer/InstallRules.h"

namespace tarn {

struct TInstallRequest {
  bool patch = false;             // apply the ".msp" package
  std::string package;            // the package (or patch) to install
  std::string dialogFile;         // design of the progress dialog, or empty
  std::string variables;          // every script variable (comma text)
  std::string propertyPairs;      // the property pair list (comma text)
  std::string productGuid;
  bool install = true;            // install or reinstall; false: remove
  bool advertise = false;         // advertise (forces install)
  std::string installLocation;    // ARPINSTALLLOCATION
  std::string dataFolder;         // the current data folder
  std::string sourceFolder;       // where the installed product's setup came from
};

struct TInstallResult {
  TInstallOutcome outcome = TInstallOutcome::Error;
  std::string errorText;
  unsigned installerCode = 0;  // what msi.dll returned (0 when it was not called)
};

TInstallResult StartInstall(const TInstallRequest& request);

// The run's new-instance state (Transform Instance sets it, the install thread uses it).
struct TInstanceState;
TInstanceState& InstanceState();
// The maintenance detection of the run's start, run again by Transform Instance
// with the new identity (installed by the launcher).
using TMaintenanceDetector = void (*)();
TMaintenanceDetector& MaintenanceDetector();
// Where a package edit the installer refused is reported (the statement that
// failed): the edits are best effort, the install goes on without them.
void ReportRefusedPackageEdit(const std::string& statement);
// A fresh GUID in registry form, upper case: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewRegistryGuid();

}  // namespace tarn
