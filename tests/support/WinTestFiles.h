// Files and folders for the Windows tests (plain Win32 calls, no engine code, so the
// archive library's tests can use them too): a fresh folder of the test's own in the
// temporary folder, its removal, and whole-file reads and writes.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

namespace tarn::test {

// The names in a folder (given with its trailing backslash), without "." and "..".
inline std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string n = fd.cFileName;
    if (n != "." && n != "..") names.push_back(n);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

// Removes a folder (given with its trailing backslash) with everything in it.
inline void RemoveTestFolder(const std::string& dir) {
  for (const auto& n : FilesIn(dir)) {
    std::string p = dir + n;
    DWORD a = GetFileAttributesA(p.c_str());
    SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
      RemoveTestFolder(p + "\\");
    else if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
      RemoveDirectoryA(p.c_str());
    else
      DeleteFileA(p.c_str());
  }
  RemoveDirectoryA(dir.c_str());
}

// A fresh, empty folder "<temp><name><process id>\" (left over from an earlier run: emptied).
inline std::string FreshTempFolder(const std::string& name) {
  char buf[MAX_PATH];
  GetTempPathA(MAX_PATH, buf);
  std::string dir = std::string(buf) + name + std::to_string(GetCurrentProcessId()) + "\\";
  RemoveTestFolder(dir);
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// A whole file, or "<missing>" when it cannot be opened.
inline std::string ReadFileText(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
  CloseHandle(h);
  return out;
}

// Writes a whole file; false when it cannot be written.
inline bool WriteFileText(const std::string& path, const std::string& data) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
  CloseHandle(h);
  return ok;
}

}  // namespace tarn::test
#endif
