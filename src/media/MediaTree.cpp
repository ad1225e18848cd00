/*
 * Implements the media file-tree work entirely through the injected TMediaFs function objects, so
 * every file-system effect passes through those callbacks. FilesBelow and EmptyFolderTree walk a
 * tree recursively through `list`, and MoveFolderTree builds on both, moving each file with
 * MoveOne and holding back one named marker file until the end. ExtractWebBlock runs one web block
 * in order: it clears the block's work folder, runs the injected extractor, optionally keeps a
 * copy of the archive, distributes the listed media files and then moves the rest of the block
 * into the data folder. RetargetMediaCache and CopyOfflineMedia reuse the same helpers to relocate
 * the cache and to copy setup media with progress.
 */
#include "media/MediaTree.h"

#include <map>

#include "common/Strings.h"
#include "media/MediaRules.h"

namespace tarn {

namespace {

// This must equal, character for character, the text ListErrorText gives for code 1003, because
// ExtractWebBlock compares the extractor's error with it to set `damaged`.
const char* const kUnopenable = "The archive cannot be opened: unsupported archive or incorrect password";

// Depth first: subfolders are recursed into before the folder's own files are appended, which
// gives FilesBelow its order. `folder` must end with a backslash because names are appended
// directly. Example: "A\" holding folder "x" (with file "f") and file "g" yields "A\x\f", then
// "A\g".
void CollectFiles(const TMediaFs& fs, const std::string& folder, std::vector<std::string>* out) {
  std::vector<std::string> folders, files;
  fs.list(folder, &folders, &files);
  for (const auto& f : folders) CollectFiles(fs, folder + f + "\\", out);
  for (const auto& f : files) out->push_back(folder + f);
}

// Files are deleted before the subfolders are visited, and each subfolder is removed only after it
// has been emptied. A file that could not be deleted leaves its folder standing for the next pass.
void EmptyPass(const TMediaFs& fs, const std::string& folder) {
  std::vector<std::string> folders, files;
  fs.list(folder, &folders, &files);
  for (const auto& f : files) fs.deleteFile(folder + f);
  for (const auto& f : folders) {
    EmptyPass(fs, folder + f + "\\");
    fs.removeFolder(folder + f);
  }
}

// Moves one file of a tree: creates its folder below `target`, replaces the target file.
bool MoveOne(const TMediaFs& fs, const std::string& file, const std::string& source, const std::string& target) {
  // `rel` is the file's folder relative to `source`, so the file must lie below `source`, as
  // FilesBelow guarantees when it is given the same folder. Example: source "S\" and file
  // "S\a\b.txt" give rel "a\" and to = target + "a\b.txt".
  std::string rel = ExtractFilePath(file).substr(source.size());
  fs.createFolders(target + rel);
  std::string to = target + rel + ExtractFileName(file);
  // moveFile fails when the destination exists, so the old target file is deleted first. A failed
  // delete is not reported here; it shows up as a failed move.
  fs.deleteFile(to);
  return fs.moveFile(file, to);
}

}  // namespace

std::vector<std::string> FilesBelow(const TMediaFs& fs, const std::string& folder) {
  std::vector<std::string> out;
  // A missing folder gives an empty list, not a failure.
  if (fs.folderExists(folder)) CollectFiles(fs, IncludeTrailingBackslash(folder), &out);
  return out;
}

void EmptyFolderTree(const TMediaFs& fs, const std::string& folder) {
  if (!fs.folderExists(folder)) return;
  // Repeated passes give anything that could not be deleted or removed two more tries. The root
  // folder itself is never removed here.
  for (int pass = 0; pass < 3; ++pass) EmptyPass(fs, IncludeTrailingBackslash(folder));
}

bool MoveFolderTree(const TMediaFs& fs, const std::string& sourceIn, const std::string& targetIn,
                    const std::string& last) {
  const std::string source = IncludeTrailingBackslash(sourceIn), target = IncludeTrailingBackslash(targetIn);
  std::vector<std::string> files = FilesBelow(fs, source);
  std::string held;
  for (const auto& f : files) {
    // Only a file directly in `source` can match, since the comparison is with source + last.
    // SameText makes the match case-insensitive.
    if (!last.empty() && SameText(f, source + last)) {
      held = f;
      continue;
    }
    if (!MoveOne(fs, f, source, target)) return false;
  }
  // The held marker moves only after every other file has moved, so a partly moved tree never has
  // its marker at the target.
  if (!held.empty() && !MoveOne(fs, held, source, target)) return false;
  // Only empty folders remain at this point. The source root is removed once they are gone;
  // neither step affects the result.
  EmptyFolderTree(fs, source);
  fs.removeFolder(ExcludeTrailingBackslash(source));
  return true;
}

bool DistributeMediaFiles(const TMediaFs& fs, const std::vector<std::string>& list, const std::string& blockName,
                          const std::string& work, const std::string& data, std::string* failed) {
  // The key is the lower-cased source, so a repeated entry that differs only in case still finds
  // its first destination.
  std::map<std::string, std::string> moved;  // lower-cased source -> where it went first
  const std::string base = IncludeTrailingBackslash(work) + blockName + "\\";
  // Only whole triplets are read; one or two trailing strings are ignored. Example: with 7
  // entries, i takes the values 0 and 3, and i = 6 stops because 8 < 7 is false.
  for (size_t i = 0; i + 2 < list.size(); i += 3) {
    if (!SameText(list[i], blockName)) continue;
    const std::string& rel = list[i + 1];
    // The trailing backslash is applied twice: once to join `data` with the relative folder, and
    // once so the result ends in a backslash even when the list entry has none.
    std::string folder = IncludeTrailingBackslash(IncludeTrailingBackslash(data) + list[i + 2]);
    fs.createFolders(folder);
    std::string dest = folder + ExtractFileName(rel);
    std::string source = base + rel;
    auto earlier = moved.find(LowerCase(source));
    // Listed again: the first destination lends its copy back before this one is replaced.
    if (!fs.fileExists(source) && earlier != moved.end()) fs.copyFile(earlier->second, source, true);
    // When the destination names the source itself, deleting it would destroy the file. Otherwise
    // a stale destination is cleared, because moveFile refuses to replace an existing file.
    if (!SameText(dest, source)) fs.deleteFile(dest);
    if (!fs.moveFile(source, dest)) {
      if (failed) *failed = source;
      return false;
    }
    // emplace keeps the first destination when a source is listed a third time, so every later
    // copy comes from that first place.
    moved.emplace(LowerCase(source), dest);
  }
  return true;
}

// True for "C:..." with an ASCII letter and for "\\server..." when the third character is not a
// backslash. Relative paths and "\\\..." give false, and CopyIfSizeDiffers then does nothing.
bool NamesDriveOrShare(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return true;
  return path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
}

void CopyIfSizeDiffers(const TMediaFs& fs, const std::string& source, const std::string& target, bool compress) {
  if (!NamesDriveOrShare(target)) return;
  int64_t a = fs.fileSize(source), b = fs.fileSize(target);
  // Missing files report -1, which is clamped to 0. A missing target next to an empty source
  // therefore counts as equal, and nothing is copied.
  if ((a < 0 ? 0 : a) == (b < 0 ? 0 : b)) return;
  std::string folder = ExtractFilePath(target);
  fs.createFolders(folder);
  fs.compress(folder, compress);
  // The copy happens only when the folder exists after the attempt to create it, and it replaces
  // any old target.
  if (fs.folderExists(folder)) fs.copyFile(source, target, true);
}

TBlockExtractionResult ExtractWebBlock(const TMediaFs& fs, const TBlockExtraction& job,
                                       const TArchiveExtractFn& extract) {
  TBlockExtractionResult r;
  const std::string data = IncludeTrailingBackslash(job.dataFolder);
  const std::string work = IncludeTrailingBackslash(job.workFolder);
  // The block name is the archive's file name without its last extension, e.g. "C:\dl\OFFLINE.7z"
  // gives "OFFLINE". It names both the work subfolder and the data subfolder.
  const std::string name = StripFinalExtension(ExtractFileName(job.archive));
  fs.createFolders(data);
  // Whatever an earlier, failed run left of this block must not reach the data folder.
  EmptyFolderTree(fs, work + name + "\\");
  fs.removeFolder(work + name);
  fs.createFolders(work);
  // The later steps look for the block's content under work + name + "\".
  r.ok = extract(job.archive, job.password, work, &r.error);
  // `damaged` is set only when the failure text is exactly kUnopenable; any other failure leaves
  // it false.
  r.damaged = !r.ok && r.error == kUnopenable;
  if (!r.ok) return r;
  // `stopped` may be empty. It is asked once, after extraction and before anything touches the
  // data folder.
  if (job.stopped && job.stopped()) {
    r.ok = false;
    r.error = "Cancelled";
    return r;
  }
  // An empty copyWebLock skips the copy. Otherwise the archive copy goes directly into that folder
  // under its own file name.
  if (!job.copyWebLock.empty())
    CopyIfSizeDiffers(fs, job.archive, IncludeTrailingBackslash(job.copyWebLock) + ExtractFileName(job.archive),
                      job.compress);
  std::string failed;
  // The listed media files leave the work tree first, so the tree move below does not carry them
  // into data + name.
  if (!DistributeMediaFiles(fs, job.mediaFileList, name, work, data, &failed)) {
    r.ok = false;
    r.error = "The media file \"" + failed + "\" could not be moved into place";
    return r;  // the archive stays: a new attempt needs no new download
  }
  // No marker name is given here, so files move in FilesBelow order.
  if (!MoveFolderTree(fs, work + name + "\\", data + name + "\\")) {
    r.ok = false;
    r.error = "The content of block \"" + name + "\" could not be moved into place";
    return r;
  }
  // The archive is deleted only after every move has succeeded.
  if (!job.keepArchive) fs.deleteFile(job.archive);
  fs.removeFolder(ExcludeTrailingBackslash(work));  // only when empty
  return r;
}

void RetargetMediaCache(const TMediaFs& fs, std::string* location, const std::string& dataFolder,
                        const std::string& markerName, bool compress) {
  // On first use an empty location simply adopts the data folder, and nothing moves.
  if (location->empty()) {
    *location = dataFolder;
    return;
  }
  if (*location == dataFolder) return;
  std::vector<std::string> folders, files;
  if (fs.folderExists(*location)) fs.list(IncludeTrailingBackslash(*location), &folders, &files);
  // Walking the list in reverse moves the folder listed last first. Each folder moves with
  // markerName held back until the end of its move.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    fs.createFolders(dataFolder);
    fs.compress(dataFolder, compress);
    MoveFolderTree(fs, IncludeTrailingBackslash(*location) + *it + "\\", IncludeTrailingBackslash(dataFolder) + *it + "\\",
                   markerName);
  }
  *location = dataFolder;
}

