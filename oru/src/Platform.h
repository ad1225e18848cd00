// The few operating-system services the reader needs: reading the archive,
// writing output files, folders, and text conversions. PlatformPosix.cpp
// implements them with POSIX calls; win/PlatformWin.cpp with the ANSI Win32 API.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace oru {

// Random access to the archive's bytes.
class RandomAccess {
 public:
  virtual ~RandomAccess() = default;
  virtual uint64_t Size() const = 0;
  // Reads up to `size` bytes at `offset`; returns the count (0 at or past the end).
  virtual size_t ReadAt(uint64_t offset, uint8_t* buf, size_t size) = 0;
};

// A block of memory seen as an archive (not owned).
class MemRandomAccess : public RandomAccess {
 public:
  MemRandomAccess(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* buf, size_t size) override;
 private:
  const uint8_t* data_;
  size_t size_;
};

// Opens an archive file for reading; throws OruError(kErrNotFound) when it does not exist
// and OruError(kErrOpen) when it cannot be read.
std::unique_ptr<RandomAccess> OpenInputFile(const std::string& path);

// An output file being written; Close() reports write errors by throwing OruError(kErrWrite).
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(const uint8_t* data, size_t size) = 0;
  // Gives the file its modification time (FILETIME units, UTC) and, when
  // `attrib_defined`, its stored attributes (see ApplyFileMetadata) through the open
  // file, before Close, so that no second open is needed. Returns false when the
  // attributes could not be set this way and are still to be applied by path.
  virtual bool SetMetadata(bool mtime_defined, uint64_t filetime, bool attrib_defined, uint32_t attrib) = 0;
  virtual void Close() = 0;
};

// Creates `path` as a new file, exclusively: when anything already has that name (a
// file, a hard or symbolic link, a folder) nothing is opened or changed and the result is
// null. Other failures throw OruError(kErrWrite).
std::unique_ptr<OutputFile> CreateNewOutputFile(const std::string& path);
// The id of this process (part of unique temporary names).
uint32_t ProcessId();

enum class PathKind { kMissing, kFile, kDirectory, kOther };
// What `path` names itself: a symbolic link, junction or other reparse point is kOther.
PathKind GetPathKind(const std::string& path);
// Whether `path` is a folder or leads to one through symbolic links or junctions.
bool IsDirectoryFollowingLinks(const std::string& path);
// Creates one folder (its parent must exist); true when it exists afterwards as a folder.
bool MakeDirectory(const std::string& path);
// Replaces `to` with `from`; throws OruError(kErrWrite).
void RenameReplace(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// Size and modification time (FILETIME units) of an existing file.
bool GetFileInfo(const std::string& path, uint64_t* size, uint64_t* filetime);
// Applies a modification time (FILETIME units, UTC) and, when `attrib_defined`, the
// stored Windows attributes (or, natively, the Unix mode kept in their high word).
void ApplyFileMetadata(const std::string& path, bool mtime_defined, uint64_t filetime, bool attrib_defined,
                       uint32_t attrib, bool is_dir);

// Path separator of output paths.
extern const char kPathSeparator;
// Whether a path component is refused on this system (reserved device names, ':' etc.).
bool IsForbiddenComponent(const std::string& component);

// The password text (ANSI code page on Windows; UTF-8, or Latin-1 where it is not
// valid UTF-8, natively) as UTF-16LE bytes for key derivation.
std::string PasswordToUtf16le(const std::string& password);
// An archive name (UTF-16) as a path in the system's narrow encoding (ANSI code page on
// Windows, UTF-8 natively).
std::string Utf16ToNarrow(const std::u16string& text);

}  // namespace oru
