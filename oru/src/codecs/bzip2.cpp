// BZip2 decoder (method 040202): one or more concatenated streams of
// Burrows-Wheeler blocks, each checked by its CRC and each stream by the
// combined CRC.
#include <cstring>
#include <string>
#include <vector>

#include "Codecs.h"

namespace oru {
namespace {

// Longest code length a table may use; Peek20 and Huffman::Decode both work on windows of exactly
// this many bits.
constexpr unsigned kMaxCodeLen = 20;
// Codes up to this length decode with one lookup in Huffman::fast_, which has 1024 entries; longer
// codes fall back to a scan by length.
constexpr unsigned kFastBits = 10;
constexpr unsigned kMaxGroups = 6;
// Upper bound on the selectors kept; selectors_ is allocated to this size once, and each selector
// picks the table for the next kGroupSize symbols.
constexpr unsigned kMaxSelectors = 18002;
constexpr unsigned kGroupSize = 50;
// 48-bit markers, read as two 24-bit halves: the first opens a block, the second ends a stream and
// is followed by the stream's 32-bit combined CRC.
constexpr uint64_t kBlockMagic = 0x314159265359ull;
constexpr uint64_t kEndMagic = 0x177245385090ull;

// Table of the randomisation pattern that very old encoders applied to blocks
// flagged as randomised: positions where the next byte gets its low bit flipped.
const uint16_t kRandomNumbers[512] = {
    619, 720, 127, 481, 931, 816, 813, 233, 566, 247, 985, 724, 205, 454, 863, 491,
    741, 242, 949, 214, 733, 859, 335, 708, 621, 574, 73, 654, 730, 472, 419, 436,
    278, 496, 867, 210, 399, 680, 480, 51, 878, 465, 811, 169, 869, 675, 611, 697,
    867, 561, 862, 687, 507, 283, 482, 129, 807, 591, 733, 623, 150, 238, 59, 379,
    684, 877, 625, 169, 643, 105, 170, 607, 520, 932, 727, 476, 693, 425, 174, 647,
    73, 122, 335, 530, 442, 853, 695, 249, 445, 515, 909, 545, 703, 919, 874, 474,
    882, 500, 594, 612, 641, 801, 220, 162, 819, 984, 589, 513, 495, 799, 161, 604,
    958, 533, 221, 400, 386, 867, 600, 782, 382, 596, 414, 171, 516, 375, 682, 485,
    911, 276, 98, 553, 163, 354, 666, 933, 424, 341, 533, 870, 227, 730, 475, 186,
    263, 647, 537, 686, 600, 224, 469, 68, 770, 919, 190, 373, 294, 822, 808, 206,
    184, 943, 795, 384, 383, 461, 404, 758, 839, 887, 715, 67, 618, 276, 204, 918,
    873, 777, 604, 560, 951, 160, 578, 722, 79, 804, 96, 409, 713, 940, 652, 934,
    970, 447, 318, 353, 859, 672, 112, 785, 645, 863, 803, 350, 139, 93, 354, 99,
    820, 908, 609, 772, 154, 274, 580, 184, 79, 626, 630, 742, 653, 282, 762, 623,
    680, 81, 927, 626, 789, 125, 411, 521, 938, 300, 821, 78, 343, 175, 128, 250,
    170, 774, 972, 275, 999, 639, 495, 78, 352, 126, 857, 956, 358, 619, 580, 124,
    737, 594, 701, 612, 669, 112, 134, 694, 363, 992, 809, 743, 168, 974, 944, 375,
    748, 52, 600, 747, 642, 182, 862, 81, 344, 805, 988, 739, 511, 655, 814, 334,
    249, 515, 897, 955, 664, 981, 649, 113, 974, 459, 893, 228, 433, 837, 553, 268,
    926, 240, 102, 654, 459, 51, 686, 754, 806, 760, 493, 403, 415, 394, 687, 700,
    946, 670, 656, 610, 738, 392, 760, 799, 887, 653, 978, 321, 576, 617, 626, 502,
    894, 679, 243, 440, 680, 879, 194, 572, 640, 724, 926, 56, 204, 700, 707, 151,
    457, 449, 797, 195, 791, 558, 945, 679, 297, 59, 87, 824, 713, 663, 412, 693,
    342, 606, 134, 108, 571, 364, 631, 212, 174, 643, 304, 329, 343, 97, 430, 751,
    497, 314, 983, 374, 822, 928, 140, 206, 73, 263, 980, 736, 876, 478, 430, 305,
    170, 514, 364, 692, 829, 82, 855, 953, 676, 246, 369, 970, 294, 750, 807, 827,
    150, 790, 288, 923, 804, 378, 215, 828, 592, 281, 565, 555, 710, 82, 896, 831,
    547, 261, 524, 462, 293, 465, 502, 56, 661, 821, 976, 991, 658, 869, 905, 758,
    745, 193, 768, 550, 608, 933, 378, 286, 215, 979, 792, 961, 61, 688, 793, 644,
    986, 403, 106, 366, 905, 644, 372, 567, 466, 434, 645, 210, 389, 550, 919, 135,
    780, 773, 635, 389, 707, 100, 626, 958, 165, 504, 920, 176, 193, 713, 857, 265,
    203, 50, 668, 108, 645, 990, 626, 197, 510, 357, 358, 850, 858, 364, 936, 638,
};

[[noreturn]] void Corrupt(const char* what) { throw OruError(kErrData, std::string("BZip2: ") + what); }

// Table for a CRC-32 computed most significant bit first, as Emit uses it: each entry is its byte
// placed in the top of the register and run through eight shift-and-divide steps.
struct CrcTable {
  uint32_t t[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; k++) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[i] = c;
    }
  }
};
// Built on first use; a function-local static is initialised once, even with concurrent callers.
const CrcTable& Crc() {
  static const CrcTable table;
  return table;
}