bool CopyOfflineMedia(const TMediaFs& fs, std::string source, const std::string& destIn, bool compress,
                      const TCopyProgressFn& progress) {
  source = IncludeTrailingBackslash(source);
  const std::string dest = IncludeTrailingBackslash(destIn);
  // The first call at 0% lets the caller cancel before any file work begins.
  if (!progress(0, "$IGNORE$")) return false;
  // Example: "D:\setup\disk1\" without an "offline" folder becomes "D:\setup\".
  if (!fs.folderExists(source + "offline")) source = ExtractFilePath(ExcludeTrailingBackslash(source));
  std::vector<std::string> files = FilesBelow(fs, source + "offline\\");
  // offlineCount splits the combined list: the first offlineCount entries come from "offline", the
  // rest from "mergemod".
  const size_t offlineCount = files.size();
  for (auto& f : FilesBelow(fs, source + "mergemod\\")) files.push_back(f);
  // i is 1-based to suit ListPercentage. With 4 files the percentages are 1, 26, 51 and 76.
  for (size_t i = 1; i <= files.size(); ++i) {
    const std::string& file = files[i - 1];
    const bool offline = i <= offlineCount;
    const std::string base = source + (offline ? "offline\\" : "mergemod\\");
    // Files from "mergemod" land directly in `dest`; files from "offline" land under dest +
    // "offline\".
    const std::string root = offline ? dest + "offline\\" : dest;
    int pct = ListPercentage(i, files.size());
    if (!progress(pct, "$IGNORE$")) return false;
    std::string rel = ExtractFilePath(file).substr(base.size());
    fs.createFolders(root + rel);
    if (!progress(pct, ProgressLine(file, pct))) return false;
    std::string target = root + rel + ExtractFileName(file);
    // An existing target is kept as it is. Only files copied in this call are compressed.
    if (!fs.fileExists(target)) {
      // The setup's media stays whole: a later run, or another machine, needs it again.
      fs.copyFile(file, target, false);
      if (compress) fs.compress(target, true);
    }
    // Each file is judged by whether the target exists, not by the copy's result, so a file that
    // was already there counts as done.
    if (!fs.fileExists(target)) return false;
  }
  return true;
}

}  // namespace tarn
