// Branch converters (BCJ x86, ARM, ARMT, ARM64, RISC-V, PPC, SPARC, IA64): executable
// code had its relative branch targets turned into absolute ones; this turns them back.
#include <cstring>

#include "Codecs.h"
#include "codecs/scan.h"

namespace oru {

namespace {

enum class Arch { kX86, kArm, kArmt, kArm64, kRiscv, kPpc, kSparc, kIa64 };

inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

inline bool IsMsByte(uint8_t b) { return b == 0 || b == 0xFF; }

// x86 CALL/JMP (E8/E9) with 32-bit operands. `mask` carries which of the three bytes
// before the buffer start were E8/E9 opcodes that were not converted.
size_t ConvertX86(uint8_t* data, size_t size, uint32_t ip, uint32_t* mask_state, OpcodeScan scan) {
  static const bool kAllowed[8] = {true, true, true, false, true, false, false, false};
  static const unsigned kBitNumber[8] = {0, 1, 2, 2, 3, 3, 3, 3};
  if (size < 5) return 0;
  uint32_t mask = *mask_state & 7;
  size_t pos = 0;
  size_t prev_pos = size_t(0) - 1;
  const size_t limit = size - 4;
  for (;;) {
    if (pos < limit) pos += scan(data + pos, limit - pos);
    if (pos >= limit) break;
    uint8_t* p = data + pos;
    size_t gap = pos - prev_pos;
    if (gap > 3) {
      mask = 0;
    } else {
      mask = (mask << (gap - 1)) & 7;
      if (mask != 0) {
        uint8_t b = p[4 - kBitNumber[mask]];
        if (!kAllowed[mask] || IsMsByte(b)) {
          prev_pos = pos;
          mask = ((mask << 1) & 7) | 1;
          ++pos;
          continue;
        }
      }
    }
    prev_pos = pos;
    if (IsMsByte(p[4])) {
      uint32_t src = Le32(p + 1);
      uint32_t dest;
      for (;;) {
        dest = src - (ip + 5 + uint32_t(pos));
        if (mask == 0) break;
        unsigned index = kBitNumber[mask] * 8;
        uint8_t b = uint8_t(dest >> (24 - index));
        if (!IsMsByte(b)) break;
        src = dest ^ ((1u << (32 - index)) - 1);
      }
      dest &= 0x01FFFFFF;
      if (dest & 0x01000000) dest |= 0xFF000000;
      PutLe32(p + 1, dest);
      pos += 5;
    } else {
      mask = ((mask << 1) & 7) | 1;
      ++pos;
    }
  }
  size_t gap = pos - prev_pos;
  *mask_state = gap > 3 ? 0 : ((mask << (gap - 1)) & 7);
  return pos;
}

size_t ConvertArm(uint8_t* data, size_t size, uint32_t ip) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    if (data[i + 3] == 0xEB) {
      uint32_t src = ((uint32_t(data[i + 2]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i]) << 2;
      uint32_t dest = (src - (ip + uint32_t(i) + 8)) >> 2;
      data[i + 2] = uint8_t(dest >> 16);
      data[i + 1] = uint8_t(dest >> 8);
      data[i] = uint8_t(dest);
    }
  }
  return i;
}

size_t ConvertArmt(uint8_t* data, size_t size, uint32_t ip) {
  size_t i = 0;
  for (; i + 4 <= size; i += 2) {
    if ((data[i + 1] & 0xF8) == 0xF0 && (data[i + 3] & 0xF8) == 0xF8) {
      uint32_t src = (((uint32_t(data[i + 1]) & 7) << 19) | (uint32_t(data[i]) << 11) |
                      ((uint32_t(data[i + 3]) & 7) << 8) | data[i + 2])
                     << 1;
      uint32_t dest = (src - (ip + uint32_t(i) + 4)) >> 1;
      data[i + 1] = uint8_t(0xF0 | ((dest >> 19) & 7));
      data[i] = uint8_t(dest >> 11);
      data[i + 3] = uint8_t(0xF8 | ((dest >> 8) & 7));
      data[i + 2] = uint8_t(dest);
      i += 2;
    }
  }
  return i;
}

size_t ConvertArm64(uint8_t* data, size_t size, uint32_t ip) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    uint32_t pc = ip + uint32_t(i);
    uint32_t instr = Le32(data + i);
    if ((instr >> 26) == 0x25) {  // BL
      instr = 0x94000000 | ((instr - (pc >> 2)) & 0x03FFFFFF);
      PutLe32(data + i, instr);
    } else if ((instr & 0x9F000000) == 0x90000000) {  // ADRP
      uint32_t src = ((instr >> 29) & 3) | ((instr >> 3) & 0x001FFFFC);
      if (((src + 0x00020000) & 0x001C0000) != 0) continue;
      uint32_t dest = src - (pc >> 12);
      instr &= 0x9000001F;
      instr |= (dest & 3) << 29;
      instr |= (dest & 0x0003FFFC) << 3;
      instr |= (0u - (dest & 0x00020000)) & 0x00E00000;
      PutLe32(data + i, instr);
    }
  }
  return i;
}

