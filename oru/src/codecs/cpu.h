// Processor instructions the crypto codecs use when present (AES and SHA-256
// extensions of x86), with the plain code everywhere else.
#pragma once

namespace oru {

// Whether the codecs use the processor's AES / SHA-256 instructions: detected once
// (CPUID), never on other architectures, and off while the plain code is forced.
bool UseAesInstructions();
bool UseShaInstructions();
// Makes the codecs use their plain code (the tests run every vector through both).
void ForcePlainCrypto(bool on);

}  // namespace oru
