// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320), sixteen bytes a step.
#include <cstring>

#include "Codecs.h"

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

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
  const CrcTables& tb = Tables();
  uint32_t c = ~crc;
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
  return ~c;
}

}  // namespace oru