// RISC-V (method 0B). The encoder rewrote two kinds of instruction with absolute
// addresses; this undoes it, stepping 2 bytes (compressed instructions) and never
// touching the last 7 bytes of the stream:
// - JAL with rd x1 or x5 (first byte EF): its 20-bit immediate field holds the target's
//   absolute address bits 20..1 stored high bits first (field bits 0-3 address bits
//   17-20, bits 4-11 bits 9-16, bits 12-19 bits 1-8). It becomes a plain J-type offset.
// - AUIPC rd, followed by a 32-bit instruction whose rs1 is that rd: stored as AUIPC with
//   rd x2 whose upper 20 bits hold the second instruction's low 20 bits (its rs1 in bits
//   27-31), followed by the pair's absolute address, big-endian.
// An AUIPC that the encoder found already in that stored shape was swapped the other
// way (the pair's upper bits added to the second word's immediate, and the second
// word's low 20 bits moved into AUIPC), so every byte string decodes; the two shapes
// are told apart by AUIPC's rd (x0 or x2: stored shape; else a swapped one).
constexpr uint32_t kAuipc = 0x17;

uint32_t JTypeImmediate(uint32_t offset) {
  return (((offset >> 20) & 1) << 31) | (((offset >> 1) & 0x3FF) << 21) | (((offset >> 11) & 1) << 20) |
         (((offset >> 12) & 0xFF) << 12);
}

size_t ConvertRiscv(uint8_t* data, size_t size, uint32_t ip) {
  if (size < 8) return 0;
  const size_t last = size - 8;
  size_t i = 0;
  while (i <= last) {
    uint8_t* p = data + i;
    const uint32_t word = Le32(p);
    const uint32_t rd = (word >> 7) & 31;
    const uint32_t here = ip + uint32_t(i);
    if ((word & 0x7F) == 0x6F && (rd == 1 || rd == 5)) {  // JAL ra/t0
      const uint32_t field = word >> 12;
      const uint32_t absolute = ((field & 0xF) << 17) | (((field >> 4) & 0xFF) << 9) | (((field >> 12) & 0xFF) << 1);
      PutLe32(p, (word & 0xFFF) | JTypeImmediate(absolute - here));
      i += 4;
      continue;
    }
    if ((word & 0x7F) != kAuipc) {
      i += 2;
      continue;
    }
    const uint32_t next = Le32(p + 4);
    uint32_t first, second;
    if (rd != 0 && rd != 2) {
      // A swapped pair only when the next word is a 32-bit instruction reading rd.
      if ((next & 3) != 3 || ((next >> 15) & 31) != rd) {
        i += 6;
        continue;
      }
      first = kAuipc | (2u << 7) | (next << 12);
      second = (word & 0xFFFFF000) + (next >> 20);
    } else {
      // The stored shape: rd x2, a 32-bit second instruction (low bits 11 in bits 12-13),
      // and that instruction's rs1 neither x0 nor x2.
      const uint32_t rs1 = word >> 27;
      if ((word & 0x3FFF) != (kAuipc | (2u << 7) | (3u << 12)) || rs1 == 0 || rs1 == 2) {
        i += 4;
        continue;
      }
      const uint32_t offset = Be32(p + 4) - here;
      // The second instruction's 12-bit immediate is signed: round the upper part for it.
      first = kAuipc | (rs1 << 7) | ((offset + 0x800) & 0xFFFFF000);
      second = (word >> 12) | (offset << 20);
    }
    PutLe32(p, first);
    PutLe32(p + 4, second);
    i += 8;
  }
  return i;
}

