#include "cpu.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define ORU_X86 1
#endif

namespace oru {
namespace {

struct Features {
  bool aes = false;
  bool sha = false;
  bool sse2 = false;
  bool clmul = false;
};

Features Detect() {
  Features f;
#ifdef ORU_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  // SSE2 (EDX 26), SSSE3 (ECX 9) and SSE4.1 (ECX 19) come with every processor that
  // has the AES (ECX 25) or SHA extensions, but each is checked all the same.
  f.sse2 = (d & (1u << 26)) != 0;
  f.clmul = f.sse2 && (c & (1u << 1));  // PCLMULQDQ: ECX 1
  const bool sse = (d & (1u << 26)) && (c & (1u << 9)) && (c & (1u << 19));
  f.aes = sse && (c & (1u << 25));
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) f.sha = sse && (b & (1u << 29));
#endif
  return f;
}

const Features& Detected() {
  static const Features f = Detect();
  return f;
}

std::atomic<bool> g_plain{false};

}  // namespace

bool UseAesInstructions() { return !g_plain.load(std::memory_order_relaxed) && Detected().aes; }
bool UseShaInstructions() { return !g_plain.load(std::memory_order_relaxed) && Detected().sha; }
bool UseSse2Instructions() { return !g_plain.load(std::memory_order_relaxed) && Detected().sse2; }
bool UseClmulInstructions() { return !g_plain.load(std::memory_order_relaxed) && Detected().clmul; }
void ForcePlainCode(bool on) { g_plain.store(on, std::memory_order_relaxed); }

}  // namespace oru
