/*
 * Parses a 7z archive into a list of entries and decodes their data. Archive::Open checks the
 * 32-byte start header and reads the next header it points to. While that header is an encoded
 * header, it is decoded through its own folders. The result is then read into entries_, folders_,
 * folder_entries_ and the pack stream offsets and sizes. Archive::Extract needs a prior successful
 * Open: for each folder with a wanted entry it builds a decoder chain with GraphBuilder over
 * PackStream readers of the file and hands each entry's bytes, in archive order, to an
 * ExtractHandler. PasswordKeys asks for a password once and caches derived keys across both steps.
 */
#include "Archive.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "Text.h"
#include "codecs/aes.h"

namespace oru {

namespace {

// Property ids of the 7z headers.
enum : uint64_t {
  // Only these ids are matched. Where a property list allows it, other ids are skipped by their
  // stored size.
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kName = 0x11,
  kMTime = 0x14,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
  kDummy = 0x19,
};

// Byte 6, right after these six bytes, is the major version, which Open requires to be 0.
constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr size_t kSignatureHeaderSize = 32;
// Caps coder and stream counts, so a folder description cannot ask for large tables.
constexpr uint32_t kMaxCoders = 32;
constexpr uint32_t kMaxCoderStreams = 32;
// Chunk size for copy reads and for growing the decoded-header buffer: 1 MiB.
constexpr size_t kCopyBuffer = size_t(1) << 20;

// Header faults raise kErrData here. Archive::Open rewraps them as kErrOpen.
[[noreturn]] void Corrupt(const char* what) { throw OruError(kErrData, std::string("corrupt archive header: ") + what); }

uint32_t GetLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t GetLe64(const uint8_t* p) { return uint64_t(GetLe32(p)) | (uint64_t(GetLe32(p + 4)) << 32); }

// Bounds-checked reader over header bytes.
class HeaderReader {
 public:
  HeaderReader(const uint8_t* p, size_t size) : p_(p), end_(p + size) {}
  size_t Left() const { return size_t(end_ - p_); }
  uint8_t Byte() {
    if (p_ == end_) Corrupt("unexpected end");
    return *p_++;
  }
  const uint8_t* Bytes(size_t n) {
    if (n > Left()) Corrupt("unexpected end");
    const uint8_t* r = p_;
    p_ += n;
    return r;
  }
  uint32_t U32() { return GetLe32(Bytes(4)); }
  uint64_t U64() { return GetLe64(Bytes(8)); }
  // Reads the 7z variable-length number: each leading 1-bit of the first byte announces one more
  // little-endian byte, and the first byte's remaining low bits form the top part. Example: 0x81
  // 0x23 gives 0x23 from the extra byte plus (0x81 & 0x3F) << 8, so 0x123. A first byte of 0xFF
  // means eight extra bytes.
  uint64_t Number() {
    uint8_t first = Byte();
    uint8_t mask = 0x80;
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) {
        uint64_t high = first & (mask - 1u);
        value |= high << (8 * i);
        return value;
      }
      value |= uint64_t(Byte()) << (8 * i);
      mask >>= 1;
    }
    return value;
  }
  // A count that must not exceed `limit` (bounds every allocation by the header size).
  size_t Count(uint64_t limit) {
    uint64_t n = Number();
    if (n > limit) Corrupt("count out of range");
    return size_t(n);
  }
  void Skip(uint64_t n) {
    if (n > Left()) Corrupt("unexpected end");
    p_ += size_t(n);
  }
  void SkipData() { Skip(Number()); }
  // Bits are taken high bit first, so n bits use (n + 7) / 8 bytes. Example: with n = 10, bit 8 is
  // 0x80 of the second byte.
  std::vector<bool> Bits(size_t n) {
    std::vector<bool> v(n);
    uint8_t b = 0;
    for (size_t i = 0; i < n; ++i) {
      if ((i & 7) == 0) b = Byte();
      v[i] = (b & (0x80 >> (i & 7))) != 0;
    }
    return v;
  }
  // "All defined" byte, then a bit vector when not all are.
  std::vector<bool> Defined(size_t n) {
    uint8_t all = Byte();
    if (all) return std::vector<bool>(n, true);
    return Bits(n);
  }
  // A CRC follows only for the streams marked defined; undefined ones get 0.
  void Digests(size_t n, std::vector<bool>* defined, std::vector<uint32_t>* crcs) {
    *defined = Defined(n);
    crcs->assign(n, 0);
    for (size_t i = 0; i < n; ++i)
      if ((*defined)[i]) (*crcs)[i] = U32();
  }
  const uint8_t* pos() const { return p_; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The tables of one StreamsInfo block. The sub_ vectors hold one item per unpacked stream, across
// all folders in folder order.
struct StreamsInfo {
  uint64_t pack_pos = 0;
  std::vector<uint64_t> pack_sizes;
  std::vector<Folder> folders;
  std::vector<uint64_t> sub_sizes;
  std::vector<bool> sub_crc_defined;
  std::vector<uint32_t> sub_crcs;
};

// pack_pos counts from the end of the 32-byte start header. Sizes are required whenever there are
// pack streams. Pack CRCs are parsed only to move past them and are then dropped.
void ReadPackInfo(HeaderReader& r, StreamsInfo& si, size_t limit) {
  si.pack_pos = r.Number();
  size_t n = r.Count(limit);
  si.pack_sizes.assign(n, 0);
  bool have_sizes = false, have_crcs = false;
  for (;;) {
    uint64_t id = r.Number();
    if (id == kEnd) break;
    if (id == kSize) {
      // Sizes after the CRCs, or twice, are rejected, so the order stays size list then digests.
      if (have_sizes || have_crcs) Corrupt("pack sizes repeated or out of order");
      have_sizes = true;
      for (size_t i = 0; i < n; ++i) si.pack_sizes[i] = r.Number();
    } else if (id == kCrc) {
      if (have_crcs) Corrupt("pack digests repeated");
      have_crcs = true;
      std::vector<bool> d;
      std::vector<uint32_t> c;
      r.Digests(n, &d, &c);
    } else {
      r.SkipData();
    }
  }
  if (n > 0 && !have_sizes) Corrupt("pack sizes missing");
}

// Parses one folder: its coders, the bind pairs linking coder outputs to coder inputs, and the
// inputs fed from pack streams. Streams are numbered folder-wide in coder order, and exactly one
// output (main_out) remains unbound.
void ReadFolder(HeaderReader& r, Folder& f) {
  size_t num_coders = r.Count(kMaxCoders);
  if (num_coders == 0) Corrupt("folder without coders");
  uint32_t total_in = 0, total_out = 0;
  f.coders.resize(num_coders);
  for (Coder& c : f.coders) {
    uint8_t main = r.Byte();
    // Low nibble: id length. 0x10: explicit in/out counts follow; without it the counts keep the
    // Coder defaults. 0x20: properties follow. The 0xC0 bits are refused.
    unsigned id_size = main & 0x0F;
    if (id_size > 8 || (main & 0xC0) != 0) Corrupt("coder flags");
    const uint8_t* id = r.Bytes(id_size);
    c.method = 0;
    for (unsigned i = 0; i < id_size; ++i) c.method = (c.method << 8) | id[i];
    if (main & 0x10) {
      c.num_in = uint32_t(r.Count(kMaxCoderStreams));
      c.num_out = uint32_t(r.Count(kMaxCoderStreams));
    }
    if (main & 0x20) {
      // The property length is capped by the bytes left, so Bytes cannot run past the header.
      size_t n = r.Count(r.Left());
      const uint8_t* p = r.Bytes(n);
      c.props.assign(p, p + n);
    }
    total_in += c.num_in;
    total_out += c.num_out;
  }
  // Requiring total_out > 0 keeps num_pairs from wrapping below zero.
  if (total_out == 0 || total_in > kMaxCoderStreams * 2 || total_out > kMaxCoderStreams * 2) Corrupt("coder streams");
  // Every output but the main one feeds some coder input; a folder with 3 outputs stores 2 pairs.
  uint32_t num_pairs = total_out - 1;
  // Guarantees at least one input is left over for pack data.
  if (total_in < num_pairs + 1) Corrupt("bind pairs");
  std::vector<bool> in_used(total_in), out_used(total_out);
  for (uint32_t i = 0; i < num_pairs; ++i) {
    // Count bounds the indices to the stream totals, so the used-flags below are indexed in range.
    // A stream reused by a second pair is rejected.
    uint32_t in = uint32_t(r.Count(total_in - 1));
    uint32_t out = uint32_t(r.Count(total_out - 1));
    if (in_used[in] || out_used[out]) Corrupt("bind pairs");
    in_used[in] = out_used[out] = true;
    f.bind_pairs.emplace_back(in, out);
  }
  uint32_t num_packed = total_in - num_pairs;
  // A single packed input is not stored; it is the first input no pair binds. Example: 2 inputs
  // with input 0 bound gives packed stream 1.
  if (num_packed == 1) {
    uint32_t i = 0;
    while (i < total_in && in_used[i]) ++i;
    f.packed_streams.push_back(i);
  } else {
    for (uint32_t k = 0; k < num_packed; ++k) {
      uint32_t in = uint32_t(r.Count(total_in - 1));
      if (in_used[in]) Corrupt("packed streams");
      in_used[in] = true;
      f.packed_streams.push_back(in);
    }
  }
  // The main output is the only output no pair consumes, and there must be exactly one.
  uint32_t mains = 0;
  for (uint32_t o = 0; o < total_out; ++o)
    if (!out_used[o]) {
      f.main_out = o;
      ++mains;
    }
  if (mains != 1) Corrupt("folder output");

  // Every coder must be reached exactly once from the main output: no cycles, no strays.
  std::vector<uint32_t> coder_of_out, coder_of_in;
  // Maps each folder-wide stream index back to the coder that owns it.
  for (uint32_t c = 0; c < f.coders.size(); ++c) {
    coder_of_out.insert(coder_of_out.end(), f.coders[c].num_out, c);
    coder_of_in.insert(coder_of_in.end(), f.coders[c].num_in, c);
  }
  std::vector<bool> seen(f.coders.size());
  // Walks from the coder owning the main output through the coders feeding its inputs. Reaching a
  // coder twice means a cycle; reaching fewer than all means a coder hangs unused.
  std::vector<uint32_t> todo = {coder_of_out[f.main_out]};
  size_t reached = 0;
  while (!todo.empty()) {
    uint32_t c = todo.back();
    todo.pop_back();
    if (seen[c]) Corrupt("cyclic coder graph");
    seen[c] = true;
    ++reached;
    for (const auto& bp : f.bind_pairs)
      if (coder_of_in[bp.first] == c) todo.push_back(coder_of_out[bp.second]);
  }
  if (reached != f.coders.size()) Corrupt("coder graph");
}

// Folders must be stored inline (external byte 0). Each folder gets one unpack size per coder
// output, in folder-wide output order.
void ReadUnpackInfo(HeaderReader& r, StreamsInfo& si, size_t limit) {
  if (r.Number() != kFolder) Corrupt("expected folders");
  size_t n = r.Count(limit);
  if (r.Byte() != 0) throw OruError(kErrUnsupported, "external folder data is not supported");
  si.folders.assign(n, Folder());
  for (Folder& f : si.folders) ReadFolder(r, f);
  if (r.Number() != kCodersUnpackSize) Corrupt("expected unpack sizes");
  for (Folder& f : si.folders) {
    size_t outs = 0;
    for (const Coder& c : f.coders) outs += c.num_out;
    f.unpack_sizes.resize(outs);
    for (uint64_t& s : f.unpack_sizes) s = r.Number();
  }
  bool have_crcs = false;
  for (;;) {
    uint64_t id = r.Number();
    if (id == kEnd) break;
    if (id == kCrc) {
      if (have_crcs) Corrupt("folder digests repeated");
      have_crcs = true;
      std::vector<bool> d;
      std::vector<uint32_t> c;
      r.Digests(n, &d, &c);
      // Folder CRCs are kept on the folders; ReadSubStreamsInfo reuses them for single-stream
      // folders.
      for (size_t i = 0; i < n; ++i) {
        si.folders[i].crc_defined = d[i];
        si.folders[i].crc = c[i];
      }
    } else {
      r.SkipData();
    }
  }
}

// Reads SubStreamsInfo for the folders already read (UnpackInfo comes first): the
// number of streams per folder, then their sizes, then their digests, each at most once
// and in that order; other properties are skipped.
void ReadSubStreamsInfo(HeaderReader& r, StreamsInfo& si, size_t limit) {
  // Without a stored count, each folder holds one stream.
  for (Folder& f : si.folders) f.num_substreams = 1;
  uint64_t id = r.Number();
  while (id != kNumUnpackStream && id != kSize && id != kCrc && id != kEnd) {
    r.SkipData();
    id = r.Number();
  }
  // Stream totals are checked against limit while summing, so the reserve below stays bounded by
  // the header size.
  uint64_t total = si.folders.size();
  if (id == kNumUnpackStream) {
    total = 0;
    for (Folder& f : si.folders) {
      f.num_substreams = r.Count(limit);
      total += f.num_substreams;
      if (total > limit) Corrupt("too many streams");
    }
    id = r.Number();
    while (id != kSize && id != kCrc && id != kEnd) {
      if (id == kNumUnpackStream) Corrupt("stream counts repeated");
      r.SkipData();
      id = r.Number();
    }
  }
  si.sub_sizes.clear();
  si.sub_sizes.reserve(size_t(total));
  // Sizes are stored for all but the last stream of each folder; the last is the remainder.
  // Example: a 100-byte folder with 3 streams stores 30 and 50, and the third gets 20. A sum that
  // wraps or exceeds the folder size is rejected.
  const bool have_sizes = id == kSize;
  for (Folder& f : si.folders) {
    if (f.num_substreams == 0) continue;
    uint64_t sum = 0;
    if (have_sizes) {
      for (uint64_t j = 1; j < f.num_substreams; ++j) {
        uint64_t s = r.Number();
        sum += s;
        if (sum < s || sum > f.UnpackSize()) Corrupt("stream sizes");
        si.sub_sizes.push_back(s);
      }
    } else if (f.num_substreams > 1) {
      Corrupt("stream sizes missing");
    }
    si.sub_sizes.push_back(f.UnpackSize() - sum);
  }
  if (have_sizes) id = r.Number();

  // Digests are stored for the streams whose CRC the folder does not already give.
  size_t unknown = 0;
  // A folder with one stream and a known folder CRC stores no separate digest. Example: folders
  // with (1 stream, CRC) and (3 streams) give 3 stored digests.
  for (const Folder& f : si.folders)
    if (!(f.num_substreams == 1 && f.crc_defined)) unknown += size_t(f.num_substreams);
  bool read_crcs = false;
  std::vector<bool> d;
  std::vector<uint32_t> c;
  for (; id != kEnd; id = r.Number()) {
    if (id == kCrc) {
      if (read_crcs) Corrupt("stream digests repeated");
      read_crcs = true;
      r.Digests(unknown, &d, &c);
    } else if (id == kNumUnpackStream || id == kSize) {
      Corrupt("stream counts or sizes out of order");
    } else {
      r.SkipData();
    }
  }
  si.sub_crc_defined.assign(si.sub_sizes.size(), false);
  si.sub_crcs.assign(si.sub_sizes.size(), 0);
  // k walks every stream and u only those with stored digests. Folders with zero streams advance
  // neither.
  size_t k = 0, u = 0;
  for (const Folder& f : si.folders) {
    if (f.num_substreams == 1 && f.crc_defined) {
      si.sub_crc_defined[k] = true;
      si.sub_crcs[k] = f.crc;
      ++k;
      continue;
    }
    for (uint64_t j = 0; j < f.num_substreams; ++j, ++k, ++u) {
      if (read_crcs && d[u]) {
        si.sub_crc_defined[k] = true;
        si.sub_crcs[k] = c[u];
      }
    }
  }
}

// Reads StreamsInfo: PackInfo, UnpackInfo (the folders) and SubStreamsInfo, each at most
// once and in this order, then checks the tables against each other.
void ReadStreamsInfo(HeaderReader& r, StreamsInfo& si, size_t limit) {
  uint64_t id = r.Number();
  if (id == kPackInfo) {
    ReadPackInfo(r, si, limit);
    id = r.Number();
  }
  bool have_folders = false;
  if (id == kUnpackInfo) {
    ReadUnpackInfo(r, si, limit);
    have_folders = true;
    id = r.Number();
  }
  bool have_sub = false;
  if (id == kSubStreamsInfo) {
    // SubStreamsInfo refers to the folders, so it cannot come before UnpackInfo.
    if (!have_folders) Corrupt("stream sizes without folders");
    ReadSubStreamsInfo(r, si, limit);
    have_sub = true;
    id = r.Number();
  }
  if (id != kEnd) {
    if (id == kPackInfo || id == kUnpackInfo || id == kSubStreamsInfo) Corrupt("streams property repeated or out of order");
    Corrupt("unknown streams property");
  }
  // Without SubStreamsInfo, each folder is one stream with the folder's own size and CRC.
  if (!have_sub) {
    si.sub_sizes.clear();
    si.sub_crc_defined.clear();
    si.sub_crcs.clear();
    for (Folder& f : si.folders) {
      f.num_substreams = 1;
      si.sub_sizes.push_back(f.UnpackSize());
      si.sub_crc_defined.push_back(f.crc_defined);
      si.sub_crcs.push_back(f.crc);
    }
  }
  // The tables must agree before anything indexes one by another.
  uint64_t streams = 0;
  for (const Folder& f : si.folders) {
    // main_out must index the folder's unpack sizes, so later size lookups by the main output stay
    // in range.
    if (f.unpack_sizes.empty() || f.main_out >= f.unpack_sizes.size()) Corrupt("folder sizes");
    streams += f.num_substreams;
  }
  if (streams != si.sub_sizes.size() || si.sub_crc_defined.size() != si.sub_sizes.size() ||
      si.sub_crcs.size() != si.sub_sizes.size())
    Corrupt("stream tables disagree");
  // Pack streams are handed out to the folders in order; every one must be used.
  uint64_t next = 0;
  // first_pack is the folder's first index into pack_sizes. Example: folders with 1 and 2 packed
  // streams get 0 and 1, and pack_sizes must then hold exactly 3.
  for (Folder& f : si.folders) {
    f.first_pack = next;
    next += f.packed_streams.size();
  }
  if (next != si.pack_sizes.size()) Corrupt("pack streams");
}

// Reads pack stream bytes from the archive file.
class PackStream : public InStream {
 public:
  // Reads the byte range [offset, offset + size) of the archive file through a buffer of at least
  // 1 byte and at most 1 MiB.
  PackStream(RandomAccess* file, uint64_t offset, uint64_t size)
      : file_(file), offset_(offset), left_(size),
        buf_(size_t(std::min<uint64_t>(std::max<uint64_t>(size, 1), kCopyBuffer))) {}
  size_t Read(uint8_t* buf, size_t size) override {
    if (p_ == end_) {
      if (left_ == 0) return 0;
      size_t want = size_t(std::min<uint64_t>(left_, buf_.size()));
      // A request at least as large as the next refill bypasses the buffer. A read returning 0
      // means the file ends before the header says it does.
      if (size >= want) {
        // Large reads go straight to the caller.
        size_t n = file_->ReadAt(offset_, buf, want);
        if (n == 0) throw OruError(kErrData, "archive is truncated");
        offset_ += n;
        left_ -= n;
        return n;
      }
      size_t n = file_->ReadAt(offset_, buf_.data(), want);
      if (n == 0) throw OruError(kErrData, "archive is truncated");
      offset_ += n;
      left_ -= n;
      p_ = buf_.data();
      end_ = p_ + n;
    }
    // Returns at most what the buffer holds, so callers loop for more.
    size_t n = std::min(size, size_t(end_ - p_));
    std::memcpy(buf, p_, n);
    p_ += n;
    return n;
  }
 private:
  RandomAccess* file_;
  uint64_t offset_;
  uint64_t left_;
  std::vector<uint8_t> buf_;
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
};

// Builds the decoder for one out stream of a folder, recursively through the bind pairs.
class GraphBuilder {
 public:
  // Bind pairs and packed_streams use folder-wide numbers, so each coder's first input and output
  // number is precomputed.
  GraphBuilder(const Folder& f, RandomAccess* file, const std::vector<uint64_t>& offsets,
               const std::vector<uint64_t>& sizes, KeyProvider* keys)
      : f_(f), file_(file), offsets_(offsets), sizes_(sizes), keys_(keys), visited_(f.coders.size()) {
    uint32_t in = 0, out = 0;
    for (const Coder& c : f.coders) {
      in_start_.push_back(in);
      out_start_.push_back(out);
      in += c.num_in;
      out += c.num_out;
    }
  }

  std::unique_ptr<InStream> Build(uint32_t out_index) {
    size_t c = 0;
    while (c + 1 < f_.coders.size() && out_start_[c + 1] <= out_index) ++c;
    const Coder& coder = f_.coders[c];
    if (coder.num_out != 1) throw OruError(kErrUnsupported, "coder with several outputs is not supported");
    // Each builder builds each coder at most once, so a graph that loops fails instead of
    // recursing without end.
    if (visited_[c]) Corrupt("cyclic coder graph");
    visited_[c] = true;
    DecoderArgs args;
    args.method = coder.method;
    args.props = coder.props;
    args.out_size = f_.unpack_sizes[out_index];
    args.keys = keys_;
    // Each input comes either from another coder's output through its bind pair, built
    // recursively, or from a pack stream. The pack stream index is first_pack plus the input's
    // position in packed_streams.
    for (uint32_t k = 0; k < coder.num_in; ++k) {
      uint32_t in = in_start_[c] + k;
      auto bp = std::find_if(f_.bind_pairs.begin(), f_.bind_pairs.end(),
                             [in](const std::pair<uint32_t, uint32_t>& p) { return p.first == in; });
      if (bp != f_.bind_pairs.end()) {
        args.inputs.push_back(Build(bp->second));
        continue;
      }
      auto ps = std::find(f_.packed_streams.begin(), f_.packed_streams.end(), in);
      if (ps == f_.packed_streams.end()) Corrupt("unbound coder input");
      uint64_t index = f_.first_pack + uint64_t(ps - f_.packed_streams.begin());
      args.inputs.push_back(std::make_unique<PackStream>(file_, offsets_[index], sizes_[index]));
    }
    return CreateDecoder(std::move(args));
  }

 private:
  const Folder& f_;
  RandomAccess* file_;
  const std::vector<uint64_t>& offsets_;
  const std::vector<uint64_t>& sizes_;
  KeyProvider* keys_;
  std::vector<bool> visited_;
  std::vector<uint32_t> in_start_, out_start_;
};

// Turns pack sizes into absolute file offsets starting at 32 + pack_pos. Example: pack_pos 0 and
// sizes 100, 50 give offsets 32 and 132. The checks reject a wrapped sum and any stream ending
// past the file.
std::vector<uint64_t> PackOffsets(const StreamsInfo& si, uint64_t file_size) {
  std::vector<uint64_t> offsets;
  uint64_t pos = kSignatureHeaderSize + si.pack_pos;
  if (pos < si.pack_pos || pos > file_size) Corrupt("pack position");
  for (uint64_t s : si.pack_sizes) {
    offsets.push_back(pos);
    if (s > file_size - pos) Corrupt("pack stream beyond the end of the file");
    pos += s;
  }
  return offsets;
}

// Names are UTF-16 in the header. Internally paths use '/'; the DLL layer turns them back to '\\'.
std::string PathFromName(const std::u16string& name) {
  std::string p = Utf16ToNarrow(name);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

}  // namespace

// Any AES coder in the chain marks the whole folder as encrypted.
bool Folder::Encrypted() const {
  for (const Coder& c : coders)
    if (c.method == kMethodAes) return true;
  return false;
}

// The source is asked at most once per PasswordKeys. A refusal is remembered too, so later
// encrypted folders fail without asking again.
bool PasswordKeys::GetPassword(std::string* password) {
  if (!asked_) {
    asked_ = true;
    have_ = ask_ && ask_(&password_);
  }
  if (!have_) return false;
  *password = password_;
  return true;
}

void PasswordKeys::DeriveKey(const std::string& password, const std::vector<uint8_t>& salt, unsigned cycles_power,
                             uint8_t key[32]) {
  // Derived keys are reused for every folder with the same password, salt and cycle power, so the
  // expensive derivation runs once per combination.
  auto cache_key = std::make_tuple(password, salt, cycles_power);
  auto it = cache_.find(cache_key);
  if (it != cache_.end()) {
    std::memcpy(key, it->second.data(), 32);
    return;
  }
  // Cycle powers above kMaxAesCyclesPower are refused, except 0x3F, which is passed on to
  // DeriveAesKey.
  if (cycles_power > kMaxAesCyclesPower && cycles_power != 0x3F)
    throw OruError(kErrUnsupported, "key derivation cycle count beyond the supported limit");
  std::string pw = PasswordToUtf16le(password);
  DeriveAesKey(reinterpret_cast<const uint8_t*>(pw.data()), pw.size(), salt.data(), salt.size(), cycles_power, key);
  cache_[cache_key] = std::vector<uint8_t>(key, key + 32);
}

std::unique_ptr<InStream> Archive::FolderStream(const Folder& f, const std::vector<uint64_t>& pack_offsets,
                                                const std::vector<uint64_t>& pack_sizes, KeyProvider* keys) {
  GraphBuilder g(f, file_.get(), pack_offsets, pack_sizes, keys);
  return g.Build(f.main_out);
}

// Decodes an encoded header into memory. The declared size is capped first, and the buffer grows
// in 1 MiB steps, so memory grows only as fast as data actually decodes. The folder CRC is checked
// when present.
std::vector<uint8_t> Archive::DecodeFolderToMemory(size_t folder_index, const std::vector<Folder>& folders,
                                                   const std::vector<uint64_t>& pack_offsets,
                                                   const std::vector<uint64_t>& pack_sizes, KeyProvider* keys) {
  const Folder& f = folders[folder_index];
  uint64_t size = f.UnpackSize();
  if (size > kMaxHeaderSize) throw OruError(kErrLimit, "archive header too large");
  auto in = FolderStream(f, pack_offsets, pack_sizes, keys);
  std::vector<uint8_t> out;
  size_t have = 0;
  while (have < size) {
    size_t step = size_t(std::min<uint64_t>(size - have, kCopyBuffer));
    out.resize(have + step);
    in->ReadExact(out.data() + have, step);
    have += step;
  }
  if (f.crc_defined && Crc32Update(0, out.data(), out.size()) != f.crc)
    throw OruError(kErrData, "archive header CRC mismatch");
  return out;
}

// The name given to entries stored without one. It drops a trailing ".7z"/".7Z", otherwise the
// last extension. When there is nothing to drop, or the only dot is the first character, it
// appends '~'. Examples: "C:\dl\data.7z" gives "data", "data" gives "data~", ".7z" gives ".7z~".
// When kPathSeparator is not '/', '\\', '/' and ':' all end the folder part.
std::string DefaultEntryName(const std::string& archive_path) {
  size_t cut = archive_path.find_last_of(kPathSeparator == '/' ? "/" : "\\/:");
  std::string name = cut == std::string::npos ? archive_path : archive_path.substr(cut + 1);
  const size_t n = name.size();
  if (n > 3 && name[n - 3] == '.' && (name[n - 2] == '7') && (name[n - 1] == 'z' || name[n - 1] == 'Z'))
    return name.substr(0, n - 3);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) return name.substr(0, dot);
  return name + "~";
}

// Resets every table before parsing, so a reused Archive never mixes two files. file_ stays open
// for Extract.
void Archive::Open(std::unique_ptr<RandomAccess> file, KeyProvider* keys, const std::string& default_name) {
  file_ = std::move(file);
  entries_.clear();
  folders_.clear();
  folder_entries_.clear();
  try {
    const uint64_t file_size = file_->Size();
    uint8_t sh[kSignatureHeaderSize];
    if (file_size < kSignatureHeaderSize || file_->ReadAt(0, sh, sizeof(sh)) != sizeof(sh) ||
        std::memcmp(sh, kSignature, 6) != 0)
      throw OruError(kErrOpen, "not a 7z archive");
    if (sh[6] != 0) throw OruError(kErrOpen, "unsupported 7z version");
    // This CRC covers bytes 12 to 31: the next header's offset, size and CRC.
    if (Crc32Update(0, sh + 12, 20) != GetLe32(sh + 8)) Corrupt("start header CRC mismatch");
    uint64_t next_offset = GetLe64(sh + 12);
    uint64_t next_size = GetLe64(sh + 20);
    uint32_t next_crc = GetLe32(sh + 28);
    // A next-header size of 0 leaves the archive with no entries and no folders.
    if (next_size == 0) return;  // an empty archive
    // file_size is at least 32 here, so these subtractions compare without overflowing.
    if (next_offset > file_size - kSignatureHeaderSize ||
        next_size > file_size - kSignatureHeaderSize - next_offset)
      throw OruError(kErrOpen, "archive is truncated");
    if (next_size > kMaxHeaderSize) throw OruError(kErrLimit, "archive header too large");
    std::vector<uint8_t> header(static_cast<size_t>(next_size));
    if (file_->ReadAt(kSignatureHeaderSize + next_offset, header.data(), header.size()) != header.size())
      throw OruError(kErrOpen, "archive is truncated");
    if (Crc32Update(0, header.data(), header.size()) != next_crc) Corrupt("header CRC mismatch");

    // Each encoded header is replaced by its decoded bytes. At most four decodings are allowed; a
    // fifth encoded header fails.
    for (int round = 0;; ++round) {
      HeaderReader r(header.data(), header.size());
      uint64_t id = r.Number();
      if (id == kHeader) break;
      if (id != kEncodedHeader || round >= 4) Corrupt("unknown header type");
      StreamsInfo si;
      // Limits counts to the header length, since each counted item takes at least one header
      // byte.
      ReadStreamsInfo(r, si, std::min(header.size(), kMaxItems));
      if (si.folders.empty()) Corrupt("encoded header without data");
      std::vector<uint64_t> offsets = PackOffsets(si, file_size);
      // Only folder 0 holds the decoded header.
      header = DecodeFolderToMemory(0, si.folders, offsets, si.pack_sizes, keys);
    }

    // Skips the one-byte kHeader id found by the loop.
    HeaderReader r(header.data() + 1, header.size() - 1);
    const size_t limit = std::min(header.size(), kMaxItems);
    StreamsInfo main;
    uint64_t id = r.Number();
    if (id == kArchiveProperties) {
      for (;;) {
        uint64_t type = r.Number();
        if (type == 0) break;
        r.SkipData();
      }
      id = r.Number();
    }
    // Additional streams are parsed for validity and then dropped.
    if (id == kAdditionalStreamsInfo) {
      StreamsInfo extra;
      ReadStreamsInfo(r, extra, limit);
      id = r.Number();
    }
    if (id == kMainStreamsInfo) {
      ReadStreamsInfo(r, main, limit);
      id = r.Number();
    }
    size_t num_files = 0;
    std::vector<bool> empty_stream, empty_file, anti;
    std::vector<std::u16string> names;
    std::vector<bool> mtime_defined, attrib_defined;
    std::vector<uint64_t> mtimes;
    std::vector<uint32_t> attribs;
    if (id == kFilesInfo) {
      num_files = r.Count(limit);
      size_t num_empty = 0;
      std::set<uint64_t> seen;
      for (;;) {
        uint64_t type = r.Number();
        if (type == kEnd) break;
        uint64_t size = r.Number();
        if (size > r.Left()) Corrupt("file property size");
        // Each property gets its own reader bounded by its size, so a short property fails inside
        // its bounds, and r always moves by exactly that size.
        HeaderReader p(r.pos(), size_t(size));
        r.Skip(size);
        // Each property this reader uses may appear once; the empty-file and anti bits
        // count the empty streams and so come after them.
        if (type == kEmptyStream || type == kEmptyFile || type == kAnti || type == kName || type == kMTime ||
            type == kWinAttributes) {
          if (seen.count(type)) Corrupt("file property repeated");
          seen.insert(type);
          if ((type == kEmptyFile || type == kAnti) && !seen.count(kEmptyStream))
            Corrupt("empty-file bits before the empty streams");
        }
        switch (type) {
          case kEmptyStream:
            empty_stream = p.Bits(num_files);
            // The empty-file and anti bits are indexed by position among empty streams. They
            // default to false, so an empty stream is a directory unless flagged.
            num_empty = size_t(std::count(empty_stream.begin(), empty_stream.end(), true));
            empty_file.assign(num_empty, false);
            anti.assign(num_empty, false);
            break;
          case kEmptyFile:
            empty_file = p.Bits(num_empty);
            break;
          case kAnti:
            anti = p.Bits(num_empty);
            break;
          case kName: {
            if (p.Byte() != 0) throw OruError(kErrUnsupported, "external names are not supported");
            names.clear();
            std::u16string cur;
            // Names are NUL-terminated UTF-16LE. Reading stops after num_files names; bytes after
            // them are ignored.
            while (p.Left() >= 2 && names.size() < num_files) {
              const uint8_t* c = p.Bytes(2);
              char16_t ch = char16_t(c[0] | (c[1] << 8));
              if (ch == 0) {
                names.push_back(cur);
                cur.clear();
              } else {
                cur += ch;
              }
            }
            if (names.size() != num_files) Corrupt("names");
            break;
          }
          case kMTime: {
            mtime_defined = p.Defined(num_files);
            if (p.Byte() != 0) throw OruError(kErrUnsupported, "external times are not supported");
            mtimes.assign(num_files, 0);
            for (size_t i = 0; i < num_files; ++i)
              if (mtime_defined[i]) mtimes[i] = p.U64();
            break;
          }
          case kWinAttributes: {
            attrib_defined = p.Defined(num_files);
            if (p.Byte() != 0) throw OruError(kErrUnsupported, "external attributes are not supported");
            attribs.assign(num_files, 0);
            for (size_t i = 0; i < num_files; ++i)
              if (attrib_defined[i]) attribs[i] = p.U32();
            break;
          }
          default:
            break;  // times we do not use, kDummy padding, start positions, comments
        }
      }
      id = r.Number();
    }
    if (id != kEnd) Corrupt("unexpected header property");

    // Without MainStreamsInfo, these tables are empty, and only files without data are accepted.
    pack_sizes_ = main.pack_sizes;
    pack_offsets_ = PackOffsets(main, file_size);
    folders_ = std::move(main.folders);
    folder_entries_.assign(folders_.size(), {});

    // Files with data take the folders' streams in order: the counts must agree.
    size_t with_data = num_files;
    // Example: 5 files, 2 of them empty streams, need exactly 3 unpacked streams.
    if (!empty_stream.empty()) with_data -= size_t(std::count(empty_stream.begin(), empty_stream.end(), true));
    if (with_data != main.sub_sizes.size()) Corrupt("file and stream counts disagree");
    // Without an empty-stream property, both tables are empty and every file must carry data.
    if (empty_file.size() != num_files - with_data || anti.size() != empty_file.size())
      Corrupt("empty file tables disagree");

    entries_.resize(num_files);
    size_t empty_index = 0;
    size_t folder = 0;
    uint64_t in_folder = 0;
    size_t sub = 0;
    for (size_t i = 0; i < num_files; ++i) {
      Entry& e = entries_[i];
      if (!names.empty()) e.name = names[i];
      // An unnamed entry takes default_name, as the DLL documents for entries made from standard
      // input.
      e.path = e.name.empty() ? default_name : PathFromName(e.name);
      e.has_stream = empty_stream.empty() || !empty_stream[i];
      if (!mtime_defined.empty() && mtime_defined[i]) {
        e.mtime_defined = true;
        e.mtime = mtimes[i];
      }
      if (!attrib_defined.empty() && attrib_defined[i]) {
        e.attrib_defined = true;
        e.attrib = attribs[i];
      }
      if (!e.has_stream) {
        e.is_dir = !empty_file[empty_index];
        e.is_anti = anti[empty_index];
        ++empty_index;
        continue;
      }
      // The first stream of a folder records the folder's whole packed size. Folders holding zero
      // streams are passed over.
      if (in_folder == 0) {
        while (folder < folders_.size() && folders_[folder].num_substreams == 0) ++folder;
        if (folder >= folders_.size()) Corrupt("more files than streams");
        e.packed_size = 0;
        for (size_t k = 0; k < folders_[folder].packed_streams.size(); ++k)
          e.packed_size += pack_sizes_[folders_[folder].first_pack + k];
      }
      e.folder = uint32_t(folder);
      e.size = main.sub_sizes[sub];
      e.crc_defined = main.sub_crc_defined[sub];
      e.crc = main.sub_crcs[sub];
      // folder_entries_ lists each folder's entries in stream order; Extract reads them from the
      // decoded data in this order.
      folder_entries_[folder].push_back(i);
      ++sub;
      if (++in_folder >= folders_[folder].num_substreams) {
        ++folder;
        in_folder = 0;
      }
    }
    while (folder < folders_.size() && folders_[folder].num_substreams == 0) ++folder;
    // Every folder stream must be claimed by a file, with no folder left half read.
    if (folder != folders_.size() || in_folder != 0) Corrupt("fewer files than streams");
  } catch (const OruError& e) {
    entries_.clear();
    folders_.clear();
    // These codes pass through unchanged. Every other failure, header corruption included, becomes
    // kErrOpen with the message prefixed. The tables are cleared first, so a failed Open exposes
    // no entries.
    if (e.code() == kErrNotFound || e.code() == kErrCancelled || e.code() == kErrOpen) throw;
    throw OruError(kErrOpen, std::string("cannot open the archive: ") + e.what());
  } catch (const std::bad_alloc&) {
    entries_.clear();
    folders_.clear();
    throw OruError(kErrOpen, "cannot open the archive: out of memory");
  }
}

// An empty selected means every entry; entries past its end count as unselected.
void Archive::Extract(const std::vector<bool>& selected, ExtractHandler& handler, KeyProvider* keys) {
  auto is_selected = [&](size_t i) { return selected.empty() || (i < selected.size() && selected[i]); };
  uint64_t total = 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (is_selected(i) && entries_[i].has_stream) total += entries_[i].size;
  uint64_t done = 0;
  std::vector<uint8_t> buf;
  const Entry* last = nullptr;

  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    // Directories are reported when selected; anti entries are never reported.
    if (!e.has_stream) {
      if (is_selected(i) && !e.is_anti) {
        handler.Directory(i, e);
        last = &e;
      }
      continue;
    }
    // The first entry of a folder: decode the whole folder when any of its entries is wanted.
    if (folder_entries_[e.folder].front() != i) continue;
    const Folder& f = folders_[e.folder];
    const std::vector<size_t>& members = folder_entries_[e.folder];
    bool wanted = false;
    // A solid folder is decoded from its start even when only a late entry is wanted. Unwanted
    // members are read, CRC-checked and dropped.
    for (size_t m : members) wanted = wanted || is_selected(m);
    if (!wanted) continue;
    if (buf.empty()) buf.resize(kCopyBuffer);
    bool open = false;
    try {
      auto in = FolderStream(f, pack_offsets_, pack_sizes_, keys);
      // With one member, the folder CRC already serves as that entry's CRC (ReadSubStreamsInfo
      // copied it), so the folder is checked separately only when several entries share it.
      const bool check_folder = f.crc_defined && members.size() > 1;
      uint32_t folder_crc = 0;
      for (size_t m : members) {
        const Entry& me = entries_[m];
        // The handler may decline an entry; its bytes are then still read, to reach the next
        // member, but not written.
        bool write = is_selected(m) && handler.Open(m, me);
        // Tracks whether a handler file is open, so every failure path closes it with false.
        open = write;
        if (write) last = &me;
        uint32_t crc = 0;
        uint64_t left = me.size;
        while (left > 0) {
          size_t step = size_t(std::min<uint64_t>(left, buf.size()));
          size_t n = in->Read(buf.data(), step);
          if (n == 0) throw OruError(kErrData, "data is truncated");
          crc = Crc32Update(crc, buf.data(), n);
          if (check_folder) folder_crc = Crc32Update(folder_crc, buf.data(), n);
          if (write) handler.Write(buf.data(), n);
          left -= n;
          // Only selected bytes advance progress, and a false answer stops the call as cancelled.
          if (is_selected(m)) {
            done += n;
            if (!handler.Progress(me, done, total)) throw OruError(kErrCancelled, "cancelled");
          }
        }
        // The check runs before Close(true), so a file with a bad CRC is closed with false by the
        // handler below.
        if (me.crc_defined && crc != me.crc) throw OruError(kErrData, "CRC mismatch in " + me.path);
        if (write) {
          open = false;
          handler.Close(true);
        }
      }
      if (check_folder && folder_crc != f.crc) throw OruError(kErrData, "CRC mismatch in a solid block");
    } catch (const OruError& err) {
      if (open) handler.Close(false);
      // A wrong key yields garbage that fails decoding or CRC, so data errors in encrypted folders
      // are reported as a password error.
      if (err.code() == kErrData && f.Encrypted())
        throw OruError(kErrPassword, std::string("wrong password or corrupt data: ") + err.what());
      throw;
    } catch (const std::bad_alloc&) {
      if (open) handler.Close(false);
      throw OruError(kErrLimit, "out of memory");
    } catch (...) {
      if (open) handler.Close(false);
      throw;
    }
  }
  // A last progress report goes out for the last entry handled; when nothing selected was handled,
  // none is sent.
  if (last && !handler.Progress(*last, done, total)) throw OruError(kErrCancelled, "cancelled");
}

}  // namespace oru
