// The IIS 7 back end: the engine carries the interface library as its resource
// "DLL", writes it to the support folder once per run and loads it around every
// single call. The file is removed at exit when this run wrote it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/IisRules.h"
#include "commands/win32/IisBackends.h"
#include "script/ScriptState.h"
#include "variables/VariableManager.h"

namespace tarn::iis {

namespace {

// Set only after this run has written the library, so the exit cleanup never deletes a file it did
// not create.
bool g_written = false;
std::string g_writtenPath;

void DeleteWrittenLibrary() {
  // The flag is cleared so that a second cleanup call does nothing.
  if (g_written) DeleteFileA(g_writtenPath.c_str());
  g_written = false;
}

// The bytes to write: the engine's own resource, or, for tests of the engine's
// calls, the file named by TARN_IIS7_LIBRARY (a stand-in with the same functions).
bool LibraryBytes(std::vector<char>& bytes) {
  char over[MAX_PATH] = {0};
  // A non-empty TARN_IIS7_LIBRARY makes the bytes come from that file instead of the resource. If
  // that file cannot be opened, the operation fails rather than falling back to the resource.
  if (GetEnvironmentVariableA("TARN_IIS7_LIBRARY", over, sizeof over) > 0 && over[0]) {
    HANDLE h = CreateFileA(over, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(h, nullptr), got = 0;
    bytes.resize(size);
    bool ok = size != INVALID_FILE_SIZE && ReadFile(h, bytes.data(), size, &got, nullptr) && got == size;
    CloseHandle(h);
    return ok;
  }
  HRSRC res = FindResourceA(nullptr, "DLL", MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  HGLOBAL data = res ? LoadResource(nullptr, res) : nullptr;
  const void* p = data ? LockResource(data) : nullptr;
  if (!p) return false;
  DWORD size = SizeofResource(nullptr, res);
  // The resource memory is copied, so the bytes stay valid after this returns.
  bytes.assign(static_cast<const char*>(p), static_cast<const char*>(p) + size);
  return true;
}

// Loads the library, looks `name` up and calls it; `fallback` when the library or
// the function is missing.
template <typename F, typename R, typename... A>
R Call(const char* name, R fallback, A... args) {
  // The library is loaded by its full path in the support folder for each call and freed straight
  // after, so no handle stays open between calls.
  HMODULE lib = LoadLibraryA(SevenLibraryPath().c_str());
  if (!lib) return fallback;
  R r = fallback;
  // GetProcAddress returns FARPROC, and the cast through void* turns it into the requested
  // signature F. When the export is missing, `fallback` is returned unchanged.
  if (auto f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)))) r = f(args...);
  FreeLibrary(lib);
  return r;
}

using TByte = unsigned char;
TByte B(bool v) { return v ? 1 : 0; }

std::string BufferText(const std::vector<char>& buf) {
  // strnlen stops at the buffer's end, so output without a terminator still yields at most the
  // buffer's size.
  return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

}  // namespace

bool SevenMode() {
  HKEY h;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", 0, KEY_READ, &h) != ERROR_SUCCESS)
    return false;
  DWORD major = 0, minor = 0, size = sizeof(DWORD), type = 0;
  // Only DWORD values are accepted. Any missing or differently typed value means the newer back
  // end is not used.
  bool ok = RegQueryValueExA(h, "MajorVersion", nullptr, &type, reinterpret_cast<BYTE*>(&major), &size) ==
                ERROR_SUCCESS && type == REG_DWORD;
  // RegQueryValueExA overwrites `size` with the bytes it read, so it is reset before the second
  // query.
  size = sizeof(DWORD);
  ok = ok && RegQueryValueExA(h, "MinorVersion", nullptr, &type, reinterpret_cast<BYTE*>(&minor), &size) ==
                 ERROR_SUCCESS && type == REG_DWORD;
  RegCloseKey(h);
  // The two numbers are combined as major*10+minor, e.g. 7.5 becomes 75, before IisSevenMode
  // judges them.
  return ok && IisSevenMode(static_cast<int>(major * 10 + minor));
}

std::string SevenLibraryPath() {
  std::string dir = Variables().GetValue("SUPPORTDIR");
  // A separator is added only when the folder does not already end in one. An empty SUPPORTDIR
  // leaves the bare file name.
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir + kIisSevenLibraryFile;
}

bool PrepareSevenLibrary() {
  // The library is written only once per run. Later calls reuse the file that is already there.
  if (g_written) return true;
  std::vector<char> bytes;
  if (!LibraryBytes(bytes)) return false;
  std::string path = SevenLibraryPath();
  // CREATE_ALWAYS replaces any file of that name, including one left by an earlier run.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
  CloseHandle(h);
  if (!ok) {
    // A partly written file is removed so that LoadLibrary never picks it up.
    DeleteFileA(path.c_str());
    return false;
  }
  g_written = true;
  g_writtenPath = path;
  // The cleanup is registered only after the write succeeded and the path was stored.
  AddExitCleanup(DeleteWrittenLibrary);
  return true;
}

std::string SevenSiteList() {
  std::vector<char> buf(kIisBufferSize, '\0');
  // The result code is ignored. If the library or export is missing, the zero-filled buffer gives
  // an empty list.
  Call<int32_t(WINAPI*)(char*, int32_t)>("GetIISSiteList", 0, buf.data(), static_cast<int32_t>(buf.size()));
  return BufferText(buf);
}

int32_t SevenSiteIndex(const std::string& name) {
  int32_t index = 0;
  // `index` stays 0 when the call is not made or does not set it.
  Call<int32_t(WINAPI*)(const char*, int32_t*)>("GetIISSiteIndex", 0, name.c_str(), &index);
  return index;
}

std::string SevenGetProperty(int32_t site, const std::string& folder, const std::string& name) {
  std::vector<char> buf(kIisBufferSize, '\0');
  TByte ok = Call<TByte(WINAPI*)(int32_t, const char*, const char*, char*, int32_t)>(
      "GetIISProperty", TByte(0), site, folder.c_str(), name.c_str(), buf.data(), static_cast<int32_t>(buf.size()));
  // A zero result, including a missing library, gives an empty string, so a failure cannot be told
  // apart from an empty value.
  return ok ? BufferText(buf) : std::string();
}

void SevenSetProperty(int32_t site, const std::string& folder, const std::string& name, const std::string& value) {
  Call<int32_t(WINAPI*)(int32_t, const char*, const char*, const char*)>("SetIISProperty", 0, site, folder.c_str(),
                                                                          name.c_str(), value.c_str());
}

void SevenCreateSite(const TSiteSpec& s) {
  // The arguments must match the export's parameter order and types exactly, since nothing checks
  // them at run time. Booleans go over as single bytes through B.
  Call<int32_t(WINAPI*)(const char*, const char*, const char*, const char*, const char*, const char*, int32_t, TByte,
                        TByte, TByte, TByte, TByte, TByte, int32_t, int32_t)>(
      "CreateIISSite", 0, s.name.c_str(), s.indexText.c_str(), s.address.c_str(), s.hostHeader.c_str(),
      s.port.c_str(), s.securePort.c_str(), s.timeout, B(s.keepAlive), B(s.logging), B(s.asp), B(s.executables),
      B(s.unlimited), B(s.flag13), s.maxConnections, s.serverSize);
}

void SevenCreateFolder(const TFolderSpec& f) {
  // Unlike the metabase back end, the MIME entries are passed as one text (mimeText), and the
  // protection and execute levels are passed as raw numbers.
  Call<int32_t(WINAPI*)(const char*, int32_t, const char*, TByte, TByte, TByte, TByte, TByte, TByte, int32_t, int32_t,
                        TByte, const char*, const char*, TByte, TByte, TByte, const char*, const char*)>(
      "CreateIISSiteFolder", 0, f.folder.c_str(), f.site, f.path.c_str(), B(f.source), B(f.read), B(f.write),
      B(f.browsing), B(f.logging), B(f.indexing), f.protection, f.executeLevel, B(f.defaultDocOn),
      f.defaultDocs.c_str(), f.footer.c_str(), B(f.anonymous), B(f.ntlm), B(f.basic), f.mimeText.c_str(), f.pool.c_str());
}

void SevenDeleteFolder(int32_t site, const std::string& folder) {
  Call<int32_t(WINAPI*)(int32_t, const char*)>("DeleteIISSiteFolder", 0, site, folder.c_str());
}

void SevenDeleteSite(int32_t site) { Call<int32_t(WINAPI*)(int32_t)>("DeleteIISSite", 0, site); }

void SevenControlSite(int32_t site, int32_t action) {
  Call<int32_t(WINAPI*)(int32_t, int32_t)>("ControlIISSite", 0, site, action);
}

std::string SevenAnonymousUser() {
  std::vector<char> buf(kIisBufferSize, '\0');
  // This fills the buffer the same way as the site list. A missing export leaves it empty.
  Call<int32_t(WINAPI*)(char*, int32_t)>("GetIISAnonUser", 0, buf.data(), static_cast<int32_t>(buf.size()));
  return BufferText(buf);
}

}  // namespace tarn::iis
