// Processor instructions the codecs use when present (the AES and SHA-256
// extensions of x86, SSE2 for the branch filters' byte scans, carry-less
// multiplication for CRC-32), with the plain code everywhere else.
#pragma once

namespace oru {

// Whether the codecs use the processor's AES / SHA-256 instructions: detected once
// (CPUID), never on other architectures, and off while the plain code is forced.
bool UseAesInstructions();
bool UseShaInstructions();
bool UseSse2Instructions();
// Carry-less multiplication (PCLMULQDQ) for CRC-32.
bool UseClmulInstructions();
// Makes the codecs use their plain code (the tests run every vector and
// filter case through both).
void ForcePlainCode(bool on);

}  // namespace oru
