// Raw Deflate (RFC 1951) and Deflate64 decoder, methods 040108 and 040109.
// Deflate64 differs in its 64 KiB window, length code 285 (base 3 with 16
// extra bits) and the distance codes 30 and 31.
#include <cstring>
#include <vector>

#include "Codecs.h"

namespace oru {
namespace {

constexpr unsigned kMaxBits = 15;
constexpr unsigned kFastBits = 10;
constexpr size_t kWindowSize = size_t(1) << 18;  // > history (64 KiB) + unread output + one match
constexpr size_t kWindowMask = kWindowSize - 1;
// Produce stops after about this many new bytes so that Read can hand them out. A last match may
// overshoot by up to 65538 bytes in Deflate64, which the window size allows for.
constexpr size_t kProduceChunk = size_t(1) << 16;

// Base length and extra bits for length codes 257..285; in Deflate64, DecodeCoded handles code 285
// separately.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance codes 30 and 31 reach up to 49153 + 16383 = 65536 and are accepted only for Deflate64.
const uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
                                49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
                                2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Order in which the 3-bit lengths of the code-length code are sent.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

[[noreturn]] void Corrupt(const char* what) { throw OruError(kErrData, std::string("Deflate: ") + what); }

// Canonical Huffman code: a direct table for codes up to kFastBits long and a
// bit-serial canonical walk for longer ones.
class Huffman {
 public:
  // Returns false for an over-subscribed set of lengths.
  bool Build(const uint8_t* lengths, unsigned n) {
    uint16_t count[kMaxBits + 1] = {0};
    for (unsigned i = 0; i < n; i++) count[lengths[i]]++;
    count[0] = 0;
    int left = 1;
    for (unsigned len = 1; len <= kMaxBits; len++) {
      // left counts the codes still free at this length; going negative means over-subscribed.
      // Lengths {1,1,1} take left from 2 to -1. Incomplete sets pass, and their unused patterns
      // decode to -1.
      left = (left << 1) - count[len];
      if (left < 0) return false;
    }
    uint16_t offs[kMaxBits + 2];
    offs[1] = 0;
    for (unsigned len = 1; len <= kMaxBits; len++) offs[len + 1] = uint16_t(offs[len] + count[len]);
    for (unsigned i = 0; i < n; i++)
      if (lengths[i]) sorted_[offs[lengths[i]]++] = uint16_t(i);
    std::memcpy(count_, count, sizeof(count_));
    std::memset(fast_, 0, sizeof(fast_));
    // Walk the codes in canonical order and fill the short ones into the table.
    unsigned code = 0, index = 0;
    for (unsigned len = 1; len <= kMaxBits; len++) {
      for (unsigned k = 0; k < count[len]; k++, code++, index++) {
        if (len > kFastBits) continue;
        unsigned rev = 0;
        // Codes are sent first bit first into an LSB-first stream, so the table is indexed by the
        // reversed code: code 110 of length 3 becomes 011 and fills slots 3, 11, 19 and every 8th
        // slot after.
        for (unsigned b = 0; b < len; b++) rev |= ((code >> b) & 1) << (len - 1 - b);
        // Packs symbol << 4 | length. Symbols up to 287 and lengths up to 10 fit 16 bits, and the
        // nonzero length tells a filled slot from an empty one.
        uint16_t entry = uint16_t(sorted_[index] << 4 | len);
        for (unsigned r = rev; r < (1u << kFastBits); r += 1u << len) fast_[r] = entry;
      }
      code <<= 1;
    }
    return true;
  }

