// The rules of plug-in commands that need no operating system: where a plug-in
// library is looked for, and what a call's outcome does to the variable store.
//
// A plug-in line names its library in parameter 2 and may carry a media block
// in the media assignment list. Without one the library travels in the support
// folder (only the file name of parameter 2 counts); with one it lies below the
// plug-in data folder, which the bootstrap points at the data folder and which
// follows every later move of the data folder (patch builds, source prompts,
// media fetches).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// Folders and facts a plug-in line is located with. `dataFolder` and
// `pluginDataFolder` are updated in place when the search moves them.
struct TPluginFolders {
  std::string supportFolder;          // with a trailing backslash
  std::string dataFolder;             // the current data folder
  std::string pluginDataFolder;       // where media-assigned libraries are looked for
  std::string packageFile;            // file name of the installer package ("setup.msi")
  std::string packageSourceOverride;  // the package-source switch of the command line, or empty
  int buildMode = 0;                  // 2 web build, 3 patch build
};

// What locating needs from the machine and the user.
struct TPluginLocateHooks {
  std::function<bool(const std::string& path)> fileExists;
  // Web builds: brings the media block in (raises the fetch's error on failure).
  std::function<void(const std::string& block)> fetchMediaBlock;
  // The folder the installed product's setup came from (uninstall registration), or empty.
  std::function<std::string()> installedSourceFolder;
  // Asks the user for the original setup sources; the accepted folder (with a
  // trailing backslash), or nothing when the user (or a silent run) gave up.
  std::function<std::optional<std::string>()> askForSources;
};

enum class TPluginLocateEnd { Found, SourcesMissing };
struct TPluginLocation {
  TPluginLocateEnd end = TPluginLocateEnd::Found;
  std::string path;  // the library path to try (whether or not a file is there)
};

// Where the library of a line with media block `media` and library file `file` is
// looked for, before any redirection: the support folder plus the file name part
// of `file` without a media block, the plug-in data folder + media + file with one.
std::string PluginLibraryPath(const std::string& media, const std::string& file, const TPluginFolders& folders);

// The data folder a patch build moves to when a media-assigned library is missing:
// the installed product's source folder, replaced by the package-source override
// (with a trailing backslash) when given, or the current data folder when the
// installer package is there.
std::string PatchSourceFolder(const std::string& registrationFolder, const TPluginFolders& folders,
                              const std::function<bool(const std::string&)>& fileExists);

// Locates the library of one plug-in line: fetches the media block in a web
// build, redirects a patch build to the installed product's sources and asks for
// the original sources when the library is still missing. Moves the data folder
// and the plug-in data folder together.
TPluginLocation LocatePluginLibrary(const std::string& media, const std::string& file, TPluginFolders& folders,
                                    const TPluginLocateHooks& hooks);

// The text of the message shown when no library file exists at the located path.
std::string MissingLibraryMessage();

// ---- the call's outcome --------------------------------------------------------------------------

// The longest text a plug-in may hand back (bytes); a longer announced length
// counts as a failed call instead of an allocation that cannot succeed.
constexpr int64_t kMaxPluginText = 256ll * 1024 * 1024;

// The size of the buffer for the second call, or 0 when the first result makes
// the call a failed one (-1, any other negative length, or a length beyond the limit).
size_t PluginBufferSize(int32_t firstResult);

// The text in a buffer of `size` bytes that a plug-in filled: up to its first NUL,
// and never beyond the buffer (a plug-in that wrote no NUL is cut at the end).
std::string BoundedPluginText(const char* buffer, size_t size);

// How one call went, as the plug-in thread saw it.
struct TPluginCall {
  bool loaded = false;         // library loaded and RunTimeExecute found
  bool firstFailed = false;    // the first call raised an error (a crash included)
  int32_t firstResult = -1;
  bool secondFailed = false;   // the second call raised an error
  std::string returnedText;    // the buffer's text after the second call
};

// The text the store is replaced with after the call: the variables text as it
// was exported (the store stays as it was) whenever the call failed (not loaded,
// a failed first call, a result of -1 or an unusable length, a failed second
// call); otherwise the text the plug-in gave back. Empty means "General setup
// failure" for the caller.
std::string TextToImport(const TPluginCall& call, const std::string& variablesText);

}  // namespace tarn
