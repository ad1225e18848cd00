/*
 * Appends trace lines to a file whose path SetTraceLogPath stores. One mutex guards the path, the
 * first-write flag and each whole append, so entries from different threads never interleave. The
 * first Trace after a path is set truncates the file, and every entry reopens the file and seeks
 * to its end.
 */
#include "common/win32/OsVersion.h"
#include "common/win32/TraceLog.h"

#include <windows.h>

#include <mutex>

namespace tarn {

namespace {
std::mutex g_traceLock;
std::string g_path;
bool g_firstWrite = true;

// An unknown OS version counts as NT, so wide output is the default.
bool IsNtFamily() { return !OsVersion().known || IsWindowsNt(); }
}  // namespace

void SetTraceLogPath(const std::string& path) {
  std::lock_guard<std::mutex> g(g_traceLock);
  g_path = path;
}

std::string TraceLogPath() {
  std::lock_guard<std::mutex> g(g_traceLock);
  return g_path;
}

void Trace(const std::string& entry) {
  std::lock_guard<std::mutex> g(g_traceLock);
  if (g_path.empty()) return;
  // The flag flips before the create, so a failed truncation is not retried; while the path is
  // empty the early return leaves the flag set.
  if (g_firstWrite) {
    g_firstWrite = false;
    HANDLE h = CreateFileA(g_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  std::string line = entry + "\r\n";
  std::string bytes;
  if (IsNtFamily()) {
    // The line always ends in CR LF, so n is at least 2 and w is never empty.
    int n = MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), &w[0], n);
    bytes.assign(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
  } else {
    bytes = line;
  }
  HANDLE h = CreateFileA(g_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  SetFilePointer(h, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace tarn
