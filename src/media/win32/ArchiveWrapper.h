// The archive wrapper: every 7z archive the engine opens goes through these calls
// over the archive library "oru.lib", which is bound at run time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// Progress callback: entry path, amount done, total; return false to cancel.
using ArchiveProgressFn = bool (*)(void* context, const char* entryPath, uint64_t done, uint64_t total);

// Binds the archive library at `libraryPath` (normally setup folder + "oru.lib").
// Throws std::runtime_error with a clear text when it is missing or lacks an export.
void BindArchiveLibrary(const std::string& libraryPath);
bool ArchiveLibraryBound();

// Lists the entry paths of an archive in the library's order. On failure returns
// false and sets `error` to the wrapper's error text.
bool ListArchiveEntries(const std::string& archive, const std::string& password, std::string* error,
                        std::vector<std::string>* entries);

// Extracts every entry of an archive into `target`. libraryFlag true passes 0 to the
// library (keep folder names); overwrite answers the overwrite callback with 4 (yes)
// or 1 (no). On failure returns false with "#" + the library's error code, or the
// listing's error text.
bool ExtractArchiveEntries(const std::string& archive, const std::string& password, const std::string& target,
                           bool libraryFlag, bool overwrite, std::string* error,
                           ArchiveProgressFn progress = nullptr, void* progressContext = nullptr);

}  // namespace tarn