// Canonical Huffman code read most significant bit first.
class Huffman {
 public:
  // Lays out a canonical code from per-symbol lengths, where 0 means unused. For each length it
  // records the first code value and where that length's symbols start in sorted_, then fills
  // fast_. It returns false when the lengths claim more codes than the bit space holds: three
  // symbols of length 1 give code 3 > 2 at len 1. Incomplete codes are accepted, and their unused
  // patterns decode to -1.
  bool Build(const uint8_t* lengths, unsigned n) {
    uint16_t count[kMaxCodeLen + 1] = {0};
    for (unsigned i = 0; i < n; i++) count[lengths[i]]++;
    // Length 0 marks absent symbols; clearing its count keeps them out of the code space.
    count[0] = 0;
    uint32_t code = 0;
    unsigned index = 0;
    for (unsigned len = 1; len <= kMaxCodeLen; len++) {
      first_code_[len] = code;
      first_index_[len] = uint16_t(index);
      count_[len] = count[len];
      code += count[len];
      if (code > (1u << len)) return false;  // over-subscribed
      index += count[len];
      // Codes of the next length start at double the value after this length's last code, which is
      // what makes the code canonical.
      code <<= 1;
    }
    uint16_t next[kMaxCodeLen + 1];
    for (unsigned len = 1; len <= kMaxCodeLen; len++) next[len] = first_index_[len];
    // Symbols are ordered by length and by value within a length, so sorted_[first_index_[len] +
    // k] is the symbol whose code is first_code_[len] + k.
    for (unsigned i = 0; i < n; i++)
      if (lengths[i]) sorted_[next[lengths[i]]++] = uint16_t(i);
    std::memset(fast_, 0, sizeof(fast_));
    for (unsigned len = 1; len <= kFastBits; len++)
      for (unsigned k = 0; k < count_[len]; k++) {
        uint32_t c = first_code_[len] + k;
        // Packs symbol << 5 | length. Symbols go up to 257 and lengths up to 10, so the entry fits
        // 16 bits, and the nonzero length keeps every real entry apart from the empty value 0.
        uint16_t entry = uint16_t(sorted_[first_index_[len] + k] << 5 | len);
        // A code of length len fills every slot whose top len bits equal it: len 3 and code 5 fill
        // slots 640..767 (5 << 7 up to 6 << 7).
        uint32_t lo = c << (kFastBits - len), hi = (c + 1) << (kFastBits - len);
        for (uint32_t r = lo; r < hi; r++) fast_[r] = entry;
      }
    return true;
  }
  // `peek` holds the next kMaxCodeLen bits, first bit highest.
  int Decode(uint32_t peek, unsigned* len) const {
    // The top kFastBits bits of the 20-bit window index the table directly.
    uint16_t e = fast_[peek >> (kMaxCodeLen - kFastBits)];
    if (e) {
      *len = e & 31;
      return e >> 5;
    }
    for (unsigned l = kFastBits + 1; l <= kMaxCodeLen; l++) {
      uint32_t v = peek >> (kMaxCodeLen - l);
      // Unsigned subtraction: a v below first_code_[l] wraps to a huge value and fails the test,
      // so one compare checks both ends of the range.
      if (v - first_code_[l] < count_[l]) {
        *len = l;
        return sorted_[first_index_[l] + v - first_code_[l]];
      }
    }
    // No length matched, so the bits form no code of an incomplete table.
    return -1;
  }
 private:
  uint16_t fast_[1u << kFastBits];
  uint32_t first_code_[kMaxCodeLen + 1];
  uint16_t first_index_[kMaxCodeLen + 1];
  uint16_t count_[kMaxCodeLen + 1];
  uint16_t sorted_[258];
};

