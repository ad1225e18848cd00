// LZMA and LZMA2 decoders.
//
// Both decode straight into a circular dictionary window and hand the window's
// bytes out to the reader. The window is the dictionary size, or the coder's
// output size when that is smaller. The symbol loop keeps the range coder in
// local variables and reads its input without bounds checks: it only runs while
// at least kMaxSymbolBytes of input remain, and at the end of the input the
// buffer is followed by zero padding and over-reading is detected afterwards.
#include <cstring>
#include <new>

#include "Codecs.h"

namespace oru {

namespace {

typedef uint16_t Prob;

constexpr unsigned kNumStates = 12;
constexpr uint32_t kTopValue = 1u << 24;
constexpr unsigned kNumBitModelBits = 11;
constexpr uint32_t kBitModelTotal = 1u << kNumBitModelBits;
constexpr unsigned kNumMoveBits = 5;
constexpr Prob kProbInit = kBitModelTotal / 2;

constexpr unsigned kLenChoice = 0;
constexpr unsigned kLenChoice2 = 1;
constexpr unsigned kLenLow = 2;
constexpr unsigned kLenMid = kLenLow + (16 << 3);
constexpr unsigned kLenHigh = kLenMid + (16 << 3);
constexpr unsigned kLenProbs = kLenHigh + 256;

constexpr unsigned kEndPosModelIndex = 14;
constexpr unsigned kNumFullDistances = 128;
constexpr unsigned kMatchMinLen = 2;

// The most input one symbol (literal or match) can consume: every decoded bit
// reads at most one byte, and a symbol has fewer than 64 bits.
constexpr size_t kMaxSymbolBytes = 64;
constexpr size_t kPadding = kMaxSymbolBytes + 16;

// Output produced per step before it is handed out, small enough to stay in cache.
constexpr size_t kStep = size_t(1) << 19;

struct Probs {
  Prob is_match[kNumStates << 4];
  Prob is_rep[kNumStates];
  Prob is_rep_g0[kNumStates];
  Prob is_rep_g1[kNumStates];
  Prob is_rep_g2[kNumStates];
  Prob is_rep0_long[kNumStates << 4];
  Prob pos_slot[4][64];
  Prob spec_pos[1 + kNumFullDistances - kEndPosModelIndex];
  Prob align[16];
  Prob len[kLenProbs];
  Prob rep_len[kLenProbs];
};

size_t WindowSizeFor(uint64_t dict, uint64_t out_size) {
  uint64_t w = dict < out_size ? dict : out_size;
  if (w > kMaxDictionary) throw OruError(kErrLimit, "dictionary too large");
  w = (w + 0xFFF) & ~uint64_t(0xFFF);  // a multiple of 16 keeps position bits exact after wrapping
  if (w < 0x1000) w = 0x1000;
  return size_t(w);
}

uint8_t* AllocateWindow(size_t size) {
  uint8_t* p = new (std::nothrow) uint8_t[size];
  if (!p) throw OruError(kErrLimit, "not enough memory for the dictionary");
  return p;
}

// The LZMA symbol decoder over a window.
class LzmaCore {
 public:
  LzmaCore() = default;
  ~LzmaCore() { delete[] win_; }
  LzmaCore(const LzmaCore&) = delete;
  LzmaCore& operator=(const LzmaCore&) = delete;

  void AllocWindow(size_t size) {
    delete[] win_;
    win_ = nullptr;
    win_ = AllocateWindow(size);
    win_size_ = size;
    ResetDict();
  }

  // lc/lp/pb from the properties byte; false when invalid.
  bool SetProps(unsigned b, bool lzma2) {
    if (b >= 9 * 5 * 5) return false;
    unsigned lc = b % 9;
    b /= 9;
    unsigned lp = b % 5;
    unsigned pb = b / 5;
    if (lzma2 && lc + lp > 4) return false;
    lc_ = lc;
    lp_ = lp;
    pb_ = pb;
    lit_.assign(size_t(0x300) << (lc + lp), kProbInit);
    return true;
  }

  void ResetState() {
    Prob* p = reinterpret_cast<Prob*>(&probs_);
    for (size_t i = 0; i < sizeof(probs_) / sizeof(Prob); ++i) p[i] = kProbInit;
    std::fill(lit_.begin(), lit_.end(), kProbInit);
    state_ = 0;
    rep0_ = rep1_ = rep2_ = rep3_ = 0;
    pending_len_ = 0;
  }

