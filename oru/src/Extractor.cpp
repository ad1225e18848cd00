#include "Extractor.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <unordered_set>

namespace oru {

namespace {

[[noreturn]] void Unsafe(const std::string& path) {
  throw OruError(kErrUnsafePath, "unsafe path in archive: \"" + path + "\"");
}

std::string Join(const std::string& base, const std::vector<std::string>& parts, size_t count) {
  std::string p = base;
  for (size_t i = 0; i < count; ++i) {
    if (!p.empty() && p.back() != kPathSeparator) p += kPathSeparator;
    p += parts[i];
  }
  return p;
}

// Creates the target folder the caller chose, with its parents. Symbolic links and
// junctions on the way (or the target itself being one) are the caller's choice and are
// followed; only the extracted tree below is kept free of them.
void MakeTargetDirectories(const std::string& path) {
  if (path.empty() || IsDirectoryFollowingLinks(path)) return;
  size_t cut = path.find_last_of(kPathSeparator == '/' ? "/" : "\\/");
  if (cut != std::string::npos && cut > 0) {
    std::string parent = path.substr(0, cut);
    bool root = parent.size() == 2 && parent[1] == ':';
    if (!root) MakeTargetDirectories(parent);
  }
  if (!MakeDirectory(path) && !IsDirectoryFollowingLinks(path))
    throw OruError(kErrWrite, "cannot create folder " + path);
}

// Temporary names: ".oru~PID-N" in the file's folder, N from a counter shared by the
// process. They are created exclusively and the next N is tried while a name is taken,
// so an entry (or anything planted) under such a name is never opened or replaced.
std::atomic<uint32_t> g_temp_counter{0};
constexpr int kTempAttempts = 1000;

std::string Hex(uint32_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v);
  return s;
}

class DiskHandler : public ExtractHandler {
 public:
  DiskHandler(const ExtractOptions& o, std::string base) : o_(o), base_(std::move(base)) {}
  DiskHandler(const DiskHandler&) = delete;
  DiskHandler& operator=(const DiskHandler&) = delete;
  // A file still open here was not completed: its temporary goes.
  ~DiskHandler() override {
    if (out_) {
      out_.reset();
      RemoveFile(temp_);
    }
  }

  void Directory(size_t index, const Entry& e) override {
    if (o_.confirm && !o_.confirm(index, e)) return;
    if (e.is_dir) {
      auto parts = SafeComponents(e.path);
      std::string full = EnsureParents(parts, parts.size());
      dirs_.push_back(std::make_pair(full, &e));
      return;
    }
    if (Open(index, e)) Close(true);
  }

  bool Open(size_t index, const Entry& e) override {
    if (o_.confirm && !o_.confirm(index, e)) return false;
    auto parts = SafeComponents(e.path);
    EnsureParents(parts, parts.size() - 1);
    std::string full = Join(base_, parts, parts.size());
    // Without an overwrite question nothing needs to be known about the name before
    // the rename: a folder there refuses it, and a link there is replaced itself,
    // never followed.
    PathKind kind = o_.overwrite ? GetPathKind(full) : PathKind::kMissing;
    if (kind == PathKind::kDirectory || kind == PathKind::kOther)
      throw OruError(kErrWrite, "a folder or special file is in the way: " + full);
    if (kind == PathKind::kFile) {
      uint64_t size = 0, time = 0;
      GetFileInfo(full, &size, &time);
      int answer = o_.overwrite(e, full, size, time);
      if (answer == kOverwriteCancel) throw OruError(kErrCancelled, "cancelled");
      if (answer != kOverwriteYes) return false;
    }
    std::string folder = Join(base_, parts, parts.size() - 1);
    if (!folder.empty() && folder.back() != kPathSeparator) folder += kPathSeparator;
    const std::string prefix = folder + ".oru~" + Hex(ProcessId()) + "-";
    for (int attempt = 0; attempt < kTempAttempts && !out_; ++attempt) {
      temp_ = prefix + Hex(g_temp_counter.fetch_add(1));
      out_ = CreateNewOutputFile(temp_);
    }
    if (!out_) throw OruError(kErrWrite, "cannot find a free temporary name in " + folder);
    final_ = full;
    entry_ = &e;
    return true;
  }

