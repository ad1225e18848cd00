// PPMd variant H (PPMII): the context model with its unit allocator, driven by
// the 7z range decoder. Encoder and decoder must update the model identically,
// so every allocation and statistics rule below is part of the format.
#include "codecs/ppmd.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Codecs.h"

namespace oru {
namespace {

// Allocation unit in bytes: a context fills one unit, and so do two 6-byte States.
constexpr uint32_t kUnitSize = 12;
// Number of allocator size classes; the constructor maps block sizes of 1 to 128 units onto them.
constexpr unsigned kNumIndexes = 38;
// A state whose freq goes above this triggers Rescale.
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kIntBits = 7;
// Total for binary-context bits: 1 << 14 = 16384, so each bin_summ_ entry is a probability out of
// 16384.
constexpr uint32_t kBinScale = uint32_t(1) << (kIntBits + kPeriodBits);
constexpr uint32_t kTop = uint32_t(1) << 24;
// Escape decoding sums a context's states in blocks of this many.
constexpr int kBlock = 8;
// 32 blocks of eight cover the largest context of 256 states.
constexpr unsigned kBlocks = 256 / kBlock;

// RestartModel seeds bin_summ_ from these, each divided by the row number plus two.
const uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
// Indexed by a binary probability's top four bits (*prob >> 10 is 0..15 because prob < 16384) to
// set init_esc_.
const uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Model memory is addressed by 32-bit offsets from the block start and
// accessed bytewise, so no alignment or aliasing assumptions are needed.
inline uint16_t Get16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t Get32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void Set16(uint8_t* p, uint32_t v) { uint16_t x = uint16_t(v); std::memcpy(p, &x, 2); }
inline void Set32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A symbol's statistics: 6 bytes inside a context's state array.
struct __attribute__((may_alias)) State {
  uint8_t symbol;
  uint8_t freq;
  uint8_t successor[4];
  // Offset of either a context node or a position in the text area. Text offsets lie below
  // units_start_, so comparing with the current text offset tells which one it is. 0 means none
  // yet.
  uint32_t Successor() const { return Get32(successor); }
  void SetSuccessor(uint32_t v) { Set32(successor, v); }
};
// State arrays are walked with pointer steps of 6 bytes, and two states fill one 12-byte unit.
static_assert(sizeof(State) == 6, "state layout");

// Context layout (12 bytes): u16 NumStats, u16 SummFreq, u32 Stats, u32 Suffix.
// A context with one symbol keeps that State in place at offset 2.
// A free block in the allocator: u16 Stamp, u16 NU, u32 Next, u32 Prev; on a
// free list its first u32 is the link.
inline unsigned NumStats(const uint8_t* c) { return Get16(c); }
inline void SetNumStats(uint8_t* c, unsigned v) { Set16(c, v); }
inline unsigned SummFreq(const uint8_t* c) { return Get16(c + 2); }
inline void SetSummFreq(uint8_t* c, unsigned v) { Set16(c + 2, v); }
inline uint32_t StatsRef(const uint8_t* c) { return Get32(c + 4); }
inline void SetStatsRef(uint8_t* c, uint32_t v) { Set32(c + 4, v); }
inline uint32_t SuffixRef(const uint8_t* c) { return Get32(c + 8); }
inline void SetSuffixRef(uint8_t* c, uint32_t v) { Set32(c + 8, v); }
// The single state overlays the SummFreq and Stats fields (bytes 2..7), so a one-symbol context
// has no separate array.
inline State* OneState(uint8_t* c) { return reinterpret_cast<State*>(c + 2); }

// Adaptive escape estimate: summ >> shift is the estimate, and a larger shift gives summ more
// precision.
struct See {
  uint16_t summ;
  uint8_t shift;
  uint8_t count;
  // Once shift reaches kPeriodBits the cell stops adapting. Otherwise, when count runs out, summ
  // doubles and shift grows, leaving summ >> shift about the same. From shift 3 and count 4, four
  // updates double summ and set count to 24 and shift to 4.
  void Update() {
    if (shift < kPeriodBits && --count == 0) {
      summ = uint16_t(summ << 1);
      count = uint8_t(3 << shift++);
    }
  }
};

// Byte source for the range decoder; reading past the end yields zeros a few
// times (the coder looks ahead) and then fails.
class ByteSource {
 public:
  explicit ByteSource(InStream* in) : in_(in), buf_(1 << 16) {}
  uint8_t Next() {
    if (pos_ < avail_) return buf_[pos_++];
    return Refill();
  }
 private:
  uint8_t Refill() {
    avail_ = in_->Read(buf_.data(), buf_.size());
    pos_ = 0;
    // Up to eight zero bytes are returned past the end so lookahead can finish; the ninth empty
    // refill throws.
    if (avail_ == 0) {
      if (++overrun_ > 8) throw OruError(kErrData, "PPMd: compressed data ends early");
      return 0;
    }
    return buf_[pos_++];
  }
  InStream* in_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0, avail_ = 0;
  unsigned overrun_ = 0;
};

class RangeDecoder {
 public:
  explicit RangeDecoder(InStream* in) : src_(in) {}
  // The first byte must be zero; the next four fill code_ most significant first.
  void Init() {
    if (src_.Next() != 0) throw OruError(kErrData, "PPMd: bad stream start");
    for (int i = 0; i < 4; i++) code_ = code_ << 8 | src_.Next();
    if (code_ == 0xFFFFFFFF) throw OruError(kErrData, "PPMd: bad stream start");
  }
  // Divides range_ by total and returns the cumulative count the code falls on. The caller must
  // then call Decode, which relies on range_ having been divided here.
  uint32_t Threshold(uint32_t total) {
    range_ /= total;
    if (range_ == 0) throw OruError(kErrData, "PPMd: corrupt data");
    return code_ / range_;
  }
  // start and size are in the units of the total just given to Threshold.
  void Decode(uint32_t start, uint32_t size) {
    code_ -= start * range_;
    range_ *= size;
    Normalize();
  }
  // A 0 bit takes the low size0 / total share of the range.
  unsigned DecodeBit(uint32_t size0, uint32_t total) {
    uint32_t bound = (range_ / total) * size0;
    unsigned bit;
    if (code_ < bound) {
      bit = 0;
      range_ = bound;
    } else {
      bit = 1;
      code_ -= bound;
      range_ -= bound;
    }
    Normalize();
    return bit;
  }
 private:
  // Shifts in one byte, then a second, while range_ is below 2^24; never more than two per call.
  void Normalize() {
    if (range_ < kTop) {
      code_ = code_ << 8 | src_.Next();
      range_ <<= 8;
      if (range_ < kTop) {
        code_ = code_ << 8 | src_.Next();
        range_ <<= 8;
      }
    }
  }
  ByteSource src_;
  uint32_t range_ = 0xFFFFFFFF;
  uint32_t code_ = 0;
};

class Model {
 public:
  // Builds the size-class and context-statistics lookup tables, then lays out the model in one
  // zeroed block.
  Model(uint32_t size, unsigned max_order) : size_(size), max_order_(max_order) {
    // Classes grow by 1 unit for indexes 0..3 (1..4 units), by 2 for 4..7 (6..12), by 3 for 8..11
    // (15..24), then by 4 up to 128. units2indx_ rounds a size up to its class, so 5 units map to
    // index 4 (6 units).
    unsigned k = 0;
    for (unsigned i = 0; i < kNumIndexes; i++) {
      unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
      for (; step; step--) units2indx_[k++] = uint8_t(i);
      indx2units_[i] = uint8_t(k);
    }
    // Column offset into bin_summ_ from the suffix context's NumStats - 1: 0 for 1 state, 2 for 2,
    // 4 for 3..11, 6 for 12 or more.
    ns2bsindx_[0] = 0;
    ns2bsindx_[1] = 2;
    std::memset(ns2bsindx_ + 2, 4, 9);
    std::memset(ns2bsindx_ + 11, 6, 256 - 11);
    // SEE row from a non-masked count: 0, 1, 2 as is, then runs of length 1, 2, 3, ... for rows 3,
    // 4, 5, .... The 253 entries from 3 to 255 end exactly at row 24, matching the 25 rows of
    // see_.
    unsigned i = 0;
    for (; i < 3; i++) ns2indx_[i] = uint8_t(i);
    for (unsigned m = i, step = 1; i < 256; i++) {
      ns2indx_[i] = uint8_t(m);
      if (--step == 0) step = ++m - 2;
    }
    // Symbols below 0x40 give 0 and the rest give 8; this feeds hi_bits_flag_ and the binary
    // column.
    std::memset(hb2flag_, 0, 0x40);
    std::memset(hb2flag_ + 0x40, 8, 0x100 - 0x40);
    // With shift at kPeriodBits, Update never changes this cell. MakeEscFreq returns it for
    // 256-state contexts without reading summ.
    dummy_see_.shift = kPeriodBits;
    dummy_see_.summ = 0;
    dummy_see_.count = 64;

    // align_ is 1..4, so align_ + size is a multiple of four and text_ never sits at offset 0.
    // Offset 0 can therefore mean none for successors, suffixes and free lists. For example, size
    // 10 gives align 2 and 12.
    align_ = 4 - (size & 3);
    // One spare unit past the end holds the sentinel used when gluing free
    // blocks; past it, room for escape decoding's reads of a whole block of
    // states after the last array. calloc: zeroed, yet pages of a large model
    // are only committed once the model grows into them.
    mem_.reset(static_cast<uint8_t*>(std::calloc(size_t(align_) + size + kUnitSize + kBlock * sizeof(State), 1)));
    // NewPpmdDecoder turns this into a limit error.
    if (!mem_) throw std::bad_alloc();
    base_ = mem_.get();
    RestartModel();
  }

