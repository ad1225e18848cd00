// The stdcall interface of oru.lib over the portable reader (see OruApi.h).
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

#include "Archive.h"
#include "Extractor.h"
#include "OruApi.h"

// Callers step through the entry array in 48-byte records, so the layout is part of the interface.
// These offsets hold only where a pointer takes 4 bytes, as in the 32-bit DLL.
static_assert(sizeof(ORU_ENTRY) == 48, "entry record is 48 bytes");
static_assert(offsetof(ORU_ENTRY, size) == 8 && offsetof(ORU_ENTRY, packedSize) == 16, "entry layout");
static_assert(offsetof(ORU_ENTRY, mtimeLow) == 32 && offsetof(ORU_ENTRY, attributes) == 40, "entry layout");

typedef int(__stdcall* PasswordCb)(char* buffer);
typedef int(__stdcall* ProgressCb)(const char* path, uint64_t done, uint64_t total);
typedef int(__stdcall* ConfirmCb)(int index, const char* path);
typedef int(__stdcall* OverwriteCb)(const char* path, uint32_t old_size_lo, uint32_t old_size_hi,
                                    uint32_t old_time_lo, uint32_t old_time_hi, uint32_t new_size_lo,
                                    uint32_t new_size_hi, uint32_t new_time_lo, uint32_t new_time_hi,
                                    uint32_t reserved);

namespace {

// Shared by every thread. Each exported call except GetLastArchiveError resets it to 0 on entry,
// so it reports the outcome of the most recent call in any thread.
std::atomic<int> g_last_error{0};

// Owns the path strings that the ORU_ENTRY.path pointers point into. It lives from a successful
// OpenListArchive until CloseListArchive deletes it.
struct Listing {
  std::vector<std::string> paths;
  std::vector<ORU_ENTRY> entries;
};

std::mutex g_listings_lock;
// The live handles, so CloseListArchive can reject an unknown or already closed handle without
// dereferencing it.
std::set<Listing*> g_listings;

std::string WindowsPath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// The password source of one call: the callback once, else the argument.
std::function<bool(std::string*)> PasswordSource(PasswordCb cb, const char* password) {
  // PasswordKeys calls this at most once per call. The buffer is one byte longer than promised and
  // its last byte is forced to NUL, so an unterminated answer filling all ORU_PASSWORD_SIZE bytes
  // still ends. A callback answering non-zero with an empty text counts as a password; only the
  // argument is tested for emptiness.
  return [cb, password](std::string* out) {
    if (cb) {
      std::vector<char> buffer(ORU_PASSWORD_SIZE + 1, '\0');
      if (cb(buffer.data()) != 0) {
        buffer[ORU_PASSWORD_SIZE] = '\0';
        *out = buffer.data();
        return true;
      }
    }
    if (password && *password) {
      *out = password;
      return true;
    }
    return false;
  };
}

// An error carrying kErrNone still marks a failure, so it is reported as general rather than as 0,
// which would read as success.
int CodeOf(const oru::OruError& e) { return e.code() == oru::kErrNone ? oru::kErrGeneral : e.code(); }

}  // namespace

