// Windows implementation of Platform.h: ANSI file API and code-page conversions.
#ifdef _WIN32
#include <windows.h>

#include <cstring>

#include "Platform.h"
#include "Stream.h"
#include "Text.h"

namespace oru {

namespace {

// Formats the thread's last Windows error as "error <code>: <system text>". FormatMessage ends its
// text with CR, LF or spaces, and these are trimmed off. When the system has no text for the code
// (n is 0), only "error <code>" is left. It reads GetLastError itself, so it must run before any
// other API call replaces that value; this is why callers below put the value back with
// SetLastError first.
std::string LastErrorText() {
  DWORD code = GetLastError();
  char buf[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof(buf), nullptr);
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ')) --n;
  return "error " + std::to_string(code) + (n ? ": " + std::string(buf, n) : std::string());
}

// A random-access reader over a file handle. It owns the handle and closes it when destroyed. Size
// returns the length measured at open time and does not track later growth of the file.
class WinInput : public RandomAccess {
 public:
  WinInput(HANDLE h, uint64_t size) : h_(h), size_(size) {}
  ~WinInput() override { CloseHandle(h_); }
  uint64_t Size() const override { return size_; }
  // Each read passes its position in an OVERLAPPED structure instead of using the file pointer, so
  // calls at different offsets do not depend on each other. Each pass asks for at most 0x40000000
  // bytes because the count is a DWORD; a 3 GiB request takes three passes. ERROR_HANDLE_EOF or a
  // zero count ends the loop, so a read past the end returns fewer bytes than asked and does not
  // throw.
  size_t ReadAt(uint64_t offset, uint8_t* buf, size_t size) override {
    size_t done = 0;
    while (done < size) {
      OVERLAPPED ov;
      std::memset(&ov, 0, sizeof(ov));
      uint64_t at = offset + done;
      // Splits the 64-bit offset into two halves. For example, 0x100000010 gives OffsetHigh 1 and
      // Offset 0x10.
      ov.Offset = DWORD(at);
      ov.OffsetHigh = DWORD(at >> 32);
      DWORD want = size - done > 0x40000000 ? 0x40000000 : DWORD(size - done);
      DWORD got = 0;
      if (!ReadFile(h_, buf + done, want, &got, &ov)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        throw OruError(kErrData, "cannot read the archive: " + LastErrorText());
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }
 private:
  HANDLE h_;
  uint64_t size_;
};

// The attributes an extracted file takes from the archive; NORMAL when none of them.
DWORD KeptAttributes(uint32_t attrib) {
  // Only these four bits are copied; directory, reparse and all other bits from the archive are
  // dropped. For example, 0x21 (read-only and archive) stays 0x21, while 0x10 (directory) becomes
  // NORMAL. NORMAL is needed here because an attributes value of 0 means "leave unchanged", so 0
  // could not clear anything.
  const DWORD keep = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  DWORD a = attrib & keep;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// SetFileInformationByHandle with FileBasicInfo (class 0): the layout of
// FILE_BASIC_INFO, declared here so that older headers and systems do without it.
struct BasicInfo {
  uint64_t creation, last_access, last_write, change;  // 0: unchanged
  DWORD attributes;                                    // 0: unchanged
};
constexpr int kFileBasicInfo = 0;
using SetBasicInfo = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);

// Looks up SetFileInformationByHandle in kernel32 only once, since a function-local static is set
// up a single time. It returns null where the system lacks the function, so callers must check the
// result before calling it.
SetBasicInfo BasicInfoSetter() {
  static const SetBasicInfo f = reinterpret_cast<SetBasicInfo>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle")));
  return f;
}

// Writes a file that CreateNewOutputFile has just made. Write loops until every byte is out,
// SetMetadata stamps the file through the handle while it is still open, and Close turns a failed
// close into a write error. The destructor closes the handle without reporting only when Close was
// never called.
class WinOutput : public OutputFile {
 public:
  WinOutput(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
  ~WinOutput() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  void Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
      DWORD written = 0;
      // If WriteFile succeeds but writes zero bytes, this counts as a failure, so the loop cannot
      // spin forever on a size that never shrinks.
      if (!WriteFile(h_, data, chunk, &written, nullptr) || written == 0)
        throw OruError(kErrWrite, "cannot write " + path_ + ": " + LastErrorText());
      data += written;
      size -= written;
    }
  }
  // The FILETIME takes the low 32 bits in dwLowDateTime and the high 32 bits in dwHighDateTime.
  // When no attributes are given, only the last-write time is set, because the creation and access
  // pointers are null, and this branch returns true. The result is false only when the attributes
  // could not be set in the single combined call; the time is then still set on its own.
  bool SetMetadata(bool mtime_defined, uint64_t filetime, bool attrib_defined, uint32_t attrib) override {
    FILETIME ft;
    ft.dwLowDateTime = DWORD(filetime);
    ft.dwHighDateTime = DWORD(filetime >> 32);
    if (!attrib_defined) {
      if (mtime_defined) SetFileTime(h_, nullptr, nullptr, &ft);
      return true;
    }
    // Time and attributes in one call where the system has it (Vista and later).
    if (SetBasicInfo set = BasicInfoSetter()) {
      // Fields left at zero mean "unchanged". So creation and access times stay as they are, and
      // last_write changes only when mtime_defined is set.
      BasicInfo info = {};
      if (mtime_defined) info.last_write = filetime;
      info.attributes = KeptAttributes(attrib);
      if (set(h_, kFileBasicInfo, &info, sizeof info)) return true;
    }
    if (mtime_defined) SetFileTime(h_, nullptr, nullptr, &ft);
    return false;
  }
  // h_ is set to INVALID_HANDLE_VALUE before the close. This stops the destructor from closing the
  // handle a second time, even when this call throws, and it makes a second Close do nothing.
  void Close() override {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (h != INVALID_HANDLE_VALUE && !CloseHandle(h))
      throw OruError(kErrWrite, "cannot write " + path_ + ": " + LastErrorText());
  }
 private:
  HANDLE h_;
  std::string path_;
};

// Narrow text in the ANSI code page (UTF-8 when that is the code page) as UTF-16.
std::u16string AnsiToUtf16(const std::string& text) {
  // Empty input returns at once, because the conversion call fails on a zero length. The first
  // call measures the UTF-16 length and the second fills the buffer; if measuring fails (n <= 0),
  // the result is empty. The copy from wstring into u16string depends on wchar_t being 16 bits, as
  // it is on Windows.
  if (text.empty()) return std::u16string();
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring w(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &w[0], n);
  return std::u16string(w.begin(), w.end());
}

}  // namespace

const char kPathSeparator = '\\';

std::unique_ptr<RandomAccess> OpenInputFile(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // Missing-path errors map to kErrNotFound so the caller can tell them apart from other open
  // failures, which map to kErrOpen.
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME ||
        e == ERROR_BAD_NETPATH)
      throw OruError(kErrNotFound, "archive not found: " + path);
    throw OruError(kErrOpen, "cannot open " + path + ": " + LastErrorText());
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    // The handle is closed here because no WinInput owns it yet. On success, ownership passes to
    // the WinInput that is returned.
    CloseHandle(h);
    throw OruError(kErrOpen, "cannot open " + path + ": " + LastErrorText());
  }
  return std::make_unique<WinInput>(h, uint64_t(size.QuadPart));
}