  // Decodes one symbol from the low bits of `bits`; sets *len to the code
  // length, or returns -1 for a bit pattern that is no code.
  int Decode(uint64_t bits, unsigned* len) const {
    uint16_t e = fast_[bits & ((1u << kFastBits) - 1)];
    if (e) {
      *len = e & 15;
      return e >> 4;
    }
    // Slow path: it takes one bit at a time, building the code most significant bit first, and
    // tracks each length's first code and first sorted index; lengths with a count of 0 just pass.
    int code = 0, first = 0, index = 0;
    for (unsigned l = 1; l <= kMaxBits; l++) {
      code |= int(bits & 1);
      bits >>= 1;
      int count = count_[l];
      if (code - first < count) {
        *len = l;
        return sorted_[index + code - first];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  uint16_t fast_[1u << kFastBits];
  uint16_t count_[kMaxBits + 1];
  uint16_t sorted_[288];
};

class DeflateDecoder : public InStream {
 public:
  DeflateDecoder(std::unique_ptr<InStream> in, bool deflate64, uint64_t out_size)
      : in_(std::move(in)), deflate64_(deflate64), out_size_(out_size), inbuf_(1 << 16), window_(kWindowSize) {}

  // Copies from window_ between rpos_ and wpos_, producing more output when it has caught up. Each
  // copy stops at the window's wrap point, so a wrapped range takes two passes.
  size_t Read(uint8_t* buf, size_t size) override {
    size_t done = 0;
    while (done < size && rpos_ < out_size_) {
      if (rpos_ == wpos_) {
        Produce();
        if (rpos_ == wpos_) Corrupt("data ends before the expected size");
      }
      uint64_t avail = wpos_ - rpos_;
      // Decoding may run past out_size_ within the last match; that excess is never returned.
      if (avail > out_size_ - rpos_) avail = out_size_ - rpos_;
      size_t n = size - done;
      if (n > avail) n = size_t(avail);
      size_t at = size_t(rpos_ & kWindowMask);
      if (n > kWindowSize - at) n = kWindowSize - at;
      std::memcpy(buf + done, window_.data() + at, n);
      done += n;
      rpos_ += n;
    }
    return done;
  }

 private:
  enum class Mode { kBlockHeader, kStored, kCoded, kEnd };

  // Input bits, least significant first.
  void Refill() {
    // Fast path: loads eight bytes, keeps what fits above bitcnt_ and advances only by whole bytes
    // taken. With bitcnt_ 13, six bytes are taken and bitcnt_ becomes 61 (13 | 56); the bits above
    // are a preview of the byte at in_pos_, which the next load ORs in again unchanged.
    if (in_end_ - in_pos_ >= 8) {
      uint64_t v;
      std::memcpy(&v, inbuf_.data() + in_pos_, 8);
      bits_ |= v << bitcnt_;
      in_pos_ += (63 - bitcnt_) >> 3;
      bitcnt_ |= 56;
      return;
    }
    while (bitcnt_ <= 56) {
      if (in_pos_ == in_end_ && !FillInput()) return;
      bits_ |= uint64_t(inbuf_[in_pos_++]) << bitcnt_;
      bitcnt_ += 8;
    }
  }
  bool FillInput() {
    // in_eof_ makes end of input sticky, so the source is not read again after it has returned 0.
    if (in_eof_) return false;
    in_end_ = in_->Read(inbuf_.data(), inbuf_.size());
    in_pos_ = 0;
    if (in_end_ == 0) in_eof_ = true;
    return in_end_ != 0;
  }
  void Consume(unsigned n) {
    if (n > bitcnt_) Corrupt("compressed data ends early");
    bits_ >>= n;
    bitcnt_ -= n;
  }
  uint32_t GetBits(unsigned n) {
    if (bitcnt_ < n) Refill();
    uint32_t v = uint32_t(bits_ & ((uint64_t(1) << n) - 1));
    Consume(n);
    return v;
  }
  int DecodeSym(const Huffman& h) {
    // Fifteen bits cover the longest code; near the end fewer may be present, and Consume rejects
    // a code longer than what is left.
    if (bitcnt_ < kMaxBits) Refill();
    unsigned len = 0;
    int sym = h.Decode(bits_, &len);
    if (sym < 0) Corrupt("invalid Huffman code");
    Consume(len);
    return sym;
  }

  void Put(uint8_t b) { window_[size_t(wpos_++) & kWindowMask] = b; }

  void ReadBlockHeader() {
    final_ = GetBits(1) != 0;
    switch (GetBits(2)) {
      case 0: {
        // Stored data starts on a byte boundary; the buffer holds whole bytes, so bitcnt_ % 8 is
        // the rest of the current byte.
        unsigned drop = bitcnt_ & 7;
        Consume(drop);
        uint32_t len = GetBits(16), nlen = GetBits(16);
        // NLEN must be the one's complement of LEN.
        if ((len ^ 0xFFFF) != nlen) Corrupt("stored block length check fails");
        stored_left_ = len;
        mode_ = Mode::kStored;
        return;
      }
      case 1: {
        uint8_t lengths[288 + 32];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        std::memset(lengths + 288, 5, 32);
        // The fixed lengths are complete codes, so these builds cannot fail.
        lit_.Build(lengths, 288);
        dist_.Build(lengths + 288, 32);
        mode_ = Mode::kCoded;
        return;
      }
      case 2:
        ReadDynamicTables();
        mode_ = Mode::kCoded;
        return;
      default:
        Corrupt("reserved block type");
    }
  }

  void ReadDynamicTables() {
    // Code-length lengths that are not sent stay 0.
    unsigned nlit = GetBits(5) + 257, ndist = GetBits(5) + 1, nclen = GetBits(4) + 4;
    if (nlit > 286 || ndist > (deflate64_ ? 32u : 30u)) Corrupt("too many length or distance codes");
    uint8_t clen[19] = {0};
    for (unsigned i = 0; i < nclen; i++) clen[kCodeLengthOrder[i]] = uint8_t(GetBits(3));
    Huffman cl;
    if (!cl.Build(clen, 19)) Corrupt("invalid code length code");
    uint8_t lengths[286 + 32];
    unsigned n = 0, total = nlit + ndist;
    while (n < total) {
      int sym = DecodeSym(cl);
      if (sym < 16) {
        lengths[n++] = uint8_t(sym);
        continue;
      }
      unsigned repeat;
      uint8_t value = 0;
      // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11 to
      // 138 zeros. Repeats may run from the literal lengths into the distance lengths, since both
      // form one sequence.
      if (sym == 16) {
        if (n == 0) Corrupt("repeat without a previous length");
        value = lengths[n - 1];
        repeat = 3 + GetBits(2);
      } else if (sym == 17) {
        repeat = 3 + GetBits(3);
      } else {
        repeat = 11 + GetBits(7);
      }
      if (n + repeat > total) Corrupt("code lengths overrun");
      std::memset(lengths + n, value, repeat);
      n += repeat;
    }
    // Without a code for symbol 256, the block could never end.
    if (lengths[256] == 0) Corrupt("no end-of-block code");
    if (!lit_.Build(lengths, nlit)) Corrupt("invalid literal/length code");
    if (!dist_.Build(lengths + nlit, ndist)) Corrupt("invalid distance code");
  }

  // Decodes until a chunk of output is ready, the stream ends or the
  // expected size is reached.
  void Produce() {
    // Decodes at most about one chunk past the current write position; a match can carry wpos_
    // beyond stop.
    const uint64_t stop = wpos_ + kProduceChunk;
    while (wpos_ < stop && wpos_ < out_size_) {
      switch (mode_) {
        case Mode::kBlockHeader:
          ReadBlockHeader();
          break;
        case Mode::kStored:
          CopyStored(stop);
          break;
        case Mode::kCoded:
          DecodeCoded(stop);
          break;
        case Mode::kEnd:
          return;
      }
    }
  }

  void EndBlock() { mode_ = final_ ? Mode::kEnd : Mode::kBlockHeader; }

  void CopyStored(uint64_t stop) {
    // Bytes already in the bit buffer are used first, so no input that was read ahead gets
    // skipped.
    while (stored_left_ && bitcnt_ >= 8 && wpos_ < stop) {
      Put(uint8_t(bits_));
      Consume(8);
      stored_left_--;
    }
    // The bit buffer is empty now; bits above the count are a preview of the
    // bytes about to be copied directly, so drop them.
    if (bitcnt_ < 8) bits_ = 0;
    while (stored_left_ && wpos_ < stop) {
      if (in_pos_ == in_end_ && !FillInput()) Corrupt("stored block ends early");
      size_t n = in_end_ - in_pos_;
      if (n > stored_left_) n = stored_left_;
      if (n > stop - wpos_) n = size_t(stop - wpos_);
      size_t at = size_t(wpos_ & kWindowMask);
      if (n > kWindowSize - at) n = kWindowSize - at;
      std::memcpy(window_.data() + at, inbuf_.data() + in_pos_, n);
      in_pos_ += n;
      wpos_ += n;
      stored_left_ -= uint32_t(n);
    }
    // A block cut short at stop resumes here on the next Produce, because mode_ stays kStored.
    if (stored_left_ == 0) EndBlock();
  }

  void DecodeCoded(uint64_t stop) {
    uint8_t* win = window_.data();
    while (wpos_ < stop) {
      int sym = DecodeSym(lit_);
      if (sym < 256) {
        win[size_t(wpos_++) & kWindowMask] = uint8_t(sym);
        continue;
      }
      if (sym == 256) {
        EndBlock();
        return;
      }
      sym -= 257;
      if (sym >= 29) Corrupt("invalid length code");
      uint32_t length;
      if (sym == 28 && deflate64_)
        length = 3 + GetBits(16);
      else
        length = kLengthBase[sym] + GetBits(kLengthExtra[sym]);
      int dsym = DecodeSym(dist_);
      if (dsym >= (deflate64_ ? 32 : 30)) Corrupt("invalid distance code");
      uint32_t dist = kDistBase[dsym] + GetBits(kDistExtra[dsym]);
      // No distance may reach before the first byte produced. Distances are at most 65536 and the
      // window holds 256 KiB, so every source byte is still present.
      if (dist > wpos_) Corrupt("distance too far back");
      size_t from = size_t(wpos_ - dist);
      size_t to = size_t(wpos_);
      wpos_ += length;
      // memcpy is used only when the ranges do not overlap and neither wraps; otherwise the copy
      // goes byte by byte, which repeats the pattern when dist < length: dist 1 with length 5
      // writes the last byte five times.
      if (dist >= length && (from & kWindowMask) + length <= kWindowSize &&
          (to & kWindowMask) + length <= kWindowSize) {
        std::memcpy(win + (to & kWindowMask), win + (from & kWindowMask), length);
      } else {
        for (uint32_t i = 0; i < length; i++) win[(to + i) & kWindowMask] = win[(from + i) & kWindowMask];
      }
    }
  }

  std::unique_ptr<InStream> in_;
  const bool deflate64_;
  const uint64_t out_size_;
  std::vector<uint8_t> inbuf_;
  size_t in_pos_ = 0, in_end_ = 0;
  bool in_eof_ = false;
  uint64_t bits_ = 0;
  unsigned bitcnt_ = 0;
  std::vector<uint8_t> window_;
  // Absolute output positions; the window slot is position & kWindowMask, and rpos_ trails wpos_
  // by the output not yet read.
  uint64_t wpos_ = 0, rpos_ = 0;
  Mode mode_ = Mode::kBlockHeader;
  bool final_ = false;
  uint32_t stored_left_ = 0;
  Huffman lit_, dist_;
};

}  // namespace

// The method picks Deflate or Deflate64; any other method is rejected as unsupported.
std::unique_ptr<InStream> NewDeflateDecoder(DecoderArgs& a) {
  if (a.inputs.size() != 1 || !a.inputs[0]) throw OruError(kErrData, "Deflate: wrong number of inputs");
  if (a.method != kMethodDeflate && a.method != kMethodDeflate64)
    throw OruError(kErrUnsupported, "Deflate: unknown method");
  return std::make_unique<DeflateDecoder>(std::move(a.inputs[0]), a.method == kMethodDeflate64, a.out_size);
}

}  // namespace oru
