/*
 * Decides where a plug-in library is looked for and what text a finished plug-in call puts back
 * into the variable store, with file checks and prompts passed in as callbacks.
 * LocatePluginLibrary builds the path with PluginLibraryPath, and when the file is missing it
 * moves both data folders through PatchSourceFolder or the source prompt before building the path
 * again. PluginBufferSize and BoundedPluginText bound the plug-in's answer, and TextToImport
 * chooses between that answer and the exported text.
 */
#include "plugins/PluginRules.h"

#include <cstring>

#include "common/Strings.h"

namespace tarn {

std::string PluginLibraryPath(const std::string& media, const std::string& file, const TPluginFolders& folders) {
  // For example, file "libs\x.dll" with no media gives supportFolder + "x.dll"; with media "m" the
  // result is pluginDataFolder + "m" + "libs\x.dll", joined as plain text.
  if (media.empty()) return folders.supportFolder + ExtractFileName(file);
  return folders.pluginDataFolder + media + file;
}

std::string PatchSourceFolder(const std::string& registrationFolder, const TPluginFolders& folders,
                              const std::function<bool(const std::string&)>& fileExists) {
  std::string source = registrationFolder;
  if (!folders.packageSourceOverride.empty()) source = IncludeTrailingBackslash(folders.packageSourceOverride);
  // The last check wins: an installer package in the current data folder beats both the override
  // and the registration folder.
  if (fileExists(folders.dataFolder + folders.packageFile)) source = folders.dataFolder;
  return source;
}

TPluginLocation LocatePluginLibrary(const std::string& media, const std::string& file, TPluginFolders& folders,
                                    const TPluginLocateHooks& hooks) {
  TPluginLocation at;
  if (media.empty()) {
    at.path = PluginLibraryPath(media, file, folders);
    return at;
  }
  // Web builds fetch the media block and do not check the file here; the fetch hook may move the
  // folders before the path is built.
  if (folders.buildMode == 2) {
    if (hooks.fetchMediaBlock) hooks.fetchMediaBlock(media);
    at.path = PluginLibraryPath(media, file, folders);
    return at;
  }
  at.path = PluginLibraryPath(media, file, folders);
  // Only patch builds try the installed product's sources before the user is asked.
  if (folders.buildMode == 3 && !hooks.fileExists(at.path)) {
    std::string registration = hooks.installedSourceFolder ? hooks.installedSourceFolder() : std::string();
    folders.dataFolder = folders.pluginDataFolder = PatchSourceFolder(registration, folders, hooks.fileExists);
    at.path = PluginLibraryPath(media, file, folders);
  }
  if (!hooks.fileExists(at.path)) {
    std::optional<std::string> chosen = hooks.askForSources ? hooks.askForSources() : std::nullopt;
    if (!chosen) {
      at.end = TPluginLocateEnd::SourcesMissing;
      return at;
    }
    // Both folders take the chosen folder, so later lines also look there.
    folders.dataFolder = folders.pluginDataFolder = *chosen;
    at.path = PluginLibraryPath(media, file, folders);
  }
  return at;
}

std::string MissingLibraryMessage() {
  return "Unable to load plug-in library. Please rebuild your project and make sure all required plug-ins are "
         "installed.\r\rAction skipped";
}

size_t PluginBufferSize(int32_t firstResult) {
  // For example, 10 gives 11 bytes (the text plus a NUL), while -1 or kMaxPluginText + 1 gives 0.
  if (firstResult < 0 || firstResult > kMaxPluginText) return 0;
  return static_cast<size_t>(firstResult) + 1;
}

std::string BoundedPluginText(const char* buffer, size_t size) {
  if (!buffer || size == 0) return {};
  const void* nul = std::memchr(buffer, '\0', size);
  // Without a NUL in the first size bytes, all size bytes are kept.
  return std::string(buffer, nul ? static_cast<const char*>(nul) - buffer : size);
}

std::string TextToImport(const TPluginCall& call, const std::string& variablesText) {
  if (!call.loaded || call.firstFailed || PluginBufferSize(call.firstResult) == 0 || call.secondFailed)
    return variablesText;
  return call.returnedText;
}

}  // namespace tarn