// Pulls compressed bytes from in_, decodes one block at a time into tt_, and Emit streams that
// block's bytes out on demand. left_ caps output at the size the caller expects; a block is
// CRC-checked once its last byte has been emitted, and a stream when its end marker is read.
class Bzip2Decoder : public InStream {
 public:
  Bzip2Decoder(std::unique_ptr<InStream> in, uint64_t out_size)
      : in_(std::move(in)), left_(out_size), inbuf_(1 << 16), selectors_(kMaxSelectors) {}

  // Fills buf from the current block and decodes the next block, with any stream header before it,
  // once the current one is spent. A block is spent only when both its transform bytes and any
  // pending repeat count are used up, since a run can outlast the block data.
  size_t Read(uint8_t* buf, size_t size) override {
    size_t done = 0;
    while (done < size && left_ > 0) {
      if (block_left_ == 0 && run_left_ == 0) {
        if (in_block_) FinishBlock();
        // NextBlock returns false only at the real end of input, which means the expected size is
        // larger than the data.
        if (!NextBlock()) Corrupt("data ends before the expected size");
        continue;
      }
      size_t want = size - done;
      if (want > left_) want = size_t(left_);
      size_t n = Emit(buf + done, want);
      done += n;
      left_ -= n;
    }
    // Check the block (and the stream end after it) as soon as its last byte is out.
    if (left_ == 0 && in_block_ && block_left_ == 0 && run_left_ == 0) {
      FinishBlock();
      // After the block's CRC check, the next 48 bits are read; if they form the end marker, the
      // stream CRC that follows is verified too.
      if (ReadBits(24) != (kEndMagic >> 24) || ReadBits(24) != (kEndMagic & 0xFFFFFF)) {
        // More blocks follow data we were not asked for.
      } else {
        CheckStreamEnd();
      }
    }
    return done;
  }

 private:
  // --- bits, most significant first ---
  void Refill() {
    // Adds a byte at a time while another fits without losing bits, so after a refill 57 to 64
    // bits are held unless input ran out; stale bits above bitcnt_ are masked off by the readers.
    while (bitcnt_ <= 56) {
      if (in_pos_ == in_end_) {
        in_end_ = in_->Read(inbuf_.data(), inbuf_.size());
        in_pos_ = 0;
        // End of input is no error here; each caller decides whether the bits it has are enough.
        if (in_end_ == 0) return;
      }
      bits_ = bits_ << 8 | inbuf_[in_pos_++];
      bitcnt_ += 8;
    }
  }
  uint32_t ReadBits(unsigned n) {
    if (bitcnt_ < n) {
      Refill();
      if (bitcnt_ < n) Corrupt("compressed data ends early");
    }
    bitcnt_ -= n;
    return uint32_t((bits_ >> bitcnt_) & ((uint64_t(1) << n) - 1));
  }
  // Returns the next 20 bits without consuming them. Near the end of input it pads with zero bits
  // on the right so a short final code still decodes; Skip then rejects a code longer than the
  // bits really left.
  uint32_t Peek20() {
    if (bitcnt_ < kMaxCodeLen) Refill();
    if (bitcnt_ >= kMaxCodeLen) return uint32_t(bits_ >> (bitcnt_ - kMaxCodeLen)) & ((1u << kMaxCodeLen) - 1);
    return uint32_t(bits_ << (kMaxCodeLen - bitcnt_)) & ((1u << kMaxCodeLen) - 1);
  }
  void Skip(unsigned n) {
    if (n > bitcnt_) Corrupt("compressed data ends early");
    bitcnt_ -= n;
  }
  // True only when no bits remain and the source yields no more bytes; used between streams, where
  // the previous stream has been padded to a byte boundary.
  bool AtInputEnd() {
    Refill();
    return bitcnt_ == 0;
  }

