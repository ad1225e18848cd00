// The 7z container: headers, folders (coder graphs), entries, and extraction of
// the entries' data as a stream.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Codecs.h"
#include "Platform.h"

namespace oru {

constexpr uint32_t kNoFolder = 0xFFFFFFFF;

struct Entry {
  std::u16string name;     // as stored
  std::string path;        // narrow text, '/' between components
  bool has_stream = false;
  bool is_dir = false;
  bool is_anti = false;
  uint64_t size = 0;
  uint64_t packed_size = 0;  // the folder's packed size on the folder's first entry
  bool crc_defined = false;
  uint32_t crc = 0;
  bool attrib_defined = false;
  uint32_t attrib = 0;
  bool mtime_defined = false;
  uint64_t mtime = 0;        // FILETIME, UTC
  uint32_t folder = kNoFolder;
};

struct Coder {
  uint64_t method = 0;
  uint32_t num_in = 1;
  uint32_t num_out = 1;
  std::vector<uint8_t> props;
};

struct Folder {
  std::vector<Coder> coders;
  std::vector<std::pair<uint32_t, uint32_t>> bind_pairs;  // (in index, out index)
  std::vector<uint32_t> packed_streams;                    // in indexes fed by pack streams
  std::vector<uint64_t> unpack_sizes;                      // one per out stream
  uint32_t main_out = 0;
  uint64_t first_pack = 0;  // index of its first pack stream
  bool crc_defined = false;
  uint32_t crc = 0;
  uint64_t num_substreams = 1;
  uint64_t UnpackSize() const { return unpack_sizes[main_out]; }
  bool Encrypted() const;
};

// Supplies the password once per call and keeps derived keys (see KeyProvider).
class PasswordKeys : public KeyProvider {
 public:
  // `ask` is called at most once, the first time a password is needed.
  explicit PasswordKeys(std::function<bool(std::string*)> ask) : ask_(std::move(ask)) {}
  bool GetPassword(std::string* password) override;
  void DeriveKey(const std::string& password, const std::vector<uint8_t>& salt, unsigned cycles_power,
                 uint8_t key[32]) override;
  bool asked() const { return asked_; }

 private:
  std::function<bool(std::string*)> ask_;
  bool asked_ = false;
  bool have_ = false;
  std::string password_;
  std::map<std::tuple<std::string, std::vector<uint8_t>, unsigned>, std::vector<uint8_t>> cache_;
};

// What extraction does with the entries' data.
class ExtractHandler {
 public:
  virtual ~ExtractHandler() = default;
  // A selected directory, or an empty file (no data follows; Close is still called).
  virtual void Directory(size_t index, const Entry& e) = 0;
  // Starts a selected file; false skips its data.
  virtual bool Open(size_t index, const Entry& e) = 0;
  virtual void Write(const uint8_t* data, size_t size) = 0;
  // Ends the file opened last. `ok` false: discard it (CRC mismatch or other failure).
  virtual void Close(bool ok) = 0;
  // Bytes of selected entries done so far and their total; false cancels.
  virtual bool Progress(const Entry& e, uint64_t done, uint64_t total) = 0;
};

// The path 7-Zip gives an entry stored without a name (`7zz a -si` makes one): the
// archive's file name without its extension ("dir/x.7z" -> "x", "a.b.7z" -> "a.b"), or
// with "~" appended when it has none ("x" -> "x~", ".7z" -> ".7z~").
std::string DefaultEntryName(const std::string& archive_path);

class Archive {
 public:
  // Reads the headers. Throws OruError: kErrOpen for anything that is not a readable
  // 7z archive, including an encrypted header without the right password. Entries stored
  // without a name get `default_name` as their path (see DefaultEntryName).
  void Open(std::unique_ptr<RandomAccess> file, KeyProvider* keys, const std::string& default_name = std::string());

  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<Folder>& folders() const { return folders_; }

  // Extracts the entries whose `selected` flag is set (all when `selected` is empty), in
  // archive order. Failures throw OruError; the handler's current file is closed with
  // ok=false first.
  void Extract(const std::vector<bool>& selected, ExtractHandler& handler, KeyProvider* keys);

  // Limits that bound the memory the headers take: their size in bytes, and the
  // number of entries, folders and streams (each also at most the header's size).
  static constexpr uint64_t kMaxHeaderSize = uint64_t(64) << 20;
  static constexpr size_t kMaxItems = size_t(1) << 20;

 private:
  std::vector<uint8_t> DecodeFolderToMemory(size_t folder_index, const std::vector<Folder>& folders,
                                            const std::vector<uint64_t>& pack_offsets,
                                            const std::vector<uint64_t>& pack_sizes, KeyProvider* keys);
  std::unique_ptr<InStream> FolderStream(const Folder& f, const std::vector<uint64_t>& pack_offsets,
                                         const std::vector<uint64_t>& pack_sizes, KeyProvider* keys);

  std::unique_ptr<RandomAccess> file_;
  std::vector<Entry> entries_;
  std::vector<Folder> folders_;
  std::vector<uint64_t> pack_offsets_;  // absolute file offsets of the pack streams
  std::vector<uint64_t> pack_sizes_;
  std::vector<std::vector<size_t>> folder_entries_;  // entries with data, per folder, in order
};

}  // namespace oru