  // Returns the next symbol, -1 for the end marker, -2 for corrupt data.
  int DecodeSymbol(RangeDecoder& rc);

 private:
  uint8_t* Ptr(uint32_t ref) const { return base_ + ref; }
  uint32_t Ref(const void* p) const { return uint32_t(static_cast<const uint8_t*>(p) - base_); }
  State* Stats(const uint8_t* c) const { return reinterpret_cast<State*>(base_ + StatsRef(c)); }
  uint8_t* Suffix(const uint8_t* c) const { return base_ + SuffixRef(c); }
  unsigned I2U(unsigned indx) const { return indx2units_[indx]; }
  // Rounds a unit count up to its class index; nu must be 1..128.
  unsigned U2I(unsigned nu) const { return units2indx_[nu - 1]; }
  static uint32_t U2B(unsigned nu) { return nu * kUnitSize; }

  // Free lists are singly linked through each block's first four bytes, and 0 ends a list.
  void InsertNode(void* node, unsigned indx) {
    Set32(static_cast<uint8_t*>(node), free_list_[indx]);
    free_list_[indx] = Ref(node);
  }
  uint8_t* RemoveNode(unsigned indx) {
    uint8_t* node = Ptr(free_list_[indx]);
    free_list_[indx] = Get32(node);
    return node;
  }
  // Keeps the first I2U(new_indx) units and returns the rest to the free lists. A remainder that
  // is not a class size is cut into the class just below plus a leftover. For example, 10 units
  // cut to 1 leave 9: 8 units go to index 5 and 1 unit to index 0.
  void SplitBlock(uint8_t* ptr, unsigned old_indx, unsigned new_indx) {
    unsigned nu = I2U(old_indx) - I2U(new_indx);
    ptr += U2B(I2U(new_indx));
    unsigned i = U2I(nu);
    if (I2U(i) != nu) {
      unsigned k = I2U(--i);
      InsertNode(ptr + U2B(k), nu - k - 1);
    }
    InsertNode(ptr, i);
  }
  void GlueFreeBlocks();
  uint8_t* AllocUnitsRare(unsigned indx);
  // Tries the free list, then bumps lo_unit_ toward hi_unit_, then falls back to AllocUnitsRare,
  // which may return null.
  uint8_t* AllocUnits(unsigned indx) {
    if (free_list_[indx]) return RemoveNode(indx);
    uint32_t bytes = U2B(I2U(indx));
    if (bytes <= uint32_t(hi_unit_ - lo_unit_)) {
      uint8_t* r = lo_unit_;
      lo_unit_ += bytes;
      return r;
    }
    return AllocUnitsRare(indx);
  }
  // Within one class nothing moves. Otherwise it copies into a free smaller block and frees the
  // old one, or splits the old block in place.
  uint8_t* ShrinkUnits(uint8_t* old_ptr, unsigned old_nu, unsigned new_nu) {
    unsigned i0 = U2I(old_nu), i1 = U2I(new_nu);
    if (i0 == i1) return old_ptr;
    if (free_list_[i1]) {
      uint8_t* ptr = RemoveNode(i1);
      std::memmove(ptr, old_ptr, U2B(new_nu));
      InsertNode(old_ptr, i0);
      return ptr;
    }
    SplitBlock(old_ptr, i0, i1);
    return old_ptr;
  }

