/*
 * ANSI-path file and folder helpers over plain Win32 calls, with no shared state. ForceDirectories
 * recurses up towards the drive before creating each level; RemoveFolderTree repeats EmptyFolder,
 * which recurses through subfolders. ReadWholeFile is ReadFileRange from offset zero with a size
 * cap, and WriteWholeFile writes a temporary sibling and moves it over the target.
 */
#include "common/win32/WinFiles.h"

#include <windows.h>

#include <algorithm>
#include <new>

#include "common/Diagnostics.h"
#include "common/Strings.h"

namespace tarn {

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const std::string& path) {
  std::string p = ExcludeTrailingBackslash(path);
  // A path that is empty once its trailing backslash is dropped gives false.
  if (p.empty()) return false;
  if (DirectoryExists(p)) return true;
  std::string parent = ExcludeTrailingBackslash(ExtractFilePath(p));
  // The recursion stops at a drive root: for "C:\a\b\" p is "C:\a\b", "C:\a" is created first, and
  // "C:" is not recursed into. The recursive result is ignored; a missing parent shows up as
  // CreateDirectoryA failing for p.
  if (!parent.empty() && parent != p && !(parent.size() == 2 && parent[1] == ':')) ForceDirectories(parent);
  // DirectoryExists also accepts a folder that another process created between the check and the
  // create.
  return CreateDirectoryA(p.c_str(), nullptr) || DirectoryExists(p);
}

void EmptyFolder(const std::string& folder) {
  std::string base = IncludeTrailingBackslash(folder);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((base + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    std::string full = base + name;
    // Only a read-only entry refuses deletion: the others are not touched first.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Reparse-point folders are not entered, so RemoveDirectoryA removes only the link; a
      // subfolder that could not be emptied stays, because RemoveDirectoryA fails on it.
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) EmptyFolder(full);
      RemoveDirectoryA(full.c_str());
    } else {
      DeleteFileA(full.c_str());
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

void RemoveFolderTree(const std::string& folder) {
  const std::string dir = ExcludeTrailingBackslash(folder);
  // Up to three passes: a file still held open by a process that is ending may go
  // on a later pass; a folder that empties at the first pass goes at once.
  DWORD error = 0;
  for (int pass = 0; pass < 3; ++pass) {
    EmptyFolder(folder);
    if (RemoveDirectoryA(dir.c_str())) return;
    error = GetLastError();
  }
  // Only a folder still present after three passes is reported, so a folder that never existed
  // gives no report.
  if (DirectoryExists(dir)) ReportIgnoredFailure("remove folder", dir, error);
}

bool ReadFileRange(const std::string& path, uint64_t offset, size_t maxBytes, std::string* data,
                   uint64_t* fileSize) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(h, &size) != 0;
  // fileSize is filled whenever the size is known, even when the offset lies past the end.
  if (ok && fileSize) *fileSize = static_cast<uint64_t>(size.QuadPart);
  data->clear();
  // An offset at or past the end leaves data empty and returns true.
  if (ok && offset < static_cast<uint64_t>(size.QuadPart)) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0;
    uint64_t left = static_cast<uint64_t>(size.QuadPart) - offset;
    if (ok) {
      try {
        data->resize(static_cast<size_t>(std::min<uint64_t>(left, maxBytes)));
      } catch (const std::bad_alloc&) {
        ok = false;  // more than this process can hold
      }
    }
    size_t done = 0;
    while (ok && done < data->size()) {
      DWORD got = 0;
      DWORD want = static_cast<DWORD>(std::min<size_t>(data->size() - done, 1 << 20));
      // A read of zero bytes before data is full (the file shrank) ends the loop as a failure;
      // data keeps its full size then.
      ok = ReadFile(h, &(*data)[done], want, &got, nullptr) && got > 0;
      done += got;
    }
  }
  CloseHandle(h);
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string* data) {
  uint64_t size = 0;
  // Files above 2 GiB do not fit a 32-bit process: refuse them rather than fail later.
  return ReadFileRange(path, 0, size_t(1) << 31, data, &size) && size == data->size();
}

bool WriteWholeFile(const std::string& path, const std::string& data) {
  // The process id in the name keeps two processes writing the same path from sharing one
  // temporary file.
  std::string tmp = path + ".tmp" + std::to_string(GetCurrentProcessId());
  HANDLE h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = data.empty() || (WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
                             written == data.size());
  // The flush runs even after a failed write; ok keeps the earlier failure.
  ok = FlushFileBuffers(h) && ok;
  CloseHandle(h);
  if (ok) ok = MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  // Any failure removes the temporary file and leaves the target as it was.
  if (!ok) DeleteFileA(tmp.c_str());
  return ok;
}

std::string ModuleFileName() {
  char buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return std::string(buf, n);
}

}  // namespace tarn
