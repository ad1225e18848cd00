#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/cpu.h"
#include "codecs/scan.h"

namespace {

// The vector scans must answer exactly as the plain ones at every start, length and
// byte before: opcodes at vector edges, 0F as the last byte of one vector with 8x as
// the first of the next, and 0F 8x split by the `prev` argument.
TEST(Scan, VectorAndPlainAgree) {
  std::mt19937 rng(5);
  const uint8_t kBytes[] = {0xE8, 0xE9, 0x0F, 0x80, 0x8F, 0x85, 0x90, 0x00, 0xEA, 0x7F};
  std::vector<uint8_t> data(4096);
  for (int round = 0; round < 40; ++round) {
    const unsigned density = 2 + round % 60;  // one interesting byte in `density`
    for (auto& b : data) b = rng() % density == 0 ? kBytes[rng() % sizeof(kBytes)] : uint8_t(rng() % 0x70);
    oru::ForcePlainCode(true);
    oru::OpcodeScan opcode_plain = oru::PickOpcodeScan();
    oru::BranchScan branch_plain = oru::PickBranchScan();
    oru::ForcePlainCode(false);
    oru::OpcodeScan opcode_fast = oru::PickOpcodeScan();
    oru::BranchScan branch_fast = oru::PickBranchScan();
    for (int k = 0; k < 200; ++k) {
      size_t start = rng() % data.size();
      size_t n = rng() % (data.size() - start + 1);
      if (k % 4 == 0) n = n % 40;  // short runs: the tails
      const uint8_t prev = k % 3 == 0 ? 0x0F : uint8_t(rng());
      ASSERT_EQ(opcode_fast(data.data() + start, n), opcode_plain(data.data() + start, n)) << start << " " << n;
      ASSERT_EQ(branch_fast(data.data() + start, n, prev), branch_plain(data.data() + start, n, prev))
          << start << " " << n << " " << int(prev);
    }
  }
  // A 0F 8x pair exactly across the 16-byte step of the vector scan, and a pair
  // whose 0F is the byte before the range.
  std::vector<uint8_t> quiet(64, 0x41);
  for (size_t at = 1; at < 40; ++at) {
    std::vector<uint8_t> v = quiet;
    v[at - 1] = 0x0F;
    v[at] = 0x84;
    EXPECT_EQ(oru::PickBranchScan()(v.data(), v.size(), 0), at);
    EXPECT_EQ(oru::PickBranchScan()(v.data() + at, v.size() - at, 0x0F), 0u);
    EXPECT_EQ(oru::PickOpcodeScan()(v.data(), v.size()), v.size());
  }
}

}  // namespace