std::unique_ptr<OutputFile> CreateNewOutputFile(const std::string& path) {
  // CREATE_NEW: never onto a file or link planted at this name.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // Returns null when the name is already taken, so the caller can try another name. Any other
    // failure throws.
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return nullptr;
    // A folder of that name answers "access denied".
    if (e == ERROR_ACCESS_DENIED && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return nullptr;
    // GetFileAttributesA may have overwritten the last error, so the original code is put back
    // before LastErrorText reads it.
    SetLastError(e);
    throw OruError(kErrWrite, "cannot create " + path + ": " + LastErrorText());
  }
  return std::make_unique<WinOutput>(h, path);
}

uint32_t ProcessId() { return uint32_t(GetCurrentProcessId()); }

// Reparse points (links and junctions) are tested before the directory bit, so a link to a folder
// is reported as kOther, not kDirectory. A failed query of any kind counts as kMissing.
PathKind GetPathKind(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kOther;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
  return PathKind::kFile;
}

bool IsDirectoryFollowingLinks(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  // A symbolic link or junction: open what it leads to (a dangling one fails).
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // The handle was opened through the link, so these attributes belong to the target. A link whose
  // target is a file therefore returns false.
  bool dir = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(h);
  return dir;
}

bool MakeDirectory(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  // A failed create still returns true when a real directory (not a link) already stands at the
  // path, so asking for an existing folder succeeds. Any other failure returns false.
  return GetPathKind(path) == PathKind::kDirectory;
}

