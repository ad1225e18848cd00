// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320): sixteen bytes a step
// through tables, or, where the processor has carry-less multiplication, by
// folding 64 bytes a step.
#include <cstring>

#include "Codecs.h"
#include "codecs/cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#define ORU_CLMUL_CRC 1
#endif

namespace oru {

namespace {

struct CrcTables {
  uint32_t t[16][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int k = 1; k < 16; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};

const CrcTables& Tables() {
  static const CrcTables tables;
  return tables;
}

// The CRC register (not inverted) after `size` bytes.
uint32_t TableCrc(uint32_t c, const uint8_t* data, size_t size) {
  const CrcTables& tb = Tables();
  while (size > 0 && (reinterpret_cast<uintptr_t>(data) & 7) != 0) {
    c = (c >> 8) ^ tb.t[0][(c ^ *data++) & 0xFF];
    --size;
  }
  while (size >= 16) {
    uint32_t a, b, c2, d;
    std::memcpy(&a, data, 4);
    std::memcpy(&b, data + 4, 4);
    std::memcpy(&c2, data + 8, 4);
    std::memcpy(&d, data + 12, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    a = __builtin_bswap32(a);
    b = __builtin_bswap32(b);
    c2 = __builtin_bswap32(c2);
    d = __builtin_bswap32(d);
#endif
    a ^= c;
    c = tb.t[15][a & 0xFF] ^ tb.t[14][(a >> 8) & 0xFF] ^ tb.t[13][(a >> 16) & 0xFF] ^ tb.t[12][a >> 24] ^
        tb.t[11][b & 0xFF] ^ tb.t[10][(b >> 8) & 0xFF] ^ tb.t[9][(b >> 16) & 0xFF] ^ tb.t[8][b >> 24] ^
        tb.t[7][c2 & 0xFF] ^ tb.t[6][(c2 >> 8) & 0xFF] ^ tb.t[5][(c2 >> 16) & 0xFF] ^ tb.t[4][c2 >> 24] ^
        tb.t[3][d & 0xFF] ^ tb.t[2][(d >> 8) & 0xFF] ^ tb.t[1][(d >> 16) & 0xFF] ^ tb.t[0][d >> 24];
    data += 16;
    size -= 16;
  }
  while (size-- > 0) c = (c >> 8) ^ tb.t[0][(c ^ *data++) & 0xFF];
  return c;
}

#ifdef ORU_CLMUL_CRC
// Folding: four 128-bit lanes hold the message so far as a polynomial congruent
// (modulo the CRC polynomial) to what the register would have absorbed; each step
// multiplies a lane by x^(512±32) mod P (bit-reflected) and adds the next 64 bytes,
// and the lanes are folded into one with x^(128±32) mod P. The 16 bytes left in
// that lane then go through the table code with a zero register: the CRC is linear,
// so that gives the register the byte-wise code would have reached. Needs at least
// 64 bytes; returns the register after the largest multiple of 16 bytes and sets
// *used to that count.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("sse2"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) uint32_t FoldCrc(uint32_t c, const uint8_t* data, size_t size, size_t* used) {
  const __m128i k512 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
  const __m128i k128 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
  __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(int(c)));
  __m128i x1 = Load(data + 16), x2 = Load(data + 32), x3 = Load(data + 48);
  size_t at = 64;
  for (; size - at >= 64; at += 64) {
    x0 = Fold(x0, k512, Load(data + at));
    x1 = Fold(x1, k512, Load(data + at + 16));
    x2 = Fold(x2, k512, Load(data + at + 32));
    x3 = Fold(x3, k512, Load(data + at + 48));
  }
  x0 = Fold(x0, k128, x1);
  x0 = Fold(x0, k128, x2);
  x0 = Fold(x0, k128, x3);
  for (; size - at >= 16; at += 16) x0 = Fold(x0, k128, Load(data + at));
  alignas(16) uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x0);
  *used = at;
  return TableCrc(0, lane, 16);
}
#endif

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
  uint32_t c = ~crc;
#ifdef ORU_CLMUL_CRC
  if (size >= 64 && UseClmulInstructions()) {
    size_t used = 0;
    c = FoldCrc(c, data, size, &used);
    data += used;
    size -= used;
  }
#endif
  return ~TableCrc(c, data, size);
}

}  // namespace oru