  // --- stream and block structure ---
  bool ReadStreamHeader() {
    // Each stream begins with 'B', 'Z', 'h' and a level digit; a concatenated stream repeats this
    // after the previous stream's end marker.
    if (ReadBits(8) != 'B' || ReadBits(8) != 'Z' || ReadBits(8) != 'h') Corrupt("bad stream header");
    unsigned level = ReadBits(8);
    if (level < '1' || level > '9') Corrupt("bad block size");
    // The level digit sets the largest block: '9' gives 900000 bytes. tt_ only grows, so a later
    // stream with a smaller level reuses the larger buffer.
    block_max_ = (level - '0') * 100000u;
    if (tt_.size() < block_max_) tt_.resize(block_max_);
    combined_crc_ = 0;
    in_stream_ = true;
    return true;
  }

  // Reads up to the next block and decodes it; false at the end of the input.
  bool NextBlock() {
    // Loops so end markers and new stream headers between blocks are handled here: with two
    // concatenated streams, one call checks the first stream's CRC, reads the second header and
    // decodes its first block.
    for (;;) {
      if (!in_stream_) {
        if (AtInputEnd()) return false;
        ReadStreamHeader();
      }
      uint64_t magic = uint64_t(ReadBits(24)) << 24 | ReadBits(24);
      if (magic == kBlockMagic) {
        DecodeBlock();
        return true;
      }
      if (magic != kEndMagic) Corrupt("bad block header");
      CheckStreamEnd();
    }
  }

  void CheckStreamEnd() {
    if (ReadBits(32) != combined_crc_) Corrupt("stream CRC mismatch");
    // The bit buffer is filled in whole bytes, so bitcnt_ modulo 8 is exactly the padding left in
    // the current byte.
    Skip(bitcnt_ & 7);  // streams start on byte boundaries
    in_stream_ = false;
  }

  void FinishBlock() {
    in_block_ = false;
    // crc_ starts at all ones, and its complement is what the block header stores.
    uint32_t crc = ~crc_;
    if (crc != block_crc_) Corrupt("block CRC mismatch");
    // The stream CRC is the running value rotated left by one bit, then XORed with each block CRC
    // in order.
    combined_crc_ = ((combined_crc_ << 1) | (combined_crc_ >> 31)) ^ crc;
  }