  void RestartModel();
  uint8_t* CreateSuccessors(bool skip);
  void UpdateModel();
  void Rescale();
  // At full order, with a successor that is a real context, the model moves straight there.
  // Otherwise UpdateModel must first add nodes and states.
  void NextContext() {
    uint8_t* c = Ptr(found_->Successor());
    if (order_fall_ == 0 && c > text_) {
      min_ctx_ = max_ctx_ = c;
    } else {
      UpdateModel();
    }
  }
  // For a state after the first: +4, then one swap forward if it now outranks its neighbour, which
  // keeps the array roughly sorted by frequency. The kMaxFreq check runs only after such a move.
  void Update1() {
    State* s = found_;
    s->freq = uint8_t(s->freq + 4);
    SetSummFreq(min_ctx_, SummFreq(min_ctx_) + 4);
    if (s[0].freq > s[-1].freq) {
      std::swap(s[0], s[-1]);
      found_ = --s;
      if (s->freq > kMaxFreq) Rescale();
    }
    NextContext();
  }
  void Update1First() {
    // Success means the state held more than half the context's total; freq 30 in SummFreq 50
    // gives 1.
    prev_success_ = (2u * found_->freq > SummFreq(min_ctx_)) ? 1 : 0;
    run_length_ += int32_t(prev_success_);
    SetSummFreq(min_ctx_, SummFreq(min_ctx_) + 4);
    found_->freq = uint8_t(found_->freq + 4);
    if (found_->freq > kMaxFreq) Rescale();
    NextContext();
  }
  // A binary context's freq stops growing at 128, the number of bin_summ_ rows.
  void UpdateBin() {
    if (found_->freq < 128) found_->freq++;
    prev_success_ = 1;
    run_length_++;
    NextContext();
  }
  // Used after escapes: resets the run and always takes the full UpdateModel.
  void Update2() {
    found_->freq = uint8_t(found_->freq + 4);
    SetSummFreq(min_ctx_, SummFreq(min_ctx_) + 4);
    if (found_->freq > kMaxFreq) Rescale();
    run_length_ = init_rl_;
    UpdateModel();
  }
  // The SEE column adds 1 when few states are unmasked relative to the suffix, 2 for a low total
  // (SummFreq < 11 * ns), 4 when more states are masked than not, and hi_bits_flag_ (0 or 8). The
  // estimate summ >> shift is taken out of summ and is at least 1; a fresh row-0 cell (summ 80,
  // shift 3) yields 10 and keeps 70.
  See* MakeEscFreq(unsigned num_masked, uint32_t* esc_freq) {
    unsigned ns = NumStats(min_ctx_);
    unsigned non_masked = ns - num_masked;
    if (ns == 256) {
      *esc_freq = 1;
      return &dummy_see_;
    }
    See* see = see_[ns2indx_[non_masked - 1]] +
               (non_masked < unsigned(NumStats(Suffix(min_ctx_))) - ns ? 1 : 0) +
               2 * (SummFreq(min_ctx_) < 11 * ns ? 1 : 0) + 4 * (num_masked > non_masked ? 1 : 0) +
               hi_bits_flag_;
    unsigned r = see->summ >> see->shift;
    see->summ = uint16_t(see->summ - r);
    *esc_freq = r + (r == 0);
    return see;
  }
  // A state array always has room for an even number of states (it grows by
  // whole units of two), so a pair step may look at the spare slot after an
  // odd count; a match there means the symbol is missing.
  State* FindSymbol(uint8_t* c, unsigned symbol) {
    State* s = Stats(c);
    State* const end = s + NumStats(c);
    for (;; s += 2) {
      if (s[0].symbol == symbol) break;
      if (s[1].symbol == symbol) {
        s++;
        break;
      }
      // Reaching the end without a match means the model and the stream disagree.
      if (s + 2 >= end) throw OruError(kErrData, "PPMd: inconsistent model");
    }
    if (s >= end) throw OruError(kErrData, "PPMd: inconsistent model");
    return s;
  }

