// File-tree work of the media subsystem, over injected file-system operations so
// that every rule runs against a temporary tree in the native tests: moving a
// folder tree, distributing a block's files by the media file list, relocating
// fetched blocks when the data folder moves, copying the setup's offline media.
// Paths use backslashes; folders are given with a trailing backslash.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarn {

struct TMediaFs {
  // Names (not paths) of the folders and files directly inside `folder`, in the
  // order the file system lists them.
  std::function<void(const std::string& folder, std::vector<std::string>* folders, std::vector<std::string>* files)>
      list;
  std::function<bool(const std::string&)> fileExists;
  std::function<bool(const std::string&)> folderExists;
  std::function<int64_t(const std::string&)> fileSize;  // -1 when missing
  std::function<bool(const std::string&)> createFolders;  // with all missing parents
  std::function<bool(const std::string& from, const std::string& to)> moveFile;  // fails when `to` exists
  std::function<bool(const std::string& from, const std::string& to, bool overwrite)> copyFile;
  std::function<void(const std::string&)> deleteFile;   // clears the attributes first; failures ignored
  std::function<bool(const std::string&)> removeFolder;  // an empty folder
  std::function<bool(const std::string&)> createEmptyFile;
  std::function<void(const std::string&, bool on)> compress;  // failures ignored
};

// Every file below `folder` (full paths): within each folder the contents of its
// subfolders (in listing order) come before its own files.
std::vector<std::string> FilesBelow(const TMediaFs& fs, const std::string& folder);
// Deletes the files and subfolders of `folder`, three passes over; keeps the folder.
void EmptyFolderTree(const TMediaFs& fs, const std::string& folder);

// Moves every file below S to the same place below T (replacing what is there),
// then empties and removes S. A file named `last` directly in S, when given, is
// moved after every other file: a block's marker must never arrive before its
// content. False at the first failed move (S then keeps the rest).
bool MoveFolderTree(const TMediaFs& fs, const std::string& source, const std::string& target,
                    const std::string& last = {});

// Moves each file of block `blockName` listed in the media file list (flat triplets:
// block, path relative to the block's content, destination folder relative to the
// data folder) from work + blockName + "\" to its destination folder below `data`.
// A file listed twice reaches every destination. False, with the source that failed
// in `failed`, at the first file that cannot be moved.
bool DistributeMediaFiles(const TMediaFs& fs, const std::vector<std::string>& mediaFileList,
                          const std::string& blockName, const std::string& work, const std::string& data,
                          std::string* failed);

// `CopyIfSizeDiffers`: copies S to T when T names a drive ("C:...") or a share
// ("\\server\...") and the sizes differ (a missing file counts as 0).
bool NamesDriveOrShare(const std::string& path);
void CopyIfSizeDiffers(const TMediaFs& fs, const std::string& source, const std::string& target, bool compress);

// One web block extraction (`TExtractMedia`'s work, the thread and the library aside).
struct TBlockExtraction {
  std::string archive;      // the block archive
  std::string password;
  bool keepArchive = false; // found beside the setup: never deleted
  std::string dataFolder;   // D
  std::string workFolder;   // W, the system temporary folder + "voxl\"
  std::string copyWebLock;  // COPYWEBLOCK: keep copies of archives there (empty: none)
  bool compress = false;
  std::vector<std::string> mediaFileList;
  // Asked once the archive is extracted: true (a cancel) leaves the data folder alone,
  // which the fetch is emptying by then.
  std::function<bool()> stopped;
};
struct TBlockExtractionResult {
  bool ok = false;
  bool damaged = false;  // the library could not open it: damaged, or a wrong password
  std::string error;
};
// `extract`(archive, password, target folder, out error) runs the archive library.
using TArchiveExtractFn =
    std::function<bool(const std::string& archive, const std::string& password, const std::string& target,
                       std::string* error)>;
TBlockExtractionResult ExtractWebBlock(const TMediaFs& fs, const TBlockExtraction& job,
                                       const TArchiveExtractFn& extract);

// `RetargetMediaCache`'s moves: when `location` (this run's media cache) differs from
// `dataFolder`, each folder directly inside it moves to the data folder (listed last,
// moved first), its marker file `markerName` last of all; then location := dataFolder.
void RetargetMediaCache(const TMediaFs& fs, std::string* location, const std::string& dataFolder,
                        const std::string& markerName, bool compress);

// `TCopyMedia`'s work: every file below S + "offline\" to D + "offline\", then every
// file below S + "mergemod\" directly to D. When S has no "offline" folder its parent
// is used. The setup's media is copied, never moved. `progress`(percentage, text,
// with text "$IGNORE$" for a position only) answers false to stop (result false).
using TCopyProgressFn = std::function<bool(int percentage, const std::string& text)>;
bool CopyOfflineMedia(const TMediaFs& fs, std::string source, const std::string& dest, bool compress,
                      const TCopyProgressFn& progress);

}  // namespace tarn
