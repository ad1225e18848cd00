// Finding the original setup sources of an installed product: the folder its
// uninstall registration names, and the prompt that asks the user for them.
// Apply Changes uses both, and so do commands that need files from the sources
// (plug-in libraries of a patch build).
#pragma once
#include <string>

namespace tarn {

struct TLauncherState;
class TVariableManager;

// The folder of the installed product's uninstall command (the root chosen by
// ALLUSERS), or empty when there is none.
std::string SourceFolderFromRegistration(TVariableManager& v);

// Asks with the folder browser (owned by the non-modal dialog window, titled with
// built-in text 17) until `packageFile` is found in the chosen folder or its
// "data\" subfolder; that folder becomes the data folder and the plug-in data
// folder. False when the user gives up, and at once in a silent run.
bool LocateSources(TLauncherState& st, const std::string& packageFile);

}  // namespace tarn
