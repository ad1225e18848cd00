/*
 * Saves and restores cache data between runs: property pairs are written one per line with CRLF
 * endings and read back line by line. WriteCacheData, ResetComponentsForInstall and
 * LoadOldVersionData do nothing here, and LoadCacheData only reports whether the file exists.
 */
#include "script/CacheData.h"

#include "commands/DataCommands.h"
#include "common/Strings.h"
#include "common/WinFiles.h"
#include "script/ScriptState.h"

namespace tarn {

void WriteCacheData(const std::string& path, bool full) {
  // The component state file arrives with the component table.
  (void)path;
  (void)full;
}

void WritePropertyPairs(const std::string& path) {
  std::string text;
  for (const auto& entry : ScriptState().PropertyPairs) text += entry + "\r\n";
  WriteWholeFile(path, text);
}

bool LoadPropertyPairs(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return false;
  // Loaded lines are appended to the pairs already present instead of replacing them, so loading
  // the same file twice leaves each pair in the list twice.
  for (auto& line : SplitLines(text)) ScriptState().PropertyPairs.push_back(line);
  return true;
}

bool HasPersistedVariables() { return !PersistedVariables().Names().empty(); }

bool LoadCacheData(const std::string& path, bool keepSizes) {
  (void)keepSizes;
  return FileExists(path);
}

void ResetComponentsForInstall() {}

void LoadOldVersionData() {}

}  // namespace tarn
