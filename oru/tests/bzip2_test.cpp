/*
 * Tests the bzip2 decoder on streams made by 7zz and by the bzip2 tool, run through the fixture's
 * Decode with no properties. Each test that needs an external tool is skipped when the tool is not
 * found with command -v. GetBitsAt, SetBitsAt and FindEndMarker edit streams bit by bit. They set
 * the randomised flag and recompute the CRCs, or damage the header, the magic, the CRCs or the
 * data, and every damaged stream must fail with kErrData.
 */
#include <gtest/gtest.h>

#include "Codecs.h"
#include "codec_fixture.h"

namespace {

using oru_test::Bytes;

Bytes Bunzip(const Bytes& packed, uint64_t size) {
  return oru_test::Decode(oru::NewBzip2Decoder, oru::kMethodBzip2, {}, packed, size);
}

// Returns 0 when decoding succeeds and the OruError code when it fails; exceptions of other types
// pass through.
int ErrorOf(const Bytes& packed, uint64_t size) {
  try {
    Bunzip(packed, size);
  } catch (const oru::OruError& e) {
    return e.code();
  }
  return 0;
}

bool HaveBzip2() { return std::system("command -v bzip2 >/dev/null 2>&1") == 0; }

Bytes Bzip2Tool(const Bytes& data, const char* level) {
  oru_test::TempDir dir;
  oru_test::WriteFileBytes(dir.path() + "/d", data);
  // -k keeps the input file and writes d.bz2 beside it. The path is single-quoted for the shell.
  std::string cmd = "bzip2 -k " + std::string(level) + " '" + dir.path() + "/d'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("bzip2 failed");
  return oru_test::ReadFileBytes(dir.path() + "/d.bz2");
}

// MSB-first CRC-32 with polynomial 0x04C11DB7, starting from all ones and inverted at the end.
// This is the form bzip2 stores for each block.
uint32_t BzCrc(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : data) {
    crc ^= uint32_t(b) << 24;
    for (int k = 0; k < 8; k++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return ~crc;
}

TEST(Bzip2, DecodesArchivesMadeBy7zz) {
  if (!oru_test::Have7zz()) GTEST_SKIP() << "7zz not installed";
  Bytes data = oru_test::SampleData(2500000, 31);
  // Layout: 700000 'r' bytes, with sample bytes placed over positions 300000 to 399999.
  Bytes runs(700000, 'r');  // long runs through the run-length stages
  std::copy(data.begin(), data.begin() + 100000, runs.begin() + 300000);
  struct Case {
    const char* switches;
    const Bytes* data;
  } cases[] = {{"-m0=BZip2 -mx=1", &data}, {"-m0=BZip2 -mx=9", &data}, {"-m0=BZip2 -mx=5", &runs}};
  for (const Case& c : cases) {
    oru_test::Folder f = oru_test::Pack7z(*c.data, c.switches);
    ASSERT_EQ(f.coders.size(), 1u);
    ASSERT_EQ(f.coders[0].method, uint64_t(oru::kMethodBzip2));
    Bytes out = Bunzip(f.packed, c.data->size());
    ASSERT_EQ(out.size(), c.data->size()) << c.switches;
    EXPECT_TRUE(out == *c.data) << c.switches;
  }
}

TEST(Bzip2, DecodesBzip2ToolStreamsAndConcatenations) {
  if (!HaveBzip2()) GTEST_SKIP() << "bzip2 not installed";
  Bytes a = oru_test::SampleData(450000, 41);
  Bytes b(1234, 0);  // one short run-only stream
  Bytes c = oru_test::SampleData(1, 42);
  Bytes packed = Bzip2Tool(a, "-1");
  Bytes pb = Bzip2Tool(b, "-9"), pc = Bzip2Tool(c, "-5");
  EXPECT_TRUE(Bunzip(packed, a.size()) == a);
  packed.insert(packed.end(), pb.begin(), pb.end());
  packed.insert(packed.end(), pc.begin(), pc.end());
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), c.begin(), c.end());
  // The three streams joined together must decode as one continuous output.
  EXPECT_TRUE(Bunzip(packed, all.size()) == all);
  // More output than the streams hold is corrupt data.
  EXPECT_EQ(ErrorOf(packed, all.size() + 1), oru::kErrData);
}

