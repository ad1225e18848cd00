// The platform record of Windows: WOW64, text files with ANSI paths (replaced in one
// step, held per file across engine processes), the user locale's case mapping and
// the system facts.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "common/win32/WinFiles.h"
#include "platform/Platform.h"
#include "platform/win32/WinSystemInfo.h"

namespace tarn {

namespace {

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

}  // namespace

TPlatform Win32Platform() {
  static TWinTextFiles files;
  static TWin32SystemInfo system;
  TPlatform p;
  p.wow64 = &Win32Wow64Platform();
  p.files = &files;
  p.upper = [](std::string_view s) { return MapCase(s, LCMAP_UPPERCASE); };
  p.lower = [](std::string_view s) { return MapCase(s, LCMAP_LOWERCASE); };
  p.system = &system;
  return p;
}

}  // namespace tarn
