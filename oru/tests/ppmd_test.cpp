/*
 * Checks the PPMd decoder on streams 7zz packed with a range of model orders and memory sizes, on
 * property blocks it must refuse, and on cut or altered streams. Every decode goes through
 * oru_test::Decode with the expected output size, and the tests that need 7zz skip without it.
 */
#include <gtest/gtest.h>

#include "Codecs.h"
#include "codec_fixture.h"

namespace {

using oru_test::Bytes;

// One 7zz run: its switches, and the size and seed of the sample data it packs.
struct PpmdCase {
  const char* switches;
  size_t size;
  uint32_t seed;
};

TEST(Ppmd, DecodesArchivesMadeBy7zz) {
  if (!oru_test::Have7zz()) GTEST_SKIP() << "7zz not installed";
  // Small models run out of memory and restart many times; the highest order 7zz writes (32) and
  // binary noise exercise escapes, rescaling and the allocator's gluing.
  const PpmdCase cases[] = {
      {"-m0=PPMd:o=2:mem=64k", 300000, 1},   {"-m0=PPMd:o=6:mem=1m", 3000000, 2},
      {"-m0=PPMd:o=6:mem=16m", 2000000, 3},  {"-m0=PPMd:o=16:mem=256k", 1000000, 4},
      {"-m0=PPMd:o=32:mem=4m", 2000000, 5},  {"-m0=PPMd:o=32:mem=2m", 1500000, 6},
      {"-m0=PPMd:o=3:mem=8m", 1, 7},          {"-m0=PPMd:o=8:mem=32m", 5000, 8},
  };
  for (const PpmdCase& c : cases) {
    Bytes data = oru_test::SampleData(c.size, c.seed);
    oru_test::Folder f = oru_test::Pack7z(data, c.switches);
    ASSERT_EQ(f.coders.size(), 1u);
    // The folder must hold a single PPMd coder, whose props go to the decoder as read.
    ASSERT_EQ(f.coders[0].method, uint64_t(oru::kMethodPpmd));
    Bytes out = oru_test::Decode(oru::NewPpmdDecoder, oru::kMethodPpmd, f.coders[0].props, f.packed, data.size());
    ASSERT_EQ(out.size(), data.size()) << c.switches;
    EXPECT_TRUE(out == data) << c.switches;
  }
}

TEST(Ppmd, RefusesBadProperties) {
  Bytes packed(16);
  struct Case {
    Bytes props;
    int code;
  } cases[] = {
      {{6, 0, 0, 0}, oru::kErrData},                    // too short
      {{1, 0, 0, 0x10, 0}, oru::kErrData},              // order 1
      {{65, 0, 0, 0x10, 0}, oru::kErrData},             // order 65
      {{6, 0xFF, 0x07, 0, 0}, oru::kErrData},           // 2047 bytes of model
      {{6, 0, 0, 0, 0x70}, oru::kErrLimit},             // 1.75 GiB of model
  };
  // The five property bytes are the order, then a little-endian model size, so {0xFF, 0x07, 0, 0}
  // is 0x7FF = 2047 and a top byte of 0x70 is 0x70000000, 1.75 GiB; each case must throw its
  // listed code, and a normal return adds a failure.
  for (const Case& c : cases) {
    try {
      oru_test::Decode(oru::NewPpmdDecoder, oru::kMethodPpmd, c.props, packed, 10);
      ADD_FAILURE() << "no exception";
    } catch (const oru::OruError& e) {
      EXPECT_EQ(e.code(), c.code);
    }
  }
}

TEST(Ppmd, CorruptOrTruncatedStreamsFailCleanly) {
  if (!oru_test::Have7zz()) GTEST_SKIP() << "7zz not installed";
  Bytes data = oru_test::SampleData(200000, 11);
  oru_test::Folder f = oru_test::Pack7z(data, "-m0=PPMd:o=6:mem=1m");
  // Truncation must fail; flipped bytes must either fail or give other data,
  // never crash or run past the requested size.
  Bytes cut(f.packed.begin(), f.packed.begin() + long(f.packed.size() / 2));
  // Half the packed stream must not yield all 200000 bytes: the decode has to throw.
  EXPECT_THROW(oru_test::Decode(oru::NewPpmdDecoder, oru::kMethodPpmd, f.coders[0].props, cut, data.size()),
               oru::OruError);
  Bytes bad_start = f.packed;
  // A first packed byte of 1 must be refused, not decoded.
  bad_start[0] = 1;
  EXPECT_THROW(oru_test::Decode(oru::NewPpmdDecoder, oru::kMethodPpmd, f.coders[0].props, bad_start, data.size()),
               oru::OruError);
  // A byte flipped at three places must give either kErrData or full-size output that differs from
  // the input.
  for (size_t pos : {size_t(5), size_t(100), f.packed.size() / 3}) {
    Bytes bad = f.packed;
    bad[pos] ^= 0x5A;
    try {
      Bytes out = oru_test::Decode(oru::NewPpmdDecoder, oru::kMethodPpmd, f.coders[0].props, bad, data.size());
      EXPECT_EQ(out.size(), data.size());
      EXPECT_NE(out, data);
    } catch (const oru::OruError& e) {
      EXPECT_EQ(e.code(), oru::kErrData);
    }
  }
}

}  // namespace