size_t ConvertPpc(uint8_t* data, size_t size, uint32_t ip) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    if ((data[i] >> 2) == 0x12 && (data[i + 3] & 3) == 1) {
      uint32_t src = ((uint32_t(data[i]) & 3) << 24) | (uint32_t(data[i + 1]) << 16) | (uint32_t(data[i + 2]) << 8) |
                     (uint32_t(data[i + 3]) & ~3u);
      uint32_t dest = src - (ip + uint32_t(i));
      data[i] = uint8_t(0x48 | ((dest >> 24) & 3));
      data[i + 1] = uint8_t(dest >> 16);
      data[i + 2] = uint8_t(dest >> 8);
      data[i + 3] = uint8_t((data[i + 3] & 3) | (dest & 0xFC));
    }
  }
  return i;
}

size_t ConvertSparc(uint8_t* data, size_t size, uint32_t ip) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    if ((data[i] == 0x40 && (data[i + 1] & 0xC0) == 0x00) || (data[i] == 0x7F && (data[i + 1] & 0xC0) == 0xC0)) {
      uint32_t src = Be32(data + i) << 2;
      uint32_t dest = (src - (ip + uint32_t(i))) >> 2;
      dest = (((0u - ((dest >> 22) & 1)) << 22) & 0x3FFFFFFF) | (dest & 0x3FFFFF) | 0x40000000;
      PutBe32(data + i, dest);
    }
  }
  return i;
}

size_t ConvertIa64(uint8_t* data, size_t size, uint32_t ip) {
  static const uint32_t kBranchTable[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    uint32_t mask = kBranchTable[data[i] & 0x1F];
    uint32_t bit_pos = 5;
    for (unsigned slot = 0; slot < 3; ++slot, bit_pos += 41) {
      if (((mask >> slot) & 1) == 0) continue;
      size_t byte_pos = bit_pos >> 3;
      uint32_t bit_res = bit_pos & 7;
      uint64_t instruction = 0;
      for (unsigned j = 0; j < 6; ++j) instruction |= uint64_t(data[i + j + byte_pos]) << (8 * j);
      uint64_t norm = instruction >> bit_res;
      if (((norm >> 37) & 0xF) == 0x5 && ((norm >> 9) & 0x7) == 0) {
        uint32_t src = uint32_t((norm >> 13) & 0xFFFFF);
        src |= uint32_t((norm >> 36) & 1) << 20;
        src <<= 4;
        uint32_t dest = (src - (ip + uint32_t(i))) >> 4;
        norm &= ~(uint64_t(0x8FFFFF) << 13);
        norm |= uint64_t(dest & 0xFFFFF) << 13;
        norm |= uint64_t(dest & 0x100000) << (36 - 20);
        instruction &= (uint64_t(1) << bit_res) - 1;
        instruction |= norm << bit_res;
        for (unsigned j = 0; j < 6; ++j) data[i + j + byte_pos] = uint8_t(instruction >> (8 * j));
      }
    }
  }
  return i;
}

class BranchDecoder : public InStream {
 public:
  BranchDecoder(std::unique_ptr<InStream> in, Arch arch, uint32_t ip, uint64_t out_size)
      : in_(std::move(in)), arch_(arch), ip_(ip), left_(out_size), buf_(kBufSize) {}

