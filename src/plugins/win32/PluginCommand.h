// Plug-in commands: a script line whose command a plug-in library implements.
// The library is located (plugins/PluginRules.h), loaded on the plug-in thread
// (TScriptThread) and called twice through its entry point RunTimeExecute while
// the script thread waits with the wizard responsive; the variable set it gives
// back replaces the store.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tarn {

// What plug-in lines need from other subsystems; the launcher fills it at start-up.
struct TPluginServices {
  // The folder the installed product's setup came from (uninstall registration), or empty.
  std::function<std::string()> installedSourceFolder;
  // The source prompt: the accepted folder (trailing backslash), or nothing when
  // the user or a silent run gave up. Moves the data folder itself.
  std::function<std::optional<std::string>()> askForSources;
  // Web builds: brings media block `block` in, raising the fetch's error on failure.
  // Empty until the download subsystem provides it; then web builds look for the
  // library without fetching.
  std::function<void(const std::string& block)> fetchMediaBlock;
};
TPluginServices& PluginServices();

// Runs plug-in line `line` (the execution loop's plug-in hook). Raises a script
// error when the sources are missing or the plug-in gave back an empty text.
void RunPluginLine(size_t line);

}  // namespace tarn
