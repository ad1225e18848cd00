// SHA-256 as defined by FIPS 180-4.
#include "Codecs.h"

#include <cstring>

#include "codecs/cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define ORU_SHA_NI 1
#endif

namespace oru {
namespace {

const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Compress(uint32_t h[8], const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++)
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
           uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
  for (int i = 16; i < 64; i++) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; i++) {
    uint32_t t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d;
  h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
}

#ifdef ORU_SHA_NI
// The same compression with the SHA-256 instructions. The state lives in two
// registers as the instructions want it, ABEF and CDGH (lanes from the lowest:
// F E B A and H G D C); each group of four rounds takes four message words plus
// their constants, two rounds per instruction, and the message schedule is built
// four words at a time with the two message instructions.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressSha(uint32_t h[8], const uint8_t* data, size_t blocks) {
  const __m128i kByteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);       // B A D C
  __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);  // H G F E
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);                                                   // F E B A
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);                                                        // H G D C
  for (; blocks; blocks--, data += 64) {
    const __m128i save0 = state0, save1 = state1;
    __m128i m[4];
    for (int i = 0; i < 4; i++)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), kByteSwap);
    for (int g = 0; g < 16; g++) {
      __m128i& w = m[g & 3];
      if (g >= 4) {
        // W[t..t+3] from W[t-16..t-13] (w), W[t-12] (next), W[t-7..t-4] and W[t-2..t-1].
        const __m128i& prev = m[(g + 3) & 3];
        const __m128i& prev2 = m[(g + 2) & 3];
        w = _mm_sha256msg1_epu32(w, m[(g + 1) & 3]);
        w = _mm_add_epi32(w, _mm_alignr_epi8(prev, prev2, 4));
        w = _mm_sha256msg2_epu32(w, prev);
      }
      __m128i wk = _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      state1 = _mm_sha256rnds2_epu32(state1, state0, wk);
      state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(wk, 0x0E));
    }
    state0 = _mm_add_epi32(state0, save0);
    state1 = _mm_add_epi32(state1, save1);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1B);     // A B E F
  state1 = _mm_shuffle_epi32(state1, 0xB1);  // G H C D
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(tmp, state1, 0xF0));   // A B C D
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(state1, tmp, 8));  // E F G H
}
#endif

void CompressBlocks(uint32_t h[8], const uint8_t* data, size_t blocks) {
#ifdef ORU_SHA_NI
  if (UseShaInstructions()) {
    CompressSha(h, data, blocks);
    return;
  }
#endif
  for (; blocks; blocks--, data += 64) Compress(h, data);
}

}  // namespace

Sha256::Sha256() : len_(0), fill_(0) {
  static const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(h_, kInit, sizeof(h_));
}

void Sha256::Update(const uint8_t* data, size_t size) {
  len_ += size;
  if (fill_) {
    size_t n = 64 - fill_;
    if (n > size) n = size;
    std::memcpy(buf_ + fill_, data, n);
    fill_ += n;
    data += n;
    size -= n;
    if (fill_ < 64) return;
    CompressBlocks(h_, buf_, 1);
    fill_ = 0;
  }
  if (size >= 64) {
    CompressBlocks(h_, data, size / 64);
    data += size & ~size_t(63);
    size &= 63;
  }
  if (size) {
    std::memcpy(buf_, data, size);
    fill_ = size;
  }
}

void Sha256::Final(uint8_t digest[32]) {
  uint64_t bits = len_ * 8;
  buf_[fill_++] = 0x80;
  if (fill_ > 56) {
    std::memset(buf_ + fill_, 0, 64 - fill_);
    CompressBlocks(h_, buf_, 1);
    fill_ = 0;
  }
  std::memset(buf_ + fill_, 0, 56 - fill_);
  for (int i = 0; i < 8; i++) buf_[56 + i] = uint8_t(bits >> (56 - 8 * i));
  CompressBlocks(h_, buf_, 1);
  for (int i = 0; i < 8; i++) {
    digest[4 * i] = uint8_t(h_[i] >> 24);
    digest[4 * i + 1] = uint8_t(h_[i] >> 16);
    digest[4 * i + 2] = uint8_t(h_[i] >> 8);
    digest[4 * i + 3] = uint8_t(h_[i]);
  }
  // Leave the object ready for a new message.
  *this = Sha256();
}

}  // namespace oru
