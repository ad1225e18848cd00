// File and folder helpers of the Win32 layer (ANSI paths).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn {

bool FileExists(const std::string& path);       // an existing file (not a folder)
bool DirectoryExists(const std::string& path);  // an existing folder
// Creates the folder and every missing parent; true when the folder exists afterwards.
bool ForceDirectories(const std::string& path);
// Deletes every file and subfolder below `folder` (attributes cleared first), keeping
// the folder itself. Never follows junctions or symbolic links out of the folder:
// a reparse point is removed as an entry, its target is left alone. Failures are skipped.
void EmptyFolder(const std::string& folder);
// EmptyFolder three times over, then removes the folder itself. Failures are ignored.
void RemoveFolderTree(const std::string& folder);
// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* data);
// Reads at most `maxBytes` from `offset` on (fewer at the end of the file) and the
// file's size; false when it cannot be opened or read.
bool ReadFileRange(const std::string& path, uint64_t offset, size_t maxBytes, std::string* data,
                   uint64_t* fileSize = nullptr);
// Writes a whole file through a temporary sibling and an atomic replace.
bool WriteWholeFile(const std::string& path, const std::string& data);
// The file name of the running program (full path).
std::string ModuleFileName();

}  // namespace tarn
