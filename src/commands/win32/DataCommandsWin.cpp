// Data commands of the Win32 layer: Convert Path, Get Temporary File, Get
// Environment, and the Windows case mapping and text-file access that the
// portable data commands use.
#include <windows.h>

#include <cstdio>

#include <algorithm>
#include <vector>

#include "commands/DataCommands.h"
#include "platform/Wow64.h"
#include "common/win32/WinFiles.h"
#include "script/LauncherState.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// ---- case mapping by the user locale ----------------------------------------------------------

std::string MapCase(std::string_view text, DWORD flag) {
  if (text.empty()) return std::string();
  std::string out(text.size(), '\0');
  int n = LCMapStringA(LOCALE_USER_DEFAULT, flag, text.data(), static_cast<int>(text.size()), out.data(),
                       static_cast<int>(out.size()));
  if (n != static_cast<int>(text.size())) {
    out.assign(text);  // CharUpperBuffA/CharLowerBuffA as the fallback
    if (flag == LCMAP_UPPERCASE)
      CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
    else
      CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
  }
  return out;
}

// ---- text files ------------------------------------------------------------------------------------------

class TWinFileReader : public ITextFileReader {
 public:
  explicit TWinFileReader(HANDLE h) : h_(h) {}
  ~TWinFileReader() override { CloseHandle(h_); }
  size_t Read(char* buffer, size_t size) override {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 20));
    if (!ReadFile(h_, buffer, want, &got, nullptr)) return 0;
    return got;
  }

 private:
  HANDLE h_;
};

class TWinTextFiles : public ITextFileSystem {
 public:
  std::unique_ptr<ITextFileReader> OpenRead(const std::string& path) override {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<TWinFileReader>(h);
  }

  TLoad Load(const std::string& path, std::string* data) override {
    DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      DWORD e = GetLastError();
      return (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? TLoad::Missing : TLoad::Unreadable;
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return TLoad::Unreadable;
    return ReadWholeFile(path, data) ? TLoad::Loaded : TLoad::Unreadable;
  }

  bool Replace(const std::string& path, const std::string& data) override {
    DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (WriteWholeFile(path, data)) return true;
    if (attrs != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(path.c_str(), attrs);
    return false;
  }

  // A named mutex per file (its full path, case-folded, hashed into the name): the
  // file itself cannot be held open, since the replace renames over it. A holder that
  // died leaves the mutex abandoned, which counts as free.
  std::shared_ptr<void> HoldForUpdate(const std::string& path) override {
    char full[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string key = (n > 0 && n < sizeof full) ? std::string(full, n) : path;
    CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char ch : key) h = (h ^ ch) * 1099511628211ull;
    char name[64];
    snprintf(name, sizeof name, "TarnwickdaleTextFile-%016llx", static_cast<unsigned long long>(h));
    HANDLE m = CreateMutexA(nullptr, FALSE, name);
    if (!m) return nullptr;
    DWORD w = WaitForSingleObject(m, 30000);
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
      CloseHandle(m);  // held for half a minute: write anyway rather than drop the line
      return nullptr;
    }
    return std::shared_ptr<void>(m, [](HANDLE held) {
      ReleaseMutex(held);
      CloseHandle(held);
    });
  }
};

// ---- Convert Path -------------------------------------------------------------------------------------

// The folder part of a path: up to the last '\' or ':', without the backslash
// unless it follows a drive colon or another backslash ("C:\Dir" -> "C:\").
std::string ParentOf(const std::string& p) {
  size_t i = p.find_last_of("\\:");
  if (i == std::string::npos) return std::string();
  if (p[i] == '\\' && i > 0 && p[i - 1] != '\\' && p[i - 1] != ':') return p.substr(0, i);
  return p.substr(0, i + 1);
}

// Long form, component by component: each existing component gets the name the
// file system reports; a component that does not exist keeps its text.
std::string LongPathOf(std::string p) {
  p.erase(std::remove(p.begin(), p.end(), '"'), p.end());
  if (!p.empty() && p.back() == '\\') p.pop_back();
  std::string parent = ParentOf(p);
  if (parent.size() >= p.size()) return p;                       // a drive or root: its own parent
  if (p.find_first_of("*?") != std::string::npos) return p;       // never let a pattern pick a name
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(p.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return p;
  FindClose(h);
  if (parent.empty()) return fd.cFileName;
  std::string head = LongPathOf(parent);
  if (parent.back() != ':' && (head.empty() || head.back() != '\\')) head += '\\';
  return head + fd.cFileName;
}

void ConvertPath(TCommandContext& c) {
  TRedirectionOff redirection;
  std::string name = c.Raw(1);
  TVariableManager& v = c.Vars();
  std::string value = v.ExpandPath(v.GetVariable(name));
  std::string result;
  if (c.Flag(2)) {
    // A path whose short form cannot be obtained (it does not exist) stays as it is.
    std::vector<char> buf(32768);
    DWORD n = GetShortPathNameA(value.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    result = (n > 0 && n < buf.size()) ? std::string(buf.data(), n) : value;
  } else {
    result = LongPathOf(value);
  }
  c.StoreResultNamed(name, result);
}

// ---- Get Temporary File, Get Environment -------------------------------------------------------------

std::string EngineTempFolder() {
  std::string folder = Launcher().TempFolder;
  if (!folder.empty()) return folder;
  char buf[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

void GetTemporaryFile(TCommandContext& c) {
  TRedirectionOff redirection;
  char buf[MAX_PATH + 1];
  std::string result;
  if (GetTempFileNameA(EngineTempFolder().c_str(), "oru", 0, buf)) result = buf;
  c.StoreResult(1, result);
}

void GetEnvironment(TCommandContext& c) {
  TRedirectionOff redirection;
  std::string name = c.Text(1);
  std::string result;
  if (!name.empty()) {
    std::string source = "%" + name + "%";
    std::vector<char> buf(0x41000);
    DWORD n = ExpandEnvironmentStringsA(source.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    result = (n > 0 && n <= buf.size()) ? std::string(buf.data()) : source;
  } else if (LPCH block = GetEnvironmentStringsA()) {
    for (const char* p = block; *p; p += strlen(p) + 1) {
      if (!result.empty()) result += kNewlineMarker;
      result += p;
    }
    FreeEnvironmentStringsA(block);
  }
  c.StoreResult(2, result);
}

}  // namespace

void RegisterDataCommandsWin(TCommandTable& t) {
  static TWinTextFiles files;
  SetTextFileSystem(&files);
  SetLocaleCaseMapping([](std::string_view s) { return MapCase(s, LCMAP_UPPERCASE); },
                       [](std::string_view s) { return MapCase(s, LCMAP_LOWERCASE); });
  DescribeSystemCommands(t);
  t.Attach(kConvertPathCommand, ConvertPath);
  t.Attach(kGetTemporaryFileCommand, GetTemporaryFile);
  t.Attach(kGetEnvironmentCommand, GetEnvironment);
}

}  // namespace tarn