void RenameReplace(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
  // A read-only, hidden or system file in the way is replaced too: only then are its
  // attributes looked at (the common case of a new name costs one call).
  DWORD e = GetLastError();
  const DWORD a = e == ERROR_ACCESS_DENIED ? GetFileAttributesA(to.c_str()) : INVALID_FILE_ATTRIBUTES;
  // Attributes are cleared and the move is tried once more. If that retry fails, its error is
  // reported; if clearing the attributes fails, the first error e is reported.
  if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) &&
      (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) &&
      SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL)) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
    e = GetLastError();
  }
  SetLastError(e);
  throw OruError(kErrWrite, "cannot rename " + from + " to " + to + ": " + LastErrorText());
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

// Both outputs are built from their 32-bit halves, and filetime is the last-write time in FILETIME
// units. If the query fails, the outputs are left untouched.
bool GetFileInfo(const std::string& path, uint64_t* size, uint64_t* filetime) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return false;
  *size = (uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  *filetime = (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
  return true;
}

// Works on a path rather than an open handle, so it also serves directories. Opening a directory
// requires FILE_FLAG_BACKUP_SEMANTICS. An open failure skips only the time, and attributes are
// applied to files only.
void ApplyFileMetadata(const std::string& path, bool mtime_defined, uint64_t filetime, bool attrib_defined,
                       uint32_t attrib, bool is_dir) {
  if (mtime_defined) {
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, is_dir ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      FILETIME ft;
      ft.dwLowDateTime = DWORD(filetime);
      ft.dwHighDateTime = DWORD(filetime >> 32);
      SetFileTime(h, nullptr, nullptr, &ft);
      CloseHandle(h);
    }
  }
  if (attrib_defined && !is_dir) SetFileAttributesA(path.c_str(), KeptAttributes(attrib));
}

bool IsForbiddenComponent(const std::string& c) {
  // Bytes are tested as unsigned values, so bytes from 0x80 up in a multibyte code page pass this
  // check and are judged only after conversion.
  for (unsigned char ch : c)
    if (ch < 0x20 || ch == ':' || ch == '*' || ch == '?' || ch == '"' || ch == '<' || ch == '>' || ch == '|')
      return true;
  // Windows drops trailing dots and spaces, which would change the name ("..." and ". ").
  if (c.back() == '.' || c.back() == ' ') return true;
  // Device names, judged on the UTF-16 text the file system sees: "COM\xB9" in code
  // page 1252 is COM¹, a device like COM1.
  return IsWindowsDeviceName(AnsiToUtf16(c));
}

std::string PasswordToUtf16le(const std::string& password) {
  std::string out;
  // Each UTF-16 unit is written low byte first (little-endian), so "ab" becomes 61 00 62 00.
  for (char16_t c : AnsiToUtf16(password)) {
    out += char(c & 0xFF);
    out += char((c >> 8) & 0xFF);
  }
  return out;
}

// WC_NO_BEST_FIT_CHARS makes characters with no exact equivalent in the code page come out as the
// default character, instead of a similar-looking character that could spell a different name. The
// pointer cast depends on wchar_t and char16_t both being 16 bits on Windows.
std::string Utf16ToNarrow(const std::u16string& text) {
  if (text.empty()) return std::string();
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text.data());
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w, int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w, int(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

}  // namespace oru
#endif