  // Reads the block header, symbol map, selectors and tables, decodes the symbols into tt_, links
  // them for the inverse transform and resets Emit's per-block state. Any inconsistency throws
  // before in_block_ is set.
  void DecodeBlock() {
    block_crc_ = ReadBits(32);
    randomised_ = ReadBits(1) != 0;
    uint32_t orig_ptr = ReadBits(24);

    // Symbols in use.
    uint8_t seq_to_byte[256];
    unsigned in_use = 0;
    // Two-level bitmap: each set bit of the first 16 announces a 16-bit map for one range of 16
    // byte values. seq_to_byte lists the bytes in use in ascending order, so move-to-front indices
    // refer to this compact alphabet.
    uint32_t ranges = ReadBits(16);
    for (unsigned i = 0; i < 16; i++)
      if (ranges & (0x8000u >> i)) {
        uint32_t bits = ReadBits(16);
        for (unsigned j = 0; j < 16; j++)
          if (bits & (0x8000u >> j)) seq_to_byte[in_use++] = uint8_t(i * 16 + j);
      }
    if (in_use == 0) Corrupt("no symbols in use");
    // The alphabet is RUNA (0), RUNB (1), move-to-front indices 1..in_use-1 as symbols 2..in_use,
    // and end-of-block as in_use + 1; in_use 3 gives alpha_size 5 and eob 4.
    const unsigned alpha_size = in_use + 2;

    unsigned groups = ReadBits(3);
    if (groups < 2 || groups > kMaxGroups) Corrupt("bad number of tables");
    unsigned num_selectors = ReadBits(15);
    if (num_selectors == 0) Corrupt("no selectors");
    uint8_t mtf_groups[kMaxGroups];
    for (unsigned i = 0; i < groups; i++) mtf_groups[i] = uint8_t(i);
    unsigned kept = 0;
    // Each selector is a unary count of 1 bits ended by a 0. The count is a move-to-front index
    // into the table numbers, and the table it names moves to the front.
    for (unsigned i = 0; i < num_selectors; i++) {
      unsigned j = 0;
      while (ReadBits(1)) {
        if (++j >= groups) Corrupt("bad selector");
      }
      uint8_t g = mtf_groups[j];
      std::memmove(mtf_groups + 1, mtf_groups, j);
      mtf_groups[0] = g;
      // Selectors beyond the largest useful count are read and ignored.
      if (kept < kMaxSelectors) selectors_[kept++] = g;
    }

    for (unsigned t = 0; t < groups; t++) {
      uint8_t lengths[258];
      unsigned cur = ReadBits(5);
      // Lengths are delta coded: a 5-bit start, then for each symbol a series of (1, 0) for +1 or
      // (1, 1) for -1, ended by a 0. The range test runs before every step, so each stored length
      // is 1..20.
      for (unsigned i = 0; i < alpha_size; i++) {
        for (;;) {
          if (cur < 1 || cur > kMaxCodeLen) Corrupt("bad code length");
          if (!ReadBits(1)) break;
          cur = ReadBits(1) ? cur - 1 : cur + 1;
        }
        lengths[i] = uint8_t(cur);
      }
      if (!tables_[t].Build(lengths, alpha_size)) Corrupt("bad Huffman code");
    }

    // Huffman, run-length and move-to-front stages into tt_ (low bytes).
    uint8_t mtf[256];
    for (unsigned i = 0; i < 256; i++) mtf[i] = uint8_t(i);
    uint32_t counts[256] = {0};
    uint32_t n = 0;
    const unsigned eob = alpha_size - 1;
    unsigned group_left = 0, sel = 0;
    const Huffman* table = nullptr;
    uint32_t run = 0, run_weight = 1;
    for (;;) {
      // Each selector governs exactly kGroupSize symbols; running out of selectors before
      // end-of-block is corrupt.
      if (group_left == 0) {
        if (sel >= kept) Corrupt("selectors run out");
        table = &tables_[selectors_[sel++]];
        group_left = kGroupSize;
      }
      group_left--;
      unsigned len = 0;
      int sym = table->Decode(Peek20(), &len);
      if (sym < 0) Corrupt("invalid Huffman code");
      Skip(len);
      if (sym <= 1) {
        // RUNA / RUNB: a bijective base-2 run length of the front symbol.
        if (run_weight > (1u << 21)) Corrupt("run too long");
        // Symbol s adds weight * (s + 1): RUNB then RUNA gives 1*2 + 2*1 = 4 copies, and RUNA RUNA
        // gives 1 + 2 = 3. The weight cap keeps run from overflowing.
        run += run_weight << sym;
        run_weight <<= 1;
        continue;
      }
      // A run ends at the first other symbol and repeats the byte at the front of the
      // move-to-front list without moving it.
      if (run) {
        // Written as a subtraction because n never exceeds block_max_, so run + n cannot overflow.
        if (run > block_max_ - n) Corrupt("block too long");
        uint8_t b = seq_to_byte[mtf[0]];
        counts[b] += run;
        for (; run; run--) tt_[n++] = b;
        run_weight = 1;
      }
      // Any pending run is flushed before end-of-block is tested, so a block may end in a run.
      if (unsigned(sym) == eob) break;
      unsigned idx = unsigned(sym) - 1;
      if (idx >= in_use) Corrupt("bad move-to-front index");
      uint8_t v = mtf[idx];
      std::memmove(mtf + 1, mtf, idx);
      mtf[0] = v;
      if (n >= block_max_) Corrupt("block too long");
      uint8_t b = seq_to_byte[v];
      counts[b]++;
      tt_[n++] = b;
    }
    // orig_ptr must name one of the n decoded positions; this also rejects an empty block.
    if (orig_ptr >= n) Corrupt("bad origin pointer");

    // Inverse Burrows-Wheeler transform: link each position to its successor.
    uint32_t start[256];
    // start[b] becomes the count of bytes smaller than b, which is b's first row in the sorted
    // column.
    uint32_t sum = 0;
    for (unsigned i = 0; i < 256; i++) {
      start[i] = sum;
      sum += counts[i];
    }
    for (uint32_t i = 0; i < n; i++) {
      uint8_t b = uint8_t(tt_[i]);
      // Row start[b]++ of the sorted column is linked to position i. Links fit 24 bits because n
      // is at most 900000, and OR-ing into the upper bits leaves every low byte intact for later
      // iterations.
      tt_[start[b]++] |= i << 8;
    }
    // Emit follows the links from here: each step reads an entry's byte and moves to the position
    // it names.
    pos_ = tt_[orig_ptr] >> 8;
    block_left_ = n;
    run_left_ = 0;
    last_ = -1;
    same_ = 0;
    // Derandomisation restarts at the table's first entry for each block.
    rand_left_ = 0;
    rand_index_ = 0;
    crc_ = 0xFFFFFFFFu;
    in_block_ = true;
  }