  // 0xFF for a lane inside the count, 0 past it.
  static uint32_t Lane(unsigned j, unsigned count) { return j < count ? 0xFFu : 0u; }
  // The unmasked frequencies of the first `count` (< 8) states, reading eight.
  uint32_t TailSum(const State* s, unsigned count) const {
    uint32_t a = 0, b = 0;
    for (unsigned j = 0; j < unsigned(kBlock); j += 2) {
      a += s[j].freq & char_mask_[s[j].symbol] & Lane(j, count);
      b += s[j + 1].freq & char_mask_[s[j + 1].symbol] & Lane(j + 1, count);
    }
    return a + b;
  }

  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDeleter> mem_;
  uint8_t* base_ = nullptr;
  uint32_t size_;
  uint32_t align_ = 0;
  // min_ctx_ is where decoding currently stands after escapes; max_ctx_ is where the current
  // symbol started. UpdateModel gives the new symbol to each context from max_ctx_ down to
  // min_ctx_.
  uint8_t* min_ctx_ = nullptr;
  uint8_t* max_ctx_ = nullptr;
  State* found_ = nullptr;
  unsigned order_fall_ = 0, init_esc_ = 0, prev_success_ = 0, max_order_, hi_bits_flag_ = 0;
  // run_length_ counts consecutive binary-context hits from a negative start, init_rl_.
  int32_t run_length_ = 0, init_rl_ = 0;
  // Raw symbols grow upward from text_ toward units_start_. Stat arrays grow upward from lo_unit_,
  // and context nodes grow downward from hi_unit_.
  uint8_t* text_ = nullptr;
  uint8_t* units_start_ = nullptr;
  uint8_t* lo_unit_ = nullptr;
  uint8_t* hi_unit_ = nullptr;
  // 0 means the next rare allocation glues free blocks first. A glue sets it to 255, and each
  // failed class search counts it down.
  unsigned glue_count_ = 0;
  uint8_t indx2units_[kNumIndexes];
  uint8_t units2indx_[128];
  // Head offsets per size class; 0 is empty.
  uint32_t free_list_[kNumIndexes];
  uint8_t ns2indx_[256], ns2bsindx_[256], hb2flag_[256];
  See dummy_see_;
  See see_[25][16];
  uint16_t bin_summ_[128][64];
  // 0 for symbols excluded by earlier escapes and 0xFF otherwise, so ANDing a freq with it drops
  // excluded ones.
  uint8_t char_mask_[256];
};

void Model::RestartModel() {
  std::memset(free_list_, 0, sizeof(free_list_));
  text_ = base_ + align_;
  hi_unit_ = text_ + size_;
  // Units get 7/8 of the memory in whole units and text gets the rest. Size 2^20 gives 76454 units
  // (917448 bytes) and 131128 bytes of text.
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glue_count_ = 0;

  order_fall_ = max_order_;
  // Order 6 starts the run at -7; orders above 12 start at -13.
  run_length_ = init_rl_ = -int32_t(max_order_ < 12 ? max_order_ : 12) - 1;
  prev_success_ = 0;

  // The root context takes the top unit.
  hi_unit_ -= kUnitSize;
  min_ctx_ = max_ctx_ = hi_unit_;
  SetSuffixRef(min_ctx_, 0);
  SetNumStats(min_ctx_, 256);
  // 256 symbols of freq 1, plus one.
  SetSummFreq(min_ctx_, 256 + 1);
  found_ = reinterpret_cast<State*>(lo_unit_);
  SetStatsRef(min_ctx_, Ref(lo_unit_));
  // 256 states of 6 bytes fill 128 units.
  lo_unit_ += U2B(256 / 2);
  for (unsigned i = 0; i < 256; i++) {
    State* s = found_ + i;
    s->symbol = uint8_t(i);
    s->freq = 1;
    s->SetSuccessor(0);
  }
  for (unsigned i = 0; i < 128; i++)
    for (unsigned k = 0; k < 8; k++) {
      // The same value repeats every 8 columns, so all column groups start alike.
      uint16_t val = uint16_t(kBinScale - kInitBinEsc[k] / (i + 2));
      for (unsigned m = 0; m < 64; m += 8) bin_summ_[i][k + m] = val;
    }
  for (unsigned i = 0; i < 25; i++)
    for (unsigned k = 0; k < 16; k++) {
      See& s = see_[i][k];
      // Every cell starts with shift 3; row i's estimate is 5i + 10, so row 0 gives 10.
      s.shift = kPeriodBits - 4;
      s.summ = uint16_t((5 * i + 10) << s.shift);
      s.count = 4;
    }
}

void Model::GlueFreeBlocks() {
  // Node fields: Stamp @0, NU @2, Next @4, Prev @8.
  const uint32_t head = align_ + size_;
  uint32_t n = head;
  glue_count_ = 255;

  // Chain every free block into one doubly linked ring through the sentinel.
  for (unsigned i = 0; i < kNumIndexes; i++) {
    unsigned nu = I2U(i);
    uint32_t next = free_list_[i];
    free_list_[i] = 0;
    while (next) {
      uint8_t* node = Ptr(next);
      Set32(node + 4, n);
      Set32(Ptr(n) + 8, next);
      n = next;
      // The link must be read before Set16 overwrites its low two bytes with the stamp; Next and
      // Prev live at 4 and 8.
      next = Get32(node);
      Set16(node, 0);
      Set16(node + 2, nu);
    }
  }
  // The sentinel's stamp 1 stops merging at the end of memory. Stamping lo_unit_ stops merging
  // into the unused gap between lo_unit_ and hi_unit_.
  Set16(Ptr(head), 1);
  Set32(Ptr(head) + 4, n);
  Set32(Ptr(n) + 8, head);
  if (lo_unit_ != hi_unit_) Set16(lo_unit_, 1);

  // Merge each free block with the free blocks that directly follow it.
  while (n != head) {
    uint8_t* node = Ptr(n);
    uint32_t nu = Get16(node + 2);
    for (;;) {
      uint8_t* node2 = node + nu * kUnitSize;
      nu += Get16(node2 + 2);
      // Stops at a block whose stamp isn't 0, or when the size would overflow the 16-bit NU field.
      if (Get16(node2) != 0 || nu >= 0x10000) break;
      uint32_t prev2 = Get32(node2 + 8), next2 = Get32(node2 + 4);
      // Unlinks the absorbed block from the ring.
      Set32(Ptr(prev2) + 4, next2);
      Set32(Ptr(next2) + 8, prev2);
      Set16(node + 2, nu);
    }
    n = Get32(node + 4);
  }

  // Refill the free lists from the merged blocks.
  for (n = Get32(Ptr(head) + 4); n != head;) {
    uint8_t* node = Ptr(n);
    uint32_t next = Get32(node + 4);
    unsigned nu = Get16(node + 2);
    // Blocks over 128 units go out as 128-unit pieces. The remainder is placed like in SplitBlock:
    // 45 units become 44 at index 16 plus 1 at index 0.
    for (; nu > 128; nu -= 128, node += 128 * kUnitSize) InsertNode(node, kNumIndexes - 1);
    unsigned i = U2I(nu);
    if (I2U(i) != nu) {
      unsigned k = I2U(--i);
      InsertNode(node + k * kUnitSize, nu - k - 1);
    }
    InsertNode(node, i);
    n = next;
  }
}

// Glues first when due and retries the exact class. Otherwise it splits the smallest larger free
// block. If no class has one, it takes units from the top of the text area by lowering
// units_start_. Null tells callers to restart the model.
uint8_t* Model::AllocUnitsRare(unsigned indx) {
  if (glue_count_ == 0) {
    GlueFreeBlocks();
    if (free_list_[indx]) return RemoveNode(indx);
  }
  unsigned i = indx;
  do {
    if (++i == kNumIndexes) {
      uint32_t bytes = U2B(I2U(indx));
      glue_count_--;
      if (uint32_t(units_start_ - text_) > bytes) {
        units_start_ -= bytes;
        return units_start_;
      }
      return nullptr;
    }
  } while (free_list_[i] == 0);
  uint8_t* r = RemoveNode(i);
  SplitBlock(r, i, indx);
  return r;
}

// Walks suffixes from min_ctx_ and collects the states for found_->symbol whose successor still
// equals the same text position. It then builds one-state contexts for them, from the lowest order
// up. skip leaves found_ itself out.
uint8_t* Model::CreateSuccessors(bool skip) {
  uint8_t* c = min_ctx_;
  uint32_t up_branch = found_->Successor();
  State* ps[kPpmdMaxOrder];
  unsigned num_ps = 0;
  if (!skip) ps[num_ps++] = found_;
  while (SuffixRef(c)) {
    c = Suffix(c);
    State* s = NumStats(c) != 1 ? FindSymbol(c, found_->symbol) : OneState(c);
    uint32_t successor = s->Successor();
    if (successor != up_branch) {
      c = Ptr(successor);
      // The suffix already has a real successor and nothing needs creating.
      if (num_ps == 0) return c;
      break;
    }
    if (num_ps >= kPpmdMaxOrder) throw OruError(kErrData, "PPMd: inconsistent model");
    ps[num_ps++] = s;
  }

  State up;
  // The successor in text is the byte that followed this context, so the new state predicts it and
  // points one byte further.
  up.symbol = *Ptr(up_branch);
  up.SetSuccessor(up_branch + 1);
  if (NumStats(c) == 1) {
    up.freq = OneState(c)->freq;
  } else {
    State* s = FindSymbol(c, up.symbol);
    uint32_t cf = s->freq - 1u;
    uint32_t s0 = SummFreq(c) - NumStats(c) - cf;
    // cf is the symbol's count and s0 the rest of the context's weight. cf 2 with s0 20 gives freq
    // 1; cf 10 with s0 6 gives 1 + 37 / 12 = 4.
    up.freq = uint8_t(1 + ((2 * cf <= s0) ? (5 * cf > s0 ? 1 : 0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
  }

  do {
    uint8_t* c1;
    // New one-state contexts come from hi_unit_ first, then the one-unit free list, then the rare
    // path.
    if (hi_unit_ != lo_unit_) {
      c1 = (hi_unit_ -= kUnitSize);
    } else if (free_list_[0]) {
      c1 = RemoveNode(0);
    } else {
      c1 = AllocUnitsRare(0);
      if (!c1) return nullptr;
    }
    SetNumStats(c1, 1);
    *OneState(c1) = up;
    SetSuffixRef(c1, Ref(c));
    // ps is popped from the end, so each new context's suffix is the one made just before.
    ps[--num_ps]->SetSuccessor(Ref(c1));
    c = c1;
  } while (num_ps != 0);
  return c;
}

void Model::UpdateModel() {
  uint32_t f_successor = found_->Successor();
  const unsigned symbol = found_->symbol;

  // Low-frequency symbols also gain in the shorter suffix context: +1 up to 32 for a one-state
  // context, else +2, with the total, while below kMaxFreq - 9.
  if (found_->freq < kMaxFreq / 4 && SuffixRef(min_ctx_)) {
    uint8_t* c = Suffix(min_ctx_);
    if (NumStats(c) == 1) {
      State* s = OneState(c);
      if (s->freq < 32) s->freq++;
    } else {
      State* s = Stats(c);
      // The first state is handled apart, so s[-1] exists for the swap.
      if (s->symbol != symbol) {
        s = FindSymbol(c, symbol);
        if (s[0].freq >= s[-1].freq) {
          std::swap(s[0], s[-1]);
          s--;
        }
      }
      if (s->freq < kMaxFreq - 9) {
        s->freq = uint8_t(s->freq + 2);
        SetSummFreq(c, SummFreq(c) + 2);
      }
    }
  }

  // At full order only the successor chain needs building; no new states are added.
  if (order_fall_ == 0) {
    min_ctx_ = max_ctx_ = CreateSuccessors(true);
    if (!min_ctx_) {
      RestartModel();
      return;
    }
    found_->SetSuccessor(Ref(min_ctx_));
    return;
  }

  *text_++ = uint8_t(symbol);
  // successor is the text position just after the symbol, which new states point to.
  uint32_t successor = Ref(text_);
  // The text area is full, so the model restarts.
  if (text_ >= units_start_) {
    RestartModel();
    return;
  }

  if (f_successor) {
    if (f_successor <= successor) {
      // Still a pointer into the text: give the context a real node now.
      uint8_t* cs = CreateSuccessors(false);
      if (!cs) {
        RestartModel();
        return;
      }
      f_successor = Ref(cs);
    }
    if (--order_fall_ == 0) {
      successor = f_successor;
      if (max_ctx_ != min_ctx_) text_--;
    }
  } else {
    found_->SetSuccessor(successor);
    f_successor = Ref(min_ctx_);
  }

  const unsigned ns = NumStats(min_ctx_);
  // s0 is the context's weight beyond found_ and the implicit 1 of every state.
  const uint32_t s0 = SummFreq(min_ctx_) - ns - (found_->freq - 1u);
  const unsigned found_freq = found_->freq;

  for (uint8_t* c = max_ctx_; c != min_ctx_; c = Suffix(c)) {
    unsigned ns1 = NumStats(c);
    if (ns1 != 1) {
      // An even count means the array's ns1/2 units are full. A new unit is needed only when the
      // class changes: 5 and 6 units are both class 4 (6 units), so 5 full units grow in place.
      if ((ns1 & 1) == 0) {
        // The state array is full: grow it by one unit.
        unsigned old_nu = ns1 >> 1;
        unsigned i = U2I(old_nu);
        if (i != U2I(old_nu + 1)) {
          uint8_t* ptr = AllocUnits(i + 1);
          if (!ptr) {
            RestartModel();
            return;
          }
          uint8_t* old_ptr = Ptr(StatsRef(c));
          std::memcpy(ptr, old_ptr, U2B(old_nu));
          InsertNode(old_ptr, i);
          SetStatsRef(c, Ref(ptr));
        }
      }
      unsigned sf = SummFreq(c);
      // Bumps the escape share of small contexts inside a large min_ctx_. ns1 2, ns 10 and sf 12
      // add 1 + 2 = 3.
      sf += (2 * ns1 < ns ? 1 : 0) + 2 * ((4 * ns1 <= ns ? 1 : 0) & (sf <= 8 * ns1 ? 1 : 0));
      SetSummFreq(c, sf);
    } else {
      // Converting a one-state context: one unit holds the old state and the new one.
      State* s = reinterpret_cast<State*>(AllocUnits(0));
      if (!s) {
        RestartModel();
        return;
      }
      *s = *OneState(c);
      SetStatsRef(c, Ref(s));
      // The old state's freq doubles below 30, else becomes 120.
      if (s->freq < kMaxFreq / 4 - 1)
        s->freq = uint8_t(s->freq << 1);
      else
        s->freq = kMaxFreq - 4;
      SetSummFreq(c, s->freq + init_esc_ + (ns > 3 ? 1 : 0));
    }
    // The new state's freq (1..6) grows with found_'s share. found_freq 4, SummFreq 10 and s0 20
    // give cf 128 against sf 30: 128 < 180, so freq 1 + 1 + 1 = 3 and SummFreq +3.
    uint32_t cf = 2 * found_freq * (SummFreq(c) + 6);
    uint32_t sf = s0 + SummFreq(c);
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      SetSummFreq(c, SummFreq(c) + 3);
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      SetSummFreq(c, SummFreq(c) + cf);
    }
    State* s = Stats(c) + ns1;
    s->SetSuccessor(successor);
    s->symbol = uint8_t(symbol);
    s->freq = uint8_t(cf);
    SetNumStats(c, ns1 + 1);
  }
  max_ctx_ = min_ctx_ = Ptr(f_successor);
}

// Halves every freq (rounding up when order_fall_ != 0), keeps the array sorted, drops states that
// reach 0, shrinks the array and rebuilds SummFreq.
void Model::Rescale() {
  State* stats = Stats(min_ctx_);
  State* s = found_;
  // Move the found state to the front.
  if (s != stats) {
    State tmp = *s;
    for (; s != stats; s--) s[0] = s[-1];
    *s = tmp;
  }
  // Subtracting every state's old freq from this leaves the escape share.
  unsigned esc_freq = SummFreq(min_ctx_) - s->freq;
  s->freq = uint8_t(s->freq + 4);
  unsigned adder = order_fall_ != 0 ? 1 : 0;
  s->freq = uint8_t((s->freq + adder) >> 1);
  unsigned sum_freq = s->freq;

  unsigned i = NumStats(min_ctx_) - 1;
  do {
    esc_freq -= (++s)->freq;
    s->freq = uint8_t((s->freq + adder) >> 1);
    sum_freq += s->freq;
    // Insertion step: moves a state back past smaller ones.
    if (s[0].freq > s[-1].freq) {
      State* s1 = s;
      State tmp = *s1;
      do {
        s1[0] = s1[-1];
      } while (--s1 != stats && tmp.freq > s1[-1].freq);
      *s1 = tmp;
    }
  } while (--i);

  // Sorting puts zero freqs at the end, so they are counted from the back.
  if (s->freq == 0) {
    unsigned num_stats = NumStats(min_ctx_);
    do {
      i++;
    } while ((--s)->freq == 0);
    esc_freq += i;
    SetNumStats(min_ctx_, num_stats - i);
    // A lone survivor moves into the context node, halved (rounding up) once for each halving of
    // the escape share. freq 40 with escape 8 ends at 5.
    if (NumStats(min_ctx_) == 1) {
      State tmp = *stats;
      do {
        tmp.freq = uint8_t(tmp.freq - (tmp.freq >> 1));
        esc_freq >>= 1;
      } while (esc_freq > 1);
      InsertNode(stats, U2I((num_stats + 1) >> 1));
      *(found_ = OneState(min_ctx_)) = tmp;
      return;
    }
    unsigned n0 = (num_stats + 1) >> 1, n1 = (NumStats(min_ctx_) + 1) >> 1;
    if (n0 != n1) SetStatsRef(min_ctx_, Ref(ShrinkUnits(reinterpret_cast<uint8_t*>(stats), n0, n1)));
  }
  // The escape share is halved, rounding up, into the new total.
  SetSummFreq(min_ctx_, sum_freq + esc_freq - (esc_freq >> 1));
  found_ = Stats(min_ctx_);
}

int Model::DecodeSymbol(RangeDecoder& rc) {
  if (NumStats(min_ctx_) != 1) {
    State* s = Stats(min_ctx_);
    // count falls in [0, SummFreq); states take intervals in array order and the escape takes the
    // rest.
    uint32_t count = rc.Threshold(SummFreq(min_ctx_));
    uint32_t hi_cnt = s->freq;
    if (count < hi_cnt) {
      rc.Decode(0, s->freq);
      found_ = s;
      uint8_t symbol = s->symbol;
      Update1First();
      return symbol;
    }
    prev_success_ = 0;
    unsigned i = NumStats(min_ctx_) - 1;
    do {
      if ((hi_cnt += (++s)->freq) > count) {
        rc.Decode(hi_cnt - s->freq, s->freq);
        found_ = s;
        uint8_t symbol = s->symbol;
        Update1();
        return symbol;
      }
    } while (--i);
    // A count past the total cannot come from valid data.
    if (count >= SummFreq(min_ctx_)) return -2;
    // found_ still holds the previous symbol's state here.
    hi_bits_flag_ = hb2flag_[found_->symbol];
    rc.Decode(hi_cnt, SummFreq(min_ctx_) - hi_cnt);
    // Every symbol of this context is excluded from the lower orders.
    std::memset(char_mask_, 0xFF, sizeof(char_mask_));
    char_mask_[s->symbol] = 0;
    i = NumStats(min_ctx_) - 1;
    do {
      char_mask_[(--s)->symbol] = 0;
    } while (--i);
  } else {
    State* one = OneState(min_ctx_);
    hi_bits_flag_ = hb2flag_[found_->symbol];
    // Row is freq - 1 (freq ≤ 128). The column sums prev_success_, the suffix size class, both
    // high-bit flags and 0x20 from the arithmetic shift when run_length_ is negative, at most 63.
    uint16_t* prob = &bin_summ_[one->freq - 1][prev_success_ + ns2bsindx_[NumStats(Suffix(min_ctx_)) - 1] +
                                             hi_bits_flag_ + 2 * hb2flag_[one->symbol] +
                                             ((run_length_ >> 26) & 0x20)];
    // Bit 0 means the context's single symbol.
    if (rc.DecodeBit(*prob, kBinScale) == 0) {
      *prob = uint16_t(*prob + (1 << kIntBits) - ((*prob + (1 << (kPeriodBits - 2))) >> kPeriodBits));
      found_ = one;
      uint8_t symbol = one->symbol;
      UpdateBin();
      return symbol;
    }
    *prob = uint16_t(*prob - ((*prob + (1 << (kPeriodBits - 2))) >> kPeriodBits));
    // Uses the top four bits of the lowered probability.
    init_esc_ = kExpEscape[*prob >> 10];
    std::memset(char_mask_, 0xFF, sizeof(char_mask_));
    char_mask_[one->symbol] = 0;
    prev_success_ = 0;
  }
  // Each pass escapes to a suffix with unmasked symbols and decodes among them.
  for (;;) {
    unsigned num_masked = NumStats(min_ctx_);
    // A suffix with as many states as are masked adds nothing new and is skipped. Escaping past
    // the root is the end marker.
    do {
      order_fall_++;
      if (!SuffixRef(min_ctx_)) return -1;
      min_ctx_ = Suffix(min_ctx_);
    } while (NumStats(min_ctx_) == num_masked);
    // Sum the frequencies of the symbols not yet excluded (mask 0xFF; the
    // masked ones add nothing), keeping the running sum at the start of every
    // block of eight states so that finding the decoded one walks one block.
    // The last block is always taken whole, its states past the count masked by
    // lane, so no loop here ends at a data-dependent state (the model memory has
    // room for the reads past the last array).
    State* const stats = Stats(min_ctx_);
    const unsigned ns = NumStats(min_ctx_);
    // 19 states give two full blocks and a tail of 3.
    const unsigned full = ns / kBlock;
    const unsigned tail = ns % kBlock;
    uint32_t block_start[kBlocks + 1];
    uint32_t hi_cnt = 0;
    const State* s = stats;
    for (unsigned blk = 0; blk < full; blk++, s += kBlock) {
      block_start[blk] = hi_cnt;
      uint32_t a = s[0].freq & char_mask_[s[0].symbol];
      uint32_t b = s[1].freq & char_mask_[s[1].symbol];
      a += s[2].freq & char_mask_[s[2].symbol];
      b += s[3].freq & char_mask_[s[3].symbol];
      a += s[4].freq & char_mask_[s[4].symbol];
      b += s[5].freq & char_mask_[s[5].symbol];
      a += s[6].freq & char_mask_[s[6].symbol];
      b += s[7].freq & char_mask_[s[7].symbol];
      hi_cnt += a + b;
    }
    block_start[full] = hi_cnt;
    hi_cnt += TailSum(s, tail);
    const unsigned blocks = full + (tail != 0 ? 1 : 0);

    uint32_t freq_sum;
    // Symbols take [0, hi_cnt) and the escape [hi_cnt, freq_sum).
    See* see = MakeEscFreq(num_masked, &freq_sum);
    freq_sum += hi_cnt;
    uint32_t count = rc.Threshold(freq_sum);
    if (count < hi_cnt) {
      // The decoded symbol: the first unmasked state whose running sum passes
      // count. Both steps count instead of branching on each state: the
      // running sums only grow, so those not past count form a prefix.
      unsigned b = 0;
      // Counts the blocks whose starting sum is not past count. With starts 0, 30, 55 and count
      // 40, b is 1.
      for (unsigned k = 1; k < blocks; k++) b += block_start[k] <= count ? 1u : 0u;
      State* f = stats + b * kBlock;
      const unsigned left = ns - b * kBlock;
      uint32_t run = block_start[b], before = run;
      unsigned skip = 0;
      // Starting at run 30 with masked freqs 0, 5, 8 and count 40: the first two pass (skip 2,
      // before 35), so state 3 decodes as Decode(35, 8). A masked state adds 0 and can never be
      // the first to pass count.
      for (unsigned j = 0; j < unsigned(kBlock); j++) {
        uint32_t m = f[j].freq & char_mask_[f[j].symbol] & Lane(j, left);
        run += m;
        uint32_t passed = run <= count ? 0xFFFFFFFFu : 0u;
        skip -= passed;
        before += m & passed;
      }
      f += skip;
      rc.Decode(before, f->freq);
      // The SEE cell adapts only when a symbol was found through it.
      see->Update();
      found_ = f;
      uint8_t symbol = f->symbol;
      Update2();
      return symbol;
    }
    if (count >= freq_sum) return -2;
    rc.Decode(hi_cnt, freq_sum - hi_cnt);
    // After an escape, the cell's summ grows by the whole total.
    see->summ = uint16_t(see->summ + freq_sum);
    // Exclude every symbol of this context: blocks of eight, the last one with
    // its lanes past the count left as they are.
    s = stats;
    for (unsigned blk = 0; blk < full; blk++, s += kBlock)
      for (unsigned j = 0; j < unsigned(kBlock); j++) char_mask_[s[j].symbol] = 0;
    // Lanes inside the tail get 0; those past it keep their mask, since they are not this
    // context's states.
    for (unsigned j = 0; j < unsigned(kBlock); j++) char_mask_[s[j].symbol] &= uint8_t(~Lane(j, tail));
  }
}

class PpmdDecoder : public InStream {
 public:
  PpmdDecoder(std::unique_ptr<InStream> in, uint32_t memory, unsigned order, uint64_t out_size)
      : in_(std::move(in)), rc_(in_.get()), model_(memory, order), left_(out_size) {}

  // Produces exactly out_size bytes. The range coder reads its first five bytes on the first call
  // that asks for data.
  size_t Read(uint8_t* buf, size_t size) override {
    if (left_ == 0 || size == 0) return 0;
    if (!started_) {
      rc_.Init();
      started_ = true;
    }
    if (size > left_) size = size_t(left_);
    for (size_t i = 0; i < size; i++) {
      int sym = model_.DecodeSymbol(rc_);
      // -1 is the end marker arriving before out_size bytes.
      if (sym < 0) throw OruError(kErrData, sym == -1 ? "PPMd: data ends early" : "PPMd: corrupt data");
      buf[i] = uint8_t(sym);
    }
    left_ -= size;
    return size;
  }

 private:
  std::unique_ptr<InStream> in_;
  // Declared after in_, which it borrows, so in_ is initialised first.
  RangeDecoder rc_;
  Model model_;
  uint64_t left_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<InStream> NewPpmdDecoder(DecoderArgs& a) {
  if (a.inputs.size() != 1 || !a.inputs[0]) throw OruError(kErrData, "PPMd: wrong number of inputs");
  if (a.props.size() != 5) throw OruError(kErrData, "PPMd: bad properties");
  unsigned order = a.props[0];
  // The five property bytes: the order, then the model size read with Get32.
  uint32_t memory = Get32(a.props.data() + 1);
  if (order < kPpmdMinOrder || order > kPpmdMaxOrder || memory < kPpmdMinMemory || memory > 0xFFFFFFFFu - 36)
    throw OruError(kErrData, "PPMd: bad properties");
  if (memory > kMaxDictionary) throw OruError(kErrLimit, "PPMd: model size beyond limits");
  // The model's memory is allocated in the constructor, so an allocation failure there becomes a
  // limit error.
  try {
    return std::make_unique<PpmdDecoder>(std::move(a.inputs[0]), memory, order, a.out_size);
  } catch (const std::bad_alloc&) {
    throw OruError(kErrLimit, "PPMd: not enough memory for the model");
  }
}

}  // namespace oru
