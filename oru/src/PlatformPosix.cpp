// POSIX implementation of Platform.h (native builds).
#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Platform.h"
#include "Stream.h"
#include "Text.h"

namespace oru {

namespace {

constexpr uint64_t kFiletimeUnixEpoch = 116444736000000000ULL;  // 1970-01-01 in FILETIME units

// The process's umask, read once: from /proc where it is shown (leaving it untouched),
// else by setting and restoring it.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
      char line[128];
      unsigned value = 0;
      bool found = false;
      while (!found && std::fgets(line, sizeof(line), f)) found = std::sscanf(line, "Umask: %o", &value) == 1;
      std::fclose(f);
      if (found) return mode_t(value & 0777);
    }
    mode_t old = ::umask(022);
    ::umask(old);
    return mode_t(old & 0777);
  }();
  return mask;
}

class PosixInput : public RandomAccess {
 public:
  PosixInput(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixInput() override { ::close(fd_); }
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* buf, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, buf + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw OruError(kErrData, "cannot read the archive: " + std::string(std::strerror(errno)));
      }
      if (n == 0) break;
      done += size_t(n);
    }
    return done;
  }
 private:
  int fd_;
  uint64_t size_;
};

// The access and modification times for futimens/utimensat: access time kept, the
// modification time from FILETIME units (before 1970: the epoch).
void ModificationTimes(uint64_t filetime, struct timespec ts[2]) {
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  if (filetime >= kFiletimeUnixEpoch) {
    uint64_t t = filetime - kFiletimeUnixEpoch;
    ts[1].tv_sec = time_t(t / 10000000ULL);
    ts[1].tv_nsec = long(t % 10000000ULL) * 100;
  } else {
    ts[1].tv_sec = 0;
    ts[1].tv_nsec = 0;
  }
}

// The permissions stored attributes give a regular file; false when they give none.
// `*mode` comes in as the file's current mode (used for the read-only attribute).
bool ModeFromAttributes(uint32_t attrib, mode_t* mode) {
  if (attrib & 0x8000) {
    // Unix extension: the high word holds st_mode. Only the permission bits of a regular
    // file are taken, less the umask (as 7-Zip does). Anything else (a symbolic link,
    // stored as a plain file holding the link text, a pipe, a device) keeps the default
    // permissions the file was created with: never execute bits from the archive.
    const uint32_t type = (attrib >> 16) & 0170000;
    const mode_t stored = mode_t((attrib >> 16) & 0777);
    if ((type != 0 && type != 0100000) || !(stored & 0400)) return false;
    *mode = stored & ~ProcessUmask();
    return true;
  }
  if (!(attrib & 0x01)) return false;
  *mode &= 07555;
  return true;
}

class PosixOutput : public OutputFile {
 public:
  PosixOutput(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw OruError(kErrWrite, "cannot write " + path_ + ": " + std::strerror(errno));
      }
      data += n;
      size -= size_t(n);
    }
  }
  bool SetMetadata(bool mtime_defined, uint64_t filetime, bool attrib_defined, uint32_t attrib) override {
    if (mtime_defined) {
      struct timespec ts[2];
      ModificationTimes(filetime, ts);
      ::futimens(fd_, ts);
    }
    struct stat st;
    if (attrib_defined && ((attrib & 0x8000) || ::fstat(fd_, &st) == 0)) {
      mode_t mode = (attrib & 0x8000) ? 0 : st.st_mode;
      if (ModeFromAttributes(attrib, &mode)) ::fchmod(fd_, mode);
    }
    return true;
  }
  void Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) throw OruError(kErrWrite, "cannot write " + path_ + ": " + std::strerror(errno));
  }
 private:
  int fd_;
  std::string path_;
};

}  // namespace

const char kPathSeparator = '/';

std::unique_ptr<RandomAccess> OpenInputFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw OruError(kErrNotFound, "archive not found: " + path);
    throw OruError(kErrOpen, "cannot open " + path + ": " + std::strerror(errno));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw OruError(kErrOpen, "not a readable file: " + path);
  }
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return std::make_unique<PosixInput>(fd, uint64_t(st.st_size));
}

std::unique_ptr<OutputFile> CreateNewOutputFile(const std::string& path) {
  // O_EXCL: never through a link or onto a file planted at this name.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return nullptr;
    throw OruError(kErrWrite, "cannot create " + path + ": " + std::strerror(errno));
  }
  return std::make_unique<PosixOutput>(fd, path);
}

// Asked once: the temporary names of every entry carry it.
uint32_t ProcessId() {
  static const uint32_t pid = uint32_t(::getpid());
  return pid;
}

bool IsDirectoryFollowingLinks(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

PathKind GetPathKind(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return PathKind::kMissing;
  if (S_ISREG(st.st_mode)) return PathKind::kFile;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

bool MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  return GetPathKind(path) == PathKind::kDirectory;
}

void RenameReplace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    throw OruError(kErrWrite, "cannot rename " + from + " to " + to + ": " + std::strerror(errno));
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool GetFileInfo(const std::string& path, uint64_t* size, uint64_t* filetime) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *size = uint64_t(st.st_size);
  *filetime = kFiletimeUnixEpoch + uint64_t(st.st_mtim.tv_sec) * 10000000ULL + uint64_t(st.st_mtim.tv_nsec) / 100;
  return true;
}

void ApplyFileMetadata(const std::string& path, bool mtime_defined, uint64_t filetime, bool attrib_defined,
                       uint32_t attrib, bool is_dir) {
  if (mtime_defined) {
    struct timespec ts[2];
    ModificationTimes(filetime, ts);
    ::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW);
  }
  struct stat st;
  if (attrib_defined && !is_dir && ((attrib & 0x8000) || ::stat(path.c_str(), &st) == 0)) {
    mode_t mode = (attrib & 0x8000) ? 0 : st.st_mode;
    if (ModeFromAttributes(attrib, &mode)) ::chmod(path.c_str(), mode);
  }
}

bool IsForbiddenComponent(const std::string& component) {
  return component.find('\0') != std::string::npos;
}

std::string PasswordToUtf16le(const std::string& password) {
  std::u16string wide;
  if (!Utf8ToUtf16(password, &wide)) {
    wide.clear();
    for (unsigned char c : password) wide += char16_t(c);  // Latin-1
  }
  std::string out;
  for (char16_t c : wide) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  return out;
}

std::string Utf16ToNarrow(const std::u16string& text) { return Utf16ToUtf8(text); }

}  // namespace oru
#endif
