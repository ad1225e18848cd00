// CRC-32 check values (the "123456789" check of the CRC catalogue, and others).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Codecs.h"
#include "codecs/cpu.h"

namespace {

uint32_t Crc(const std::string& s) {
  return oru::Crc32Update(0, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(Crc32, KnownValues) {
  struct Case {
    std::string text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      {std::string(32, '\0'), 0x190A55AD},
      {std::string(32, '\xff'), 0xFF6CAB0B},
  };
  for (const Case& c : cases) EXPECT_EQ(Crc(c.text), c.crc) << c.text.size();
}

TEST(Crc32, PiecewiseEqualsWhole) {
  std::vector<uint8_t> data(100003);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + (i >> 7));
  uint32_t whole = oru::Crc32Update(0, data.data(), data.size());
  for (size_t step : {1u, 3u, 7u, 8u, 13u, 4096u, 65537u}) {
    uint32_t c = 0;
    for (size_t at = 0; at < data.size(); at += step)
      c = oru::Crc32Update(c, data.data() + at, std::min(step, data.size() - at));
    EXPECT_EQ(c, whole) << step;
  }
  // Unaligned starts take the same path as aligned ones.
  for (size_t off = 1; off < 8; ++off)
    EXPECT_EQ(oru::Crc32Update(0, data.data() + off, 1000), oru::Crc32Update(0, std::vector<uint8_t>(data.begin() + off, data.begin() + off + 1000).data(), 1000));
}

// The folding code (carry-less multiplication, where the processor has it) and the
// table code agree at every length and start, and across piecewise updates that
// start and end inside a fold.
TEST(Crc32, FoldingAndTablesAgree) {
  std::vector<uint8_t> data(70000);
  uint32_t x = 12345;
  for (auto& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 23);
  auto both = [&](uint32_t crc, size_t at, size_t n, uint32_t* plain, uint32_t* fast) {
    oru::ForcePlainCode(true);
    *plain = oru::Crc32Update(crc, data.data() + at, n);
    oru::ForcePlainCode(false);
    *fast = oru::Crc32Update(crc, data.data() + at, n);
  };
  for (size_t n = 0; n <= 300; ++n)
    for (size_t at = 0; at < 16; at += 5) {
      uint32_t plain, fast;
      both(uint32_t(n * 2654435761u), at, n, &plain, &fast);
      ASSERT_EQ(fast, plain) << n << " " << at;
    }
  for (size_t n : {1023u, 4096u, 65536u, 69999u}) {
    uint32_t plain, fast;
    both(0, 1, n, &plain, &fast);
    EXPECT_EQ(fast, plain) << n;
  }
  EXPECT_EQ(oru::Crc32Update(0, data.data(), 64 * 3 + 7),
            oru::Crc32Update(oru::Crc32Update(0, data.data(), 100), data.data() + 100, 64 * 3 + 7 - 100));
  oru::ForcePlainCode(false);
}

}  // namespace
