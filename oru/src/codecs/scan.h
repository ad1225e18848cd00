// Byte scans of the x86 branch filters, in a plain and (where the processor has
// it) an SSE2 form. A filter picks one form when it starts and calls it through
// the pointer; both give the same answers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace oru {

// Index of the first CALL/JMP opcode (E8 or E9) in p[0, n), or n.
using OpcodeScan = size_t (*)(const uint8_t* p, size_t n);
// Index of the first byte of p[0, n) that BCJ2 treats as a branch opcode (E8,
// E9, or 80..8F after 0F), or n; `prev` is the byte before p[0].
using BranchScan = size_t (*)(const uint8_t* p, size_t n, uint8_t prev);

OpcodeScan PickOpcodeScan();
BranchScan PickBranchScan();

}  // namespace oru