extern "C" {

__declspec(dllexport) intptr_t __stdcall OpenListArchive(const char* path, int flags, PasswordCb password_cb,
                                                         int reserved1, int reserved2, int reserved3,
                                                         const char* password, ORU_ENTRY** entries,
                                                         int32_t* count) {
  g_last_error = 0;
  try {
    // The outputs are cleared before any check, so every failure leaves the caller with a null
    // array and a count of 0.
    if (entries) *entries = nullptr;
    if (count) *count = 0;
    if (!path || !entries || !count) throw oru::OruError(oru::kErrGeneral, "missing argument");
    oru::PasswordKeys keys(PasswordSource(password_cb, password));
    oru::Archive archive;
    // The keys and the archive are locals that end with this call. The listing copies everything
    // it exposes.
    archive.Open(oru::OpenInputFile(path), &keys, oru::DefaultEntryName(path));
    auto listing = std::make_unique<Listing>();
    const auto& list = archive.entries();
    listing->paths.reserve(list.size());
    listing->entries.resize(list.size());
    // All paths are stored before any pointer is taken in the next loop. Paths is not changed
    // afterwards, so each r.path stays valid until the listing is deleted.
    for (const oru::Entry& e : list) listing->paths.push_back(WindowsPath(e.path));
    for (size_t i = 0; i < list.size(); ++i) {
      const oru::Entry& e = list[i];
      ORU_ENTRY& r = listing->entries[i];
      std::memset(&r, 0, sizeof(r));
      r.path = listing->paths[i].c_str();
      r.size = e.size;
      r.packedSize = e.packed_size;
      r.crc = e.crc_defined ? e.crc : 0;
      // Example: a file in an AES folder with a stored CRC gets ORU_ENTRY_CRC |
      // ORU_ENTRY_ENCRYPTED = 6; an empty directory gets 1.
      r.flags = (e.is_dir ? ORU_ENTRY_DIRECTORY : 0) | (e.crc_defined ? ORU_ENTRY_CRC : 0) |
                (e.folder != oru::kNoFolder && archive.folders()[e.folder].Encrypted() ? ORU_ENTRY_ENCRYPTED : 0);
      if (e.mtime_defined) {
        r.mtimeLow = uint32_t(e.mtime);
        r.mtimeHigh = uint32_t(e.mtime >> 32);
      }
      // When no attributes are stored, directories still report FILE_ATTRIBUTE_DIRECTORY and files
      // 0.
      r.attributes = e.attrib_defined ? e.attrib : (e.is_dir ? FILE_ATTRIBUTE_DIRECTORY : 0);
    }
    *entries = listing->entries.empty() ? nullptr : listing->entries.data();
    *count = int32_t(listing->entries.size());
    // The unique_ptr owns the listing until here, so any throw above frees it. Only a fully built
    // listing becomes a handle.
    Listing* handle = listing.release();
    std::lock_guard<std::mutex> lock(g_listings_lock);
    g_listings.insert(handle);
    return reinterpret_cast<intptr_t>(handle);
  } catch (const oru::OruError& e) {
    g_last_error = CodeOf(e);
  } catch (...) {
    g_last_error = oru::kErrGeneral;
  }
  return 0;
}

__declspec(dllexport) int __stdcall CloseListArchive(intptr_t handle) {
  Listing* listing = reinterpret_cast<Listing*>(handle);
  {
    std::lock_guard<std::mutex> lock(g_listings_lock);
    // The handle is removed under the lock and deleted outside it. A second close of the same
    // handle finds nothing and returns 0.
    if (g_listings.erase(listing) == 0) return 0;
  }
  delete listing;
  return 1;
}

__declspec(dllexport) int __stdcall ExtractArchive(const char* path, int mode, const char* target,
                                                   const TSZW_TARGETFILES* targets, int flag, const char* password,
                                                   PasswordCb password_cb, ProgressCb progress_cb,
                                                   ConfirmCb confirm_cb, OverwriteCb overwrite_cb) {
  g_last_error = 0;
  try {
    if (!path || !target) throw oru::OruError(oru::kErrGeneral, "missing argument");
    if (mode != ORU_MODE_FULL_PATHS) throw oru::OruError(oru::kErrGeneral, "unknown extraction mode");
    oru::PasswordKeys keys(PasswordSource(password_cb, password));
    oru::Archive archive;
    archive.Open(oru::OpenInputFile(path), &keys, oru::DefaultEntryName(path));
    const auto& list = archive.entries();
    std::vector<std::string> paths;
    paths.reserve(list.size());
    for (const oru::Entry& e : list) paths.push_back(WindowsPath(e.path));

    std::vector<bool> selected;
    if (targets) {
      // A negative count, or a positive count with no array, fails before anything is extracted.
      if (targets->count < 0 || (targets->count > 0 && !targets->paths))
        throw oru::OruError(oru::kErrIllegalPath, "bad target list");
      std::unordered_multimap<std::string, size_t> by_path;
      for (size_t i = 0; i < paths.size(); ++i) by_path.emplace(paths[i], i);
      selected.assign(list.size(), false);
      for (int32_t k = 0; k < targets->count; ++k) {
        const char* t = targets->paths[k];
        if (!t) throw oru::OruError(oru::kErrIllegalPath, "bad target list");
        // Target separators are normalised the same way as entry paths. Every entry sharing that
        // path is selected, so two entries both listed as "a\b.txt" are both extracted.
        auto range = by_path.equal_range(WindowsPath(t));
        if (range.first == range.second)
          throw oru::OruError(oru::kErrIllegalPath, std::string("no such entry: ") + t);
        for (auto it = range.first; it != range.second; ++it) selected[it->second] = true;
      }
      // An empty target list selects nothing; mark that explicitly.
      if (targets->count == 0) selected.assign(list.size() + 1, false);
    }

    oru::ExtractOptions options;
    options.target = target;
    // Only the ORU_FLAG_DATA_ONLY bit is tested; other bits do not change the behaviour.
    options.restore_metadata = (flag & ORU_FLAG_DATA_ONLY) == 0;
    if (progress_cb) {
      // The lambdas capture list and paths by reference; both outlive the ExtractToFolder call
      // below. The index comes from pointer distance, so e must be an element of list.
      options.progress = [&](const oru::Entry& e, uint64_t done, uint64_t total) {
        size_t index = size_t(&e - list.data());
        return progress_cb(paths[index].c_str(), done, total) != 0;
      };
    }
    if (confirm_cb) {
      options.confirm = [&](size_t index, const oru::Entry&) {
        return confirm_cb(int(index), paths[index].c_str()) != 0;
      };
    }
    if (overwrite_cb) {
      options.overwrite = [&](const oru::Entry& e, const std::string& full, uint64_t old_size, uint64_t old_time) {
        int answer = overwrite_cb(full.c_str(), uint32_t(old_size), uint32_t(old_size >> 32), uint32_t(old_time),
                                  uint32_t(old_time >> 32), uint32_t(e.size), uint32_t(e.size >> 32),
                                  uint32_t(e.mtime), uint32_t(e.mtime >> 32), 0);
        // Answers other than 4 and 0 count as "no": the existing file stays and the entry is
        // skipped.
        if (answer == ORU_OVERWRITE_YES) return int(oru::kOverwriteYes);
        if (answer == ORU_OVERWRITE_CANCEL) return int(oru::kOverwriteCancel);
        return int(oru::kOverwriteNo);
      };
    }
    // The same keys object is reused, so a password given while opening the header is not asked
    // for again when data is decoded.
    oru::ExtractToFolder(archive, selected, options, &keys);
    return 1;
  } catch (const oru::OruError& e) {
    g_last_error = CodeOf(e);
  } catch (const std::bad_alloc&) {
    // Running out of memory while extracting reports the limit code. OpenListArchive has no such
    // branch and reports the general code instead.
    g_last_error = oru::kErrLimit;
  } catch (...) {
    g_last_error = oru::kErrGeneral;
  }
  return 0;
}

__declspec(dllexport) int __stdcall GetLastArchiveError() { return g_last_error; }

}  // extern "C"
