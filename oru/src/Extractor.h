// Extraction of an archive's entries into a folder on disk.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Archive.h"

namespace oru {

// Answers of the overwrite question.
enum OverwriteAnswer : int {
  kOverwriteCancel = 0,  // stop the extraction (kErrCancelled)
  kOverwriteNo = 1,      // keep the existing file, skip this entry
  kOverwriteYes = 4,     // replace the existing file
};

struct ExtractOptions {
  // The output folder; created with its parents when missing. It may be, or lie below, a
  // symbolic link or junction (the caller's choice); below it, links are refused.
  std::string target;
  bool restore_metadata = true;  // apply stored modification times and attributes
  // Asked when a file to be written exists already; null means always overwrite.
  std::function<int(const Entry& e, const std::string& path, uint64_t old_size, uint64_t old_time)> overwrite;
  // Bytes done of the selected entries' total; false cancels (kErrCancelled).
  std::function<bool(const Entry& e, uint64_t done, uint64_t total)> progress;
  // Asked before each selected entry; false skips it.
  std::function<bool(size_t index, const Entry& e)> confirm;
};

// The components of an entry path that stays inside the target folder ("." and empty
// components dropped). Throws OruError(kErrUnsafePath) for an empty, absolute, drive,
// UNC or ".." path, or a component this system refuses.
std::vector<std::string> SafeComponents(const std::string& path);

// Extracts the selected entries (all when `selected` is empty). Every selected entry's
// path is checked before anything is written. Files are written under a new temporary
// name (created exclusively, never through a link planted there) and renamed when
// complete and verified, so a failed file never remains. A symbolic link, junction or
// other special file met below the target fails the call (kErrWrite).
void ExtractToFolder(Archive& archive, const std::vector<bool>& selected, const ExtractOptions& options,
                     KeyProvider* keys);

}  // namespace oru