  size_t Read(uint8_t* out, size_t size) override {
    for (;;) {
      if (out_pos_ < conv_end_) {
        size_t n = conv_end_ - out_pos_;
        if (n > size) n = size;
        if (n > left_) n = size_t(left_);
        if (n == 0) return 0;
        std::memcpy(out, buf_.data() + out_pos_, n);
        out_pos_ += n;
        left_ -= n;
        return n;
      }
      if (left_ == 0 || (eof_ && conv_end_ == data_end_)) return 0;
      // Move the unconverted tail to the front and refill.
      size_t tail = data_end_ - conv_end_;
      std::memmove(buf_.data(), buf_.data() + conv_end_, tail);
      data_end_ = tail;
      out_pos_ = conv_end_ = 0;
      while (!eof_ && data_end_ < kBufSize) {
        size_t n = in_->Read(buf_.data() + data_end_, kBufSize - data_end_);
        if (n == 0) eof_ = true;
        data_end_ += n;
      }
      size_t done = Convert(buf_.data(), data_end_);
      ip_ += uint32_t(done);
      conv_end_ = eof_ ? data_end_ : done;
      if (conv_end_ == 0 && eof_) return 0;
    }
  }

 private:
  static constexpr size_t kBufSize = size_t(1) << 16;

  size_t Convert(uint8_t* data, size_t size) {
    switch (arch_) {
      case Arch::kX86: return ConvertX86(data, size, ip_, &x86_mask_, x86_scan_);
      case Arch::kArm: return ConvertArm(data, size, ip_);
      case Arch::kArmt: return ConvertArmt(data, size, ip_);
      case Arch::kArm64: return ConvertArm64(data, size, ip_);
      case Arch::kRiscv: return ConvertRiscv(data, size, ip_);
      case Arch::kPpc: return ConvertPpc(data, size, ip_);
      case Arch::kSparc: return ConvertSparc(data, size, ip_);
      case Arch::kIa64: return ConvertIa64(data, size, ip_);
    }
    return 0;
  }

  std::unique_ptr<InStream> in_;
  Arch arch_;
  uint32_t ip_;
  uint32_t x86_mask_ = 0;
  const OpcodeScan x86_scan_ = PickOpcodeScan();
  uint64_t left_;
  std::vector<uint8_t> buf_;
  size_t out_pos_ = 0, conv_end_ = 0, data_end_ = 0;
  bool eof_ = false;
};

}  // namespace

std::unique_ptr<InStream> NewBranchDecoder(DecoderArgs& a) {
  Arch arch;
  switch (a.method) {
    case kMethodX86: case 0x04: arch = Arch::kX86; break;
    case kMethodPpc: case 0x05: arch = Arch::kPpc; break;
    case kMethodIa64: case 0x06: arch = Arch::kIa64; break;
    case kMethodArm: case 0x07: arch = Arch::kArm; break;
    case kMethodArmt: case 0x08: arch = Arch::kArmt; break;
    case kMethodSparc: case 0x09: arch = Arch::kSparc; break;
    case kMethodArm64: arch = Arch::kArm64; break;
    case kMethodRiscv: arch = Arch::kRiscv; break;
    default: throw OruError(kErrUnsupported, "unsupported branch filter");
  }
  uint32_t ip = 0;
  if (a.props.size() == 4) {
    ip = Le32(a.props.data());
  } else if (!a.props.empty()) {
    throw OruError(kErrData, "bad branch filter properties");
  }
  // RISC-V works on 2-byte steps: an odd start address is not one 7-Zip writes or reads.
  if (arch == Arch::kRiscv && (ip & 1)) throw OruError(kErrUnsupported, "RISC-V filter with an odd start address");
  return std::make_unique<BranchDecoder>(std::move(a.inputs[0]), arch, ip, a.out_size);
}

}  // namespace oru
