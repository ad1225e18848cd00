/*
 * Finds x86 branch opcodes in a byte buffer: the opcode scan stops at E8 or E9, and the branch
 * scan also stops at 80..8F after 0F. Each scan has a plain byte loop and, on x86 builds, an SSE2
 * form that tests 16 bytes per step and hands the leftover tail to the plain loop. The Pick
 * functions return the SSE2 form only when UseSse2Instructions() is true.
 */
#include "codecs/scan.h"

#include "codecs/cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define ORU_SSE2_SCANS 1
#endif

namespace oru {
namespace {

// Masking bit 0 makes this match exactly E8 and E9.
inline bool IsCallOrJump(uint8_t b) { return (b & 0xFE) == 0xE8; }
inline bool IsBranch(uint8_t b, uint8_t prev) { return IsCallOrJump(b) || (prev == 0x0F && (b & 0xF0) == 0x80); }

size_t OpcodeScanPlain(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && !IsCallOrJump(p[i])) ++i;
  return i;
}

size_t BranchScanPlain(const uint8_t* p, size_t n, uint8_t prev) {
  for (size_t i = 0; i < n; ++i) {
    if (IsBranch(p[i], prev)) return i;
    prev = p[i];
  }
  return n;
}

#ifdef ORU_SSE2_SCANS
__attribute__((target("sse2"))) size_t OpcodeScanSse2(const uint8_t* p, size_t n) {
  const __m128i fe = _mm_set1_epi8(char(0xFE)), e8 = _mm_set1_epi8(char(0xE8));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // movemask sets one bit per matching lane, so ctz gives the first match in this vector.
    unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, fe), e8)));
    if (m) return i + unsigned(__builtin_ctz(m));
  }
  return i + OpcodeScanPlain(p + i, n - i);
}

__attribute__((target("sse2"))) size_t BranchScanSse2(const uint8_t* p, size_t n, uint8_t prev) {
  if (n == 0) return 0;
  // p[0] is tested here against prev because no vector holds prev, so the loop can start at 1.
  if (IsBranch(p[0], prev)) return 0;
  // From here on the byte before each vector is inside p.
  const __m128i fe = _mm_set1_epi8(char(0xFE)), e8 = _mm_set1_epi8(char(0xE8));
  const __m128i f0 = _mm_set1_epi8(char(0xF0)), x80 = _mm_set1_epi8(char(0x80)), x0f = _mm_set1_epi8(0x0F);
  size_t i = 1;
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    __m128i call = _mm_cmpeq_epi8(_mm_and_si128(v, fe), e8);
    // A lane is set when the byte before it is 0F and its own high nibble is 8, i.e. 80..8F.
    __m128i jcc = _mm_and_si128(_mm_cmpeq_epi8(before, x0f), _mm_cmpeq_epi8(_mm_and_si128(v, f0), x80));
    unsigned m = unsigned(_mm_movemask_epi8(_mm_or_si128(call, jcc)));
    if (m) return i + unsigned(__builtin_ctz(m));
  }
  // For n=20 the vector covers 1..16 and the tail 17..19 gets p[16] as prev, so a 0F at the end of
  // a vector still counts.
  return i + BranchScanPlain(p + i, n - i, p[i - 1]);
}
#endif

}  // namespace

OpcodeScan PickOpcodeScan() {
#ifdef ORU_SSE2_SCANS
  if (UseSse2Instructions()) return OpcodeScanSse2;
#endif
  return OpcodeScanPlain;
}

BranchScan PickBranchScan() {
#ifdef ORU_SSE2_SCANS
  if (UseSse2Instructions()) return BranchScanSse2;
#endif
  return BranchScanPlain;
}

}  // namespace oru