  // Undoes the randomisation of a flagged block for the next transform byte.
  uint8_t Derandomise(uint8_t b) {
    // Counts down the current table value; the byte handled when the counter drops to 1 gets its
    // low bit flipped, and then the next value loads. The index wraps after 512 entries.
    if (rand_left_ == 0) {
      rand_left_ = kRandomNumbers[rand_index_];
      rand_index_ = (rand_index_ + 1) & 511;
    }
    rand_left_--;
    return rand_left_ == 1 ? uint8_t(b ^ 1) : b;
  }

  // Walks the transform output and undoes the initial run-length stage: four
  // equal bytes are followed by a count of further copies. The state lives
  // in locals here: stores through `out` may alias any member.
  size_t Emit(uint8_t* out, size_t want) {
    const uint32_t* crc_table = Crc().t;
    const uint32_t* tt = tt_.data();
    uint32_t crc = crc_, pos = pos_, block_left = block_left_, run_left = run_left_;
    int last = last_;
    unsigned same = same_;
    const bool randomised = randomised_;
    size_t done = 0;
    while (done < want) {
      uint8_t b;
      if (run_left) {
        run_left--;
        b = uint8_t(last);
      } else {
        // Transform bytes are used up with no copies pending; the block is spent.
        if (block_left == 0) break;
        uint32_t e = tt[pos];
        pos = e >> 8;
        block_left--;
        b = uint8_t(e);
        if (randomised) b = Derandomise(b);
        // After four equal bytes, the next transform byte is a count of 0..255 extra copies: A A A
        // A 3 emits seven A. The count itself is neither output nor part of the CRC, and same
        // resets, so a fifth A starts a new group.
        if (same == 4) {
          // b is a repeat count for the previous byte.
          same = 0;
          run_left = b;
          continue;
        }
        // last_ starts at -1, which matches no byte, so a block's first byte always starts a group
        // of one.
        if (int(b) == last) {
          same++;
        } else {
          last = b;
          same = 1;
        }
      }
      out[done++] = b;
      // The CRC runs over the bytes actually delivered, repeated copies included.
      crc = (crc << 8) ^ crc_table[(crc >> 24) ^ b];
    }
    // Storing the locals back lets the next call, or FinishBlock, continue where this one stopped.
    crc_ = crc;
    pos_ = pos;
    block_left_ = block_left;
    run_left_ = run_left;
    last_ = last;
    same_ = same;
    return done;
  }

  std::unique_ptr<InStream> in_;
  // Bytes the caller still expects; at zero, decoding stops even if more blocks follow.
  uint64_t left_;
  std::vector<uint8_t> inbuf_;
  size_t in_pos_ = 0, in_end_ = 0;
  // Bit reservoir: the low bitcnt_ bits are unread, highest first.
  uint64_t bits_ = 0;
  unsigned bitcnt_ = 0;

  // in_block_ is true between DecodeBlock and FinishBlock, so each block's CRC is checked exactly
  // once.
  bool in_stream_ = false, in_block_ = false, randomised_ = false;
  uint32_t block_max_ = 0;
  uint32_t block_crc_ = 0, combined_crc_ = 0, crc_ = 0;
  // Per position: the byte in the low 8 bits and the inverse-transform link in the upper 24.
  std::vector<uint32_t> tt_;
  std::vector<uint8_t> selectors_;
  Huffman tables_[kMaxGroups];
  // Emit's cursor: the next link position, the transform bytes left and the pending repeat copies.
  uint32_t pos_ = 0, block_left_ = 0, run_left_ = 0;
  int last_ = -1;
  unsigned same_ = 0;
  uint32_t rand_left_ = 0, rand_index_ = 0;
};

}  // namespace

// Takes exactly one input stream; output stops at a.out_size bytes.
std::unique_ptr<InStream> NewBzip2Decoder(DecoderArgs& a) {
  if (a.inputs.size() != 1 || !a.inputs[0]) throw OruError(kErrData, "BZip2: wrong number of inputs");
  return std::make_unique<Bzip2Decoder>(std::move(a.inputs[0]), a.out_size);
}

}  // namespace oru