  void Write(const uint8_t* data, size_t size) override { out_->Write(data, size); }

  void Close(bool ok) override {
    if (!out_) return;
    if (ok) {
      // Times and attributes go on through the open file: the complete file then
      // appears under its name in one rename, never to be opened again.
      bool attribPending = false;
      try {
        if (o_.restore_metadata)
          attribPending =
              !out_->SetMetadata(entry_->mtime_defined, entry_->mtime, entry_->attrib_defined, entry_->attrib);
        out_->Close();
        out_.reset();
        RenameReplace(temp_, final_);
      } catch (...) {
        out_.reset();
        RemoveFile(temp_);
        throw;
      }
      if (attribPending) ApplyFileMetadata(final_, false, 0, true, entry_->attrib, false);
    } else {
      out_.reset();
      RemoveFile(temp_);
    }
  }

  bool Progress(const Entry& e, uint64_t done, uint64_t total) override {
    return !o_.progress || o_.progress(e, done, total);
  }

  void Finish() {
    if (!o_.restore_metadata) return;
    for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it)
      ApplyFileMetadata(it->first, it->second->mtime_defined, it->second->mtime, false, 0, true);
  }

 private:
  // Creates the first `count` components below the base; refuses to pass through
  // anything but a real folder.
  std::string EnsureParents(const std::vector<std::string>& parts, size_t count) {
    std::string p = base_;
    for (size_t i = 0; i < count; ++i) {
      if (!p.empty() && p.back() != kPathSeparator) p += kPathSeparator;
      p += parts[i];
      if (made_.count(p)) continue;
      PathKind kind = GetPathKind(p);
      if (kind == PathKind::kDirectory) continue;
      if (kind == PathKind::kOther)
        throw OruError(kErrWrite, "a symbolic link, junction or special file is in the way of folder " + p);
      if (kind != PathKind::kMissing) throw OruError(kErrWrite, "a file is in the way of folder " + p);
      if (!MakeDirectory(p)) throw OruError(kErrWrite, "cannot create folder " + p);
      made_.insert(p);
    }
    return p;
  }

  // Folders this extraction created itself: real folders, not looked at again.
  std::unordered_set<std::string> made_;

  const ExtractOptions& o_;
  std::string base_;
  std::string final_, temp_;
  const Entry* entry_ = nullptr;
  std::unique_ptr<OutputFile> out_;
  std::vector<std::pair<std::string, const Entry*>> dirs_;
};

bool IsDriveSpec(const std::string& c) {
  return c.size() >= 2 && c[1] == ':' && std::isalpha(static_cast<unsigned char>(c[0]));
}

}  // namespace

std::vector<std::string> SafeComponents(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') Unsafe(path);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    std::string c = path.substr(start, end - start);
    start = end + 1;
    if (c.empty() || c == ".") continue;
    if (c == ".." || IsForbiddenComponent(c)) Unsafe(path);
    if (parts.empty() && IsDriveSpec(c)) Unsafe(path);
    parts.push_back(std::move(c));
  }
  if (parts.empty()) Unsafe(path);
  return parts;
}

void ExtractToFolder(Archive& archive, const std::vector<bool>& selected, const ExtractOptions& options,
                     KeyProvider* keys) {
  const auto& entries = archive.entries();
  for (size_t i = 0; i < entries.size(); ++i)
    if ((selected.empty() || (i < selected.size() && selected[i])) && !entries[i].is_anti)
      SafeComponents(entries[i].path);
  std::string base = options.target;
  while (base.size() > 1 && (base.back() == '/' || base.back() == '\\') &&
         !(base.size() == 3 && base[1] == ':'))
    base.pop_back();
  if (base.empty()) base.assign(1, '.');
  MakeTargetDirectories(base);
  DiskHandler handler(options, base);
  archive.Extract(selected, handler, keys);
  handler.Finish();
}

}  // namespace oru