  void ResetDict() {
    pos_ = 0;
    full_ = false;
    pending_len_ = 0;
  }

  // Starts the range coder on the five bytes at `in`.
  void InitRangeCoder(const uint8_t*& in) {
    if (in[0] != 0) throw OruError(kErrData, "corrupt LZMA data");
    code_ = (uint32_t(in[1]) << 24) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 8) | in[4];
    range_ = 0xFFFFFFFF;
    in += 5;
  }

  // Wraps the window when it is full; call only when all of it was handed out.
  void WrapIfFull() {
    if (pos_ == win_size_) {
      pos_ = 0;
      full_ = true;
    }
  }

  // Decodes until the window position reaches `limit` or the input pointer reaches
  // `in_stop`. Returns true when it met the end marker.
  bool Run(size_t limit, const uint8_t*& in_ref, const uint8_t* in_stop);

  uint8_t* win_ = nullptr;
  size_t win_size_ = 0;
  size_t pos_ = 0;
  bool full_ = false;
  uint32_t pending_len_ = 0;

 private:
  Probs probs_;
  std::vector<Prob> lit_;
  unsigned lc_ = 0, lp_ = 0, pb_ = 0;
  uint32_t range_ = 0, code_ = 0;
  unsigned state_ = 0;
  uint32_t rep0_ = 0, rep1_ = 0, rep2_ = 0, rep3_ = 0;
};

#define RC_NORMALIZE                  \
  if (range < kTopValue) {            \
    range <<= 8;                      \
    code = (code << 8) | *in++;       \
  }

#define RC_BIT(probp, on0, on1)                                   \
  {                                                               \
    Prob* p_ = (probp);                                           \
    uint32_t t_ = *p_;                                            \
    uint32_t bound_ = (range >> kNumBitModelBits) * t_;           \
    if (code < bound_) {                                          \
      range = bound_;                                             \
      *p_ = Prob(t_ + ((kBitModelTotal - t_) >> kNumMoveBits));   \
      RC_NORMALIZE                                                \
      on0;                                                        \
    } else {                                                      \
      range -= bound_;                                            \
      code -= bound_;                                             \
      *p_ = Prob(t_ - (t_ >> kNumMoveBits));                      \
      RC_NORMALIZE                                                \
      on1;                                                        \
    }                                                             \
  }

// The same without branches on the bit: sets `mask` to all ones for a 1 bit and to
// zero for a 0 bit. For bits the branch predictor cannot guess (literals). The
// range and code updates are on the critical path from one bit to the next, so on
// x86 they are two conditional moves after the subtraction that yields the bit.
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define RC_SELECT(bound_, zero_)                                  \
  {                                                               \
    uint32_t nr_ = range - bound_, nc_ = code;                    \
    __asm__("subl %[b], %[c]\n\t"                                 \
            "cmovb %[b], %[r]\n\t"                                \
            "cmovb %[co], %[c]\n\t"                               \
            "sbbl %[z], %[z]"                                     \
            : [c] "+&r"(nc_), [r] "+&r"(nr_), [z] "=r"(zero_)     \
            : [b] "r"(bound_), [co] "r"(code)                     \
            : "cc");                                              \
    range = nr_;                                                  \
    code = nc_;                                                   \
  }
#else
#define RC_SELECT(bound_, zero_)                                  \
  {                                                               \
    zero_ = 0u - uint32_t(code < bound_);                         \
    range = (bound_ & zero_) | ((range - bound_) & ~zero_);       \
    code -= bound_ & ~zero_;                                      \
  }
#endif

// A 0 bit moves the probability up by (kBitModelTotal - t) >> kNumMoveBits, a 1 bit
// down by t >> kNumMoveBits; (2048 - t) >> 5 == 64 - ((t + 31) >> 5).
#define RC_BIT_MASK(probp, mask)                                        \
  {                                                                     \
    Prob* p_ = (probp);                                                 \
    uint32_t t_ = *p_;                                                  \
    uint32_t bound_ = (range >> kNumBitModelBits) * t_;                 \
    uint32_t z_;                                                        \
    RC_SELECT(bound_, z_);                                              \
    mask = ~z_;                                                         \
    *p_ = Prob(t_ + (z_ & 64) - ((t_ + (z_ & 31)) >> kNumMoveBits));    \
    RC_NORMALIZE                                                        \
  }

#define TREE_DECODE(probs, num_bits, result)                   \
  {                                                            \
    unsigned m_ = 1;                                           \
    for (unsigned i_ = 0; i_ < (num_bits); ++i_)               \
      RC_BIT((probs) + m_, m_ <<= 1, m_ = (m_ << 1) | 1);      \
    result = m_ - (1u << (num_bits));                          \
  }

#define LEN_DECODE(lp, pos_state, result)                                       \
  {                                                                             \
    Prob* l_ = (lp);                                                            \
    RC_BIT(l_ + kLenChoice, TREE_DECODE(l_ + kLenLow + ((pos_state) << 3), 3, result), \
           RC_BIT(l_ + kLenChoice2,                                             \
                  TREE_DECODE(l_ + kLenMid + ((pos_state) << 3), 3, result); result += 8, \
                  TREE_DECODE(l_ + kLenHigh, 8, result); result += 16))         \
  }

bool LzmaCore::Run(size_t limit, const uint8_t*& in_ref, const uint8_t* in_stop) {
  uint8_t* const w = win_;
  const size_t wsize = win_size_;
  size_t pos = pos_;
  bool full = full_;
  if (pending_len_ != 0) {
    // Finish a match cut short by the previous limit.
    size_t dist1 = size_t(rep0_) + 1;
    size_t n = pending_len_;
    if (n > limit - pos) n = limit - pos;
    pending_len_ -= uint32_t(n);
    size_t src = pos >= dist1 ? pos - dist1 : pos + wsize - dist1;
    while (n--) {
      w[pos++] = w[src++];
      if (src == wsize) src = 0;
    }
    pos_ = pos;
    if (pending_len_ != 0) return false;
  }

  uint32_t range = range_, code = code_;
  const uint8_t* in = in_ref;
  unsigned state = state_;
  uint32_t rep0 = rep0_, rep1 = rep1_, rep2 = rep2_, rep3 = rep3_;
  const unsigned pb_mask = (1u << pb_) - 1;
  const unsigned lp_mask = (1u << lp_) - 1;
  const unsigned lc = lc_;
  Probs& pr = probs_;
  Prob* const lit = lit_.data();
  bool end_marker = false;
  uint32_t pending = 0;

  while (pos < limit && in < in_stop) {
    const unsigned pos_state = unsigned(pos) & pb_mask;
    unsigned bit;
    RC_BIT(&pr.is_match[(state << 4) + pos_state], bit = 0, bit = 1);
    if (bit == 0) {
      unsigned prev = pos > 0 ? w[pos - 1] : (full ? w[wsize - 1] : 0);
      Prob* probs = lit + 0x300 * ((((unsigned(pos) & lp_mask) << lc) + (prev >> (8 - lc))));
      unsigned symbol = 1;
      if (state < 7) {
#define LIT_BIT                        \
  {                                      \
    uint32_t m_;                         \
    RC_BIT_MASK(probs + symbol, m_);     \
    symbol = (symbol << 1) | (m_ & 1);   \
  }
        LIT_BIT; LIT_BIT; LIT_BIT; LIT_BIT; LIT_BIT; LIT_BIT; LIT_BIT; LIT_BIT;
        state = state < 4 ? 0 : state - 3;
      } else {
        // A literal after a match: while its bits agree with the byte at distance rep0
        // they use the second and third probability sets; `offs` is 0x100 until the
        // first disagreement and 0 afterwards.
        size_t dist1 = size_t(rep0) + 1;
        unsigned match_byte = w[pos >= dist1 ? pos - dist1 : pos + wsize - dist1];
        unsigned offs = 0x100;
        // Branch-free too: whether a bit agrees with the match byte is as hard to guess.
        for (int i = 0; i < 8; ++i) {
          match_byte <<= 1;
          unsigned was = offs;
          offs &= match_byte;
          uint32_t m;
          RC_BIT_MASK(probs + offs + was + symbol, m);
          symbol = (symbol << 1) | (m & 1);
          offs ^= was & ~m;
        }
        state = state < 10 ? state - 3 : state - 6;
      }
#undef LIT_BIT
      w[pos++] = uint8_t(symbol);
      continue;
    }

    unsigned len;
    RC_BIT(&pr.is_rep[state], bit = 0, bit = 1);
    if (bit == 0) {
      // A new match.
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      LEN_DECODE(pr.len, pos_state, len);
      state = state < 7 ? 7 : 10;
      unsigned slot;
      {
        // The slot and align bits are close to random as well: branch-free.
        Prob* ps = pr.pos_slot[len < 4 ? len : 3];
        unsigned m = 1;
        for (unsigned i = 0; i < 6; ++i) {
          uint32_t k;
          RC_BIT_MASK(ps + m, k);
          m = (m << 1) | (k & 1);
        }
        slot = m - 64;
      }
      if (slot < 4) {
        rep0 = slot;
      } else {
        unsigned direct = (slot >> 1) - 1;
        uint32_t dist = (2u | (slot & 1)) << direct;
        if (slot < kEndPosModelIndex) {
          Prob* probs = pr.spec_pos + dist - slot;
          unsigned m = 1;
          for (unsigned i = 0; i < direct; ++i) RC_BIT(probs + m, m <<= 1, (m = (m << 1) | 1, dist |= 1u << i));
        } else {
          unsigned n = direct - 4;
          uint32_t v = 0;
          do {
            range >>= 1;
            uint32_t t = (code - range) >> 31;  // 1 when code < range
            code -= range & (t - 1);
            v = (v << 1) | (1 - t);
            RC_NORMALIZE
          } while (--n);
          dist += v << 4;
          unsigned m = 1;
          for (unsigned i = 0; i < 4; ++i) {
            uint32_t k;
            RC_BIT_MASK(pr.align + m, k);
            m = (m << 1) | (k & 1);
            dist |= (k & 1) << i;
          }
        }
        rep0 = dist;
        if (rep0 == 0xFFFFFFFF) {
          end_marker = true;
          break;
        }
      }
    } else {
      RC_BIT(&pr.is_rep_g0[state], bit = 0, bit = 1);
      if (bit == 0) {
        RC_BIT(&pr.is_rep0_long[(state << 4) + pos_state], bit = 0, bit = 1);
        if (bit == 0) {
          // Short rep: one byte at distance rep0.
          if (!full && rep0 >= pos) throw OruError(kErrData, "corrupt LZMA data (distance)");
          size_t dist1 = size_t(rep0) + 1;
          w[pos] = w[pos >= dist1 ? pos - dist1 : pos + wsize - dist1];
          ++pos;
          state = state < 7 ? 9 : 11;
          continue;
        }
      } else {
        uint32_t dist;
        RC_BIT(&pr.is_rep_g1[state], bit = 0, bit = 1);
        if (bit == 0) {
          dist = rep1;
        } else {
          RC_BIT(&pr.is_rep_g2[state], bit = 0, bit = 1);
          if (bit == 0) {
            dist = rep2;
          } else {
            dist = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = dist;
      }
      LEN_DECODE(pr.rep_len, pos_state, len);
      state = state < 7 ? 8 : 11;
    }

    // Copy the match.
    if (rep0 >= (full ? wsize : pos)) throw OruError(kErrData, "corrupt LZMA data (distance)");
    len += kMatchMinLen;
    size_t n = len;
    if (n > limit - pos) {
      n = limit - pos;
      pending = uint32_t(len - n);
    }
    const size_t dist1 = size_t(rep0) + 1;
    if (pos >= dist1) {
      uint8_t* d = w + pos;
      const uint8_t* s = d - dist1;
      pos += n;
      if (dist1 >= 8 && n >= 2) {
        // Source and destination are at least 8 apart, so 8 bytes (or fewer) move at
        // once; the last piece ends exactly at the match end and may rewrite bytes
        // already copied with the same values.
        if (n >= 8) {
          size_t i = 0;
          for (; i + 8 <= n; i += 8) std::memcpy(d + i, s + i, 8);
          if (i < n) std::memcpy(d + n - 8, s + n - 8, 8);
        } else if (n >= 4) {
          uint32_t a, b;
          std::memcpy(&a, s, 4);
          std::memcpy(&b, s + n - 4, 4);
          std::memcpy(d, &a, 4);
          std::memcpy(d + n - 4, &b, 4);
        } else {
          uint16_t a, b;
          std::memcpy(&a, s, 2);
          std::memcpy(&b, s + n - 2, 2);
          std::memcpy(d, &a, 2);
          std::memcpy(d + n - 2, &b, 2);
        }
      } else {
        while (n--) *d++ = *s++;
      }
    } else {
      size_t src = pos + wsize - dist1;
      while (n--) {
        w[pos++] = w[src++];
        if (src == wsize) src = 0;
      }
    }
    if (pending) break;
  }

  pos_ = pos;
  range_ = range;
  code_ = code;
  in_ref = in;
  state_ = state;
  rep0_ = rep0;
  rep1_ = rep1;
  rep2_ = rep2;
  rep3_ = rep3;
  pending_len_ = pending;
  return end_marker;
}

// Shared hand-out logic: the window's bytes from `out_pos_` to the core's position
// are decoded and not yet delivered.
class WindowReader : public InStream {
 protected:
  size_t Deliver(uint8_t* buf, size_t size) {
    size_t avail = core_.pos_ - out_pos_;
    if (size > avail) size = avail;
    std::memcpy(buf, core_.win_ + out_pos_, size);
    out_pos_ += size;
    return size;
  }
  // Wraps the window once everything in it was handed out; returns the position limit
  // of the next decoding step.
  size_t NextLimit() {
    if (core_.pos_ == core_.win_size_) {
      core_.WrapIfFull();
      out_pos_ = 0;
    }
    size_t room = core_.win_size_ - core_.pos_;
    if (room > kStep) room = kStep;
    if (room > out_left_) room = size_t(out_left_);
    return core_.pos_ + room;
  }

  LzmaCore core_;
  size_t out_pos_ = 0;
  uint64_t out_left_ = 0;  // bytes still to be decoded
};

// LZMA as stored in 7z: five property bytes, then one range-coded stream.
class LzmaDecoder : public WindowReader {
 public:
  LzmaDecoder(std::unique_ptr<InStream> in, const std::vector<uint8_t>& props, uint64_t out_size)
      : in_(std::move(in)) {
    if (props.size() < 5) throw OruError(kErrData, "bad LZMA properties");
    if (!core_.SetProps(props[0], false)) throw OruError(kErrData, "bad LZMA properties");
    uint32_t dict = uint32_t(props[1]) | (uint32_t(props[2]) << 8) | (uint32_t(props[3]) << 16) |
                    (uint32_t(props[4]) << 24);
    out_left_ = out_size;
    core_.AllocWindow(WindowSizeFor(dict, out_size));
    core_.ResetState();
    buf_.resize(kBufSize + kPadding);
  }

  size_t Read(uint8_t* buf, size_t size) override {
    for (;;) {
      if (out_pos_ < core_.pos_) return Deliver(buf, size);
      if (out_left_ == 0 || size == 0) return 0;
      size_t limit = NextLimit();
      if (!started_) {
        Fill();
        if (end_ - p_ < 5) throw OruError(kErrData, "LZMA data is truncated");
        core_.InitRangeCoder(p_);
        started_ = true;
      }
      size_t before = core_.pos_;
      while (core_.pos_ < limit) {
        if (!eof_ && size_t(end_ - p_) <= kMaxSymbolBytes) Fill();
        const uint8_t* stop = eof_ ? end_ + 1 : end_ - kMaxSymbolBytes;
        if (p_ >= stop) break;
        bool marker = core_.Run(limit, p_, stop);
        if (p_ > end_) throw OruError(kErrData, "LZMA data is truncated");
        if (marker) throw OruError(kErrData, "LZMA end marker before the end of the data");
      }
      size_t produced = core_.pos_ - before;
      if (produced == 0) throw OruError(kErrData, "LZMA data is truncated");
      out_left_ -= produced;
    }
  }

 private:
  static constexpr size_t kBufSize = size_t(1) << 16;

  // Moves the unread tail to the front and reads more; zero padding follows the data.
  void Fill() {
    size_t keep = size_t(end_ - p_);
    if (keep && p_ != buf_.data()) std::memmove(buf_.data(), p_, keep);
    uint8_t* b = buf_.data();
    size_t have = keep;
    while (!eof_ && have < kBufSize) {
      size_t n = in_->Read(b + have, kBufSize - have);
      if (n == 0) eof_ = true;
      have += n;
    }
    p_ = b;
    end_ = b + have;
    std::memset(b + have, 0, kPadding);
  }

  std::unique_ptr<InStream> in_;
  std::vector<uint8_t> buf_;
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool eof_ = false;
  bool started_ = false;
};

// LZMA2: a sequence of chunks, each stored or LZMA-coded, with resets of the
// dictionary, the state and the properties at chunk starts.
class Lzma2Decoder : public WindowReader {
 public:
  Lzma2Decoder(std::unique_ptr<InStream> in, const std::vector<uint8_t>& props, uint64_t out_size)
      : in_(std::move(in)) {
    if (props.size() < 1 || props[0] > 40) throw OruError(kErrData, "bad LZMA2 properties");
    uint64_t dict = props[0] == 40 ? 0xFFFFFFFFull : (uint64_t(2 | (props[0] & 1)) << (props[0] / 2 + 11));
    out_left_ = out_size;
    core_.AllocWindow(WindowSizeFor(dict, out_size));
    buf_.resize(65536 + kPadding);
  }

  size_t Read(uint8_t* buf, size_t size) override {
    for (;;) {
      if (out_pos_ < core_.pos_) return Deliver(buf, size);
      if (out_left_ == 0 || size == 0) return 0;
      if (chunk_left_ == 0) StartChunk();
      size_t limit = NextLimit();
      size_t before = core_.pos_;
      if (limit - before > chunk_left_) limit = before + size_t(chunk_left_);
      if (stored_) {
        in_->ReadExact(core_.win_ + before, limit - before);
        core_.pos_ = limit;
      } else {
        bool marker = core_.Run(limit, p_, end_ + 1);
        if (marker || p_ > end_) throw OruError(kErrData, "corrupt LZMA2 data");
      }
      size_t produced = core_.pos_ - before;
      if (produced == 0) throw OruError(kErrData, "corrupt LZMA2 data");
      chunk_left_ -= produced;
      out_left_ -= produced;
      if (chunk_left_ == 0 && !stored_ && (p_ != end_ || core_.pending_len_ != 0))
        throw OruError(kErrData, "corrupt LZMA2 data (chunk size)");
    }
  }

 private:
  void StartChunk() {
    uint8_t control;
    in_->ReadExact(&control, 1);
    if (control == 0) throw OruError(kErrData, "LZMA2 data ends early");
    if (control == 1 || control >= 0xE0) {
      // Dictionary reset: everything decoded so far was handed out already.
      core_.ResetDict();
      out_pos_ = 0;
      dict_ready_ = true;
    } else if (!dict_ready_) {
      throw OruError(kErrData, "corrupt LZMA2 data (no dictionary reset)");
    }
    if (control < 0x80) {
      if (control > 2) throw OruError(kErrData, "corrupt LZMA2 data (control byte)");
      uint8_t h[2];
      in_->ReadExact(h, 2);
      chunk_left_ = ((uint32_t(h[0]) << 8) | h[1]) + 1u;
      stored_ = true;
      return;
    }
    uint8_t h[5];
    in_->ReadExact(h, 4);
    chunk_left_ = ((uint32_t(control & 0x1F) << 16) | (uint32_t(h[0]) << 8) | h[1]) + 1u;
    size_t packed = ((size_t(h[2]) << 8) | h[3]) + 1u;
    unsigned mode = (control >> 5) & 3;
    if (mode >= 2) {
      in_->ReadExact(h + 4, 1);
      if (!core_.SetProps(h[4], true)) throw OruError(kErrData, "bad LZMA2 chunk properties");
      props_ready_ = true;
    } else if (!props_ready_) {
      throw OruError(kErrData, "corrupt LZMA2 data (no properties)");
    }
    if (mode >= 1) core_.ResetState();
    if (packed < 5) throw OruError(kErrData, "corrupt LZMA2 data (chunk size)");
    in_->ReadExact(buf_.data(), packed);
    std::memset(buf_.data() + packed, 0, kPadding);
    p_ = buf_.data();
    end_ = p_ + packed;
    core_.InitRangeCoder(p_);
    stored_ = false;
  }

  std::unique_ptr<InStream> in_;
  std::vector<uint8_t> buf_;
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t chunk_left_ = 0;
  bool stored_ = false;
  bool dict_ready_ = false;
  bool props_ready_ = false;
};

}  // namespace

std::unique_ptr<InStream> NewLzmaDecoder(DecoderArgs& a) {
  return std::make_unique<LzmaDecoder>(std::move(a.inputs[0]), a.props, a.out_size);
}

std::unique_ptr<InStream> NewLzma2Decoder(DecoderArgs& a) {
  return std::make_unique<Lzma2Decoder>(std::move(a.inputs[0]), a.props, a.out_size);
}

}  // namespace oru