// Bit positions in a bzip2 stream, most significant bit first.
uint64_t GetBitsAt(const Bytes& d, size_t bit, unsigned n) {
  uint64_t v = 0;
  // Bit 0 is the top bit of byte 0. For example, bit 9 is byte 1 shifted right by 6, which is mask
  // 0x40.
  for (unsigned i = 0; i < n; i++) v = v << 1 | ((d[(bit + i) / 8] >> (7 - (bit + i) % 8)) & 1);
  return v;
}
void SetBitsAt(Bytes& d, size_t bit, unsigned n, uint64_t v) {
  for (unsigned i = 0; i < n; i++) {
    size_t p = bit + i;
    uint8_t m = uint8_t(0x80 >> (p % 8));
    if ((v >> (n - 1 - i)) & 1) d[p / 8] |= m; else d[p / 8] &= uint8_t(~m);
  }
}
size_t FindEndMarker(const Bytes& d) {
  // The search runs backward from 80 bits before the end, the room for the 48-bit marker and the
  // 32-bit CRC after it, and moves one bit at a time because the marker is not byte-aligned. A
  // return of 0 means "not found".
  for (size_t bit = d.size() * 8 - 80; bit > 0; bit--)
    if (GetBitsAt(d, bit, 48) == 0x177245385090ull) return bit;
  return 0;
}

TEST(Bzip2, RandomisedBlock) {
  if (!HaveBzip2()) GTEST_SKIP() << "bzip2 not installed";
  // Neighbouring bytes differ by at least 2, so flipped low bits never form
  // runs and the expected output is the input with the pattern applied.
  Bytes data;
  for (int i = 0; i < 3000; i++) data.push_back(uint8_t((i * 37) % 97 * 2 + (i & 1 ? 40 : 0)));
  for (size_t i = 1; i < data.size(); i++) ASSERT_GE(std::abs(int(data[i]) - int(data[i - 1])), 2);
  Bytes packed = Bzip2Tool(data, "-9");
  // One block: header (4 bytes), block magic (6), CRC (4), then the randomised bit.
  ASSERT_EQ(GetBitsAt(packed, 32, 48), 0x314159265359ull);
  SetBitsAt(packed, 112, 1, 1);
  // Positions flipped by the randomisation pattern: 619, 720, 127, ... apart.
  const int gaps[] = {619, 720, 127, 481, 931, 816};
  Bytes want = data;
  size_t at = 0;
  for (int g : gaps) {
    at += size_t(g);
    // Flip positions add up to 619, 1339, 1466, 1947, 2878 and 3694, so the flipped indices are
    // 617, 1337, 1464, 1945 and 2876. The sixth, 3692, is past the 3000 bytes and is skipped.
    if (at - 2 < want.size()) want[at - 2] ^= 1;
  }
  uint32_t crc = BzCrc(want);
  // The block CRC, stored at bit 80 just after the magic, must match the output as changed by the
  // randomisation.
  SetBitsAt(packed, 80, 32, crc);
  size_t end = FindEndMarker(packed);
  ASSERT_NE(end, 0u);
  SetBitsAt(packed, end + 48, 32, crc);  // combined CRC of a single block
  EXPECT_EQ(Bunzip(packed, want.size()), want);
}

TEST(Bzip2, CorruptStreamsFail) {
  if (!HaveBzip2()) GTEST_SKIP() << "bzip2 not installed";
  Bytes data = oru_test::SampleData(300000, 51);
  Bytes good = Bzip2Tool(data, "-9");
  ASSERT_TRUE(Bunzip(good, data.size()) == data);
  size_t end = FindEndMarker(good);
  ASSERT_NE(end, 0u);

  Bytes bad_block_crc = good;
  // Byte 12 falls inside the block CRC, bits 80–111, which is bytes 10–13.
  bad_block_crc[12] ^= 0x10;
  Bytes bad_stream_crc = good;
  SetBitsAt(bad_stream_crc, end + 48, 32, GetBitsAt(good, end + 48, 32) ^ 1);
  Bytes bad_header = good;
  bad_header[2] = 'x';
  Bytes bad_magic = good;
  // Byte 5 is inside the block magic, which occupies bytes 4–9.
  bad_magic[5] ^= 1;
  Bytes truncated(good.begin(), good.begin() + long(good.size() / 2));
  Bytes flipped = good;
  flipped[good.size() / 3] ^= 0x40;
  for (const Bytes* b : {&bad_block_crc, &bad_stream_crc, &bad_header, &bad_magic, &truncated, &flipped})
    EXPECT_EQ(ErrorOf(*b, data.size()), oru::kErrData);
}

}  // namespace
