/*
 * Wraps an archive library that is loaded at run time behind three calls. BindArchiveLibrary loads
 * the library once and resolves four exports. ListArchiveEntries reads entry paths from the
 * library's listing, and ExtractArchiveEntries lists first, then hands every listed path back as
 * the set of files to extract. The library calls back through plain stdcall functions that take no
 * context, so the password, the overwrite answer and the progress target travel in globals set
 * just before each call. A recursive mutex serializes every call; it is recursive because
 * extraction calls the listing while already holding it.
 */
#include "media/win32/ArchiveWrapper.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "common/win32/WinError.h"

namespace tarn {

namespace {

// The library's stdcall interface.
using PasswordCb = int(__stdcall*)(char* buffer);
using ProgressCb = int(__stdcall*)(const char* path, uint64_t done, uint64_t total);
using TwoArgCb = int(__stdcall*)(int, int);
using OverwriteCb = int(__stdcall*)(int, int, int, int, int, int, int, int, int, int);

#pragma pack(push, 4)
// This is the target set passed to the library: an array of path pointers and their count, packed
// to 4 bytes.
struct TSZW_TARGETFILES {
  char** paths;
  int32_t count;
};
#pragma pack(pop)

using OpenListArchiveFn = intptr_t(__stdcall*)(const char* path, int zero, PasswordCb password, int, int, int,
                                               const char* pass, void** entries, int32_t* count);
using CloseListArchiveFn = int(__stdcall*)(intptr_t handle);
using ExtractArchiveFn = int(__stdcall*)(const char* path, int one, const char* target, TSZW_TARGETFILES* targets,
                                         int flag, const char* pass, PasswordCb password, ProgressCb progress,
                                         TwoArgCb twoArg, OverwriteCb overwrite);
using GetLastArchiveErrorFn = int(__stdcall*)();

// Entries are read by stepping this fixed stride from the listing array's base and taking the
// pointer at the start of each record.
constexpr size_t kEntrySlot = 48;   // bytes per entry record; the path pointer is at offset 0
// This leaves room for the terminating zero that is written after at most 255 copied characters.
constexpr size_t kPasswordMax = 255;  // the library's buffer holds at least 256 characters

// Filled all at once in BindArchiveLibrary; a non-null module means all four functions are
// resolved.
struct Library {
  HMODULE module = nullptr;
  OpenListArchiveFn open = nullptr;
  CloseListArchiveFn close = nullptr;
  ExtractArchiveFn extract = nullptr;
  GetLastArchiveErrorFn lastError = nullptr;
} g_lib;

// One extraction at a time: the password slot and the overwrite answer are process-wide.
std::recursive_mutex g_archiveLock;
// The slot answers one request only: the callback hands it over and then clears it, so a second
// request in the same call gets 0.
std::string g_passwordSlot;
// 4 answers "overwrite" and 1 answers "keep"; it is set for each extraction.
int g_overwriteAnswer = 1;
ArchiveProgressFn g_progress = nullptr;
void* g_progressContext = nullptr;

// Returns 0 when there is nothing to offer. Otherwise it copies at most 255 bytes plus a
// terminating zero and returns 1.
int __stdcall PasswordCallback(char* buffer) {
  if (g_passwordSlot.empty() || !buffer) return 0;
  size_t n = std::min(g_passwordSlot.size(), kPasswordMax);
  std::memcpy(buffer, g_passwordSlot.data(), n);
  buffer[n] = '\0';
  g_passwordSlot.clear();
  return 1;
}

int __stdcall OverwriteCallback(int, int, int, int, int, int, int, int, int, int) { return g_overwriteAnswer; }
int __stdcall TwoArgCallback(int, int) { return 1; }
// Without a progress function the answer is 1. Otherwise the caller's false is passed to the
// library as 0.
int __stdcall ProgressCallback(const char* path, uint64_t done, uint64_t total) {
  if (!g_progress) return 1;
  return g_progress(g_progressContext, path ? path : "", done, total) ? 1 : 0;
}

// Codes other than these three fall back to the general text.
const char* ListErrorText(int code) {
  switch (code) {
    case 1001: return "The archive file was not found";
    case 1002: return "Illegal path used in a wildcard expression";
    case 1003: return "The archive cannot be opened: unsupported archive or incorrect password";
    default: return "General failure opening archive";
  }
}

}  // namespace

void BindArchiveLibrary(const std::string& libraryPath) {
  std::lock_guard<std::recursive_mutex> g(g_archiveLock);
  // Once bound, later calls return without loading anything, even when they pass another path.
  if (g_lib.module) return;
  HMODULE m = LoadLibraryA(libraryPath.c_str());
  if (!m) {
    DWORD e = GetLastError();
    throw std::runtime_error("The archive library \"" + libraryPath + "\" could not be loaded: " +
                             SystemErrorText(e, libraryPath));
  }
  Library lib;
  lib.module = m;
  lib.open = reinterpret_cast<OpenListArchiveFn>(GetProcAddress(m, "OpenListArchive"));
  lib.close = reinterpret_cast<CloseListArchiveFn>(GetProcAddress(m, "CloseListArchive"));
  lib.extract = reinterpret_cast<ExtractArchiveFn>(GetProcAddress(m, "ExtractArchive"));
  lib.lastError = reinterpret_cast<GetLastArchiveErrorFn>(GetProcAddress(m, "GetLastArchiveError"));
  // All four exports must exist. Otherwise the module is freed and g_lib stays unbound.
  if (!lib.open || !lib.close || !lib.extract || !lib.lastError) {
    FreeLibrary(m);
    throw std::runtime_error("The archive library \"" + libraryPath + "\" is damaged: a function is missing");
  }
  // g_lib is assigned only after full success, so ArchiveLibraryBound never reports a half-bound
  // library.
  g_lib = lib;
}

bool ArchiveLibraryBound() { return g_lib.module != nullptr; }

bool ListArchiveEntries(const std::string& archive, const std::string& password, std::string* error,
                        std::vector<std::string>* entries) {
  std::lock_guard<std::recursive_mutex> g(g_archiveLock);
  error->clear();
  entries->clear();
  try {
    if (!g_lib.module) throw std::runtime_error("The archive library is not loaded");
    // The password is both passed directly and left in the slot for the callback.
    g_passwordSlot = password;
    void* array = nullptr;
    int32_t count = 0;
    intptr_t h = g_lib.open(archive.c_str(), 0, PasswordCallback, 0, 0, 0, password.c_str(), &array, &count);
    if (!h) {
      *error = ListErrorText(g_lib.lastError());
      return false;
    }
    const auto* base = static_cast<const uint8_t*>(array);
    for (int32_t i = 0; i < count; ++i) {
      const char* p = nullptr;
      // memcpy reads the pointer without relying on the record's alignment; a null path becomes an
      // empty string.
      std::memcpy(&p, base + size_t(i) * kEntrySlot, sizeof p);
      entries->push_back(p ? p : "");
    }
    // Every path has been copied into a std::string before the handle is closed.
    g_lib.close(h);
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

bool ExtractArchiveEntries(const std::string& archive, const std::string& password, const std::string& target,
                           bool libraryFlag, bool overwrite, std::string* error, ArchiveProgressFn progress,
                           void* progressContext) {
  std::lock_guard<std::recursive_mutex> g(g_archiveLock);
  error->clear();
  std::vector<std::string> entries;
  // The lock is recursive, so this nested call takes it again on the same thread. When the listing
  // fails, its error text stays in `error`.
  if (!ListArchiveEntries(archive, password, error, &entries)) return false;
  std::vector<std::vector<char>> copies;
  std::vector<char*> pointers;
  try {
    // The char copies give the library writable, zero-terminated strings that live until the
    // extract call returns.
    copies.reserve(entries.size());
    for (const auto& e : entries) {
      copies.emplace_back(e.begin(), e.end());
      copies.back().push_back('\0');
      pointers.push_back(copies.back().data());
    }
    TSZW_TARGETFILES targets{pointers.data(), static_cast<int32_t>(pointers.size())};
    g_passwordSlot = password;
    g_overwriteAnswer = overwrite ? 4 : 1;
    g_progress = progress;
    g_progressContext = progressContext;
    // A true libraryFlag is passed as 0 and a false one as 1.
    int ok = g_lib.extract(archive.c_str(), 1, target.c_str(), &targets, libraryFlag ? 0 : 1, password.c_str(),
                           PasswordCallback, ProgressCallback, TwoArgCallback, OverwriteCallback);
    // The progress globals are cleared so that no later call reaches this caller's function.
    g_progress = nullptr;
    g_progressContext = nullptr;
    if (!ok) {
      *error = "#" + std::to_string(g_lib.lastError());
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    g_progress = nullptr;
    *error = e.what();
    return false;
  }
}

}  // namespace tarn
