// LZMA and LZMA2 decoders on streams made by 7zz, on hand-made LZMA2 chunks, and on
// damaged input.
#include <gtest/gtest.h>

#include "codec_fixture.h"

namespace {

using oru_test::Bytes;

Bytes Noise(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (auto& v : b) {
    x = x * 1664525u + 1013904223u;
    v = uint8_t(x >> 24);
  }
  return b;
}

struct StreamCase {
  const char* name;
  uint64_t method;
  const char* switches;
  size_t size;
  bool noisy;
};

const StreamCase kStreams[] = {
    {"lzma_default", oru::kMethodLzma, "-m0=LZMA", 700000, false},
    // A small dictionary: the window wraps many times and distances cross the wrap.
    {"lzma_small_dict", oru::kMethodLzma, "-m0=LZMA:d=64k", 900000, false},
    {"lzma_lc0_lp2_pb0", oru::kMethodLzma, "-m0=LZMA:lc=0:lp=2:pb=0:d=64k", 300000, false},
    {"lzma_lc8_pb4", oru::kMethodLzma, "-m0=LZMA:lc=8:pb=4", 300000, false},
    {"lzma_fast", oru::kMethodLzma, "-m0=LZMA:a=0:fb=273", 400000, false},
    {"lzma_noise", oru::kMethodLzma, "-m0=LZMA", 200000, true},
    {"lzma2_default", oru::kMethodLzma2, "-m0=LZMA2", 700000, false},
    {"lzma2_small_dict", oru::kMethodLzma2, "-m0=LZMA2:d=64k", 900000, false},
    {"lzma2_lp_pb", oru::kMethodLzma2, "-m0=LZMA2:lc=1:lp=3:pb=1", 300000, false},
    // Incompressible data becomes stored chunks.
    {"lzma2_noise", oru::kMethodLzma2, "-m0=LZMA2", 300000, true},
    // Several blocks with dictionary resets.
    {"lzma2_blocks", oru::kMethodLzma2, "-m0=LZMA2:d=64k:c=256k -mmt=2", 1200000, false},
};

class LzmaStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LzmaStreams, DecodesWhat7zzEncoded) {
  if (!oru_test::Have7zz()) GTEST_SKIP() << "7zz not installed";
  const StreamCase& c = GetParam();
  Bytes data = c.noisy ? Noise(c.size, 7) : oru_test::SampleData(c.size, 3);
  oru_test::Folder f = oru_test::Pack7z(data, c.switches);
  ASSERT_EQ(f.coders.size(), 1u);
  ASSERT_EQ(f.coders[0].method, c.method);
  auto factory = c.method == oru::kMethodLzma ? oru::NewLzmaDecoder : oru::NewLzma2Decoder;
  Bytes out = oru_test::Decode(factory, c.method, f.coders[0].props, f.packed, data.size());
  ASSERT_EQ(out.size(), data.size());
  EXPECT_TRUE(out == data);
  // Through the dispatcher as well.
  Bytes again = oru_test::Decode([](oru::DecoderArgs& a) { return oru::CreateDecoder(std::move(a)); }, c.method,
                                 f.coders[0].props, f.packed, data.size());
  EXPECT_TRUE(again == data);
}

INSTANTIATE_TEST_SUITE_P(Oru, LzmaStreams, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

// Truncated or damaged streams fail with OruError or decode to something of the right
// size; they never read outside their buffers (checked in the sanitizer tree).
TEST(Lzma, DamagedStreamsFailCleanly) {
  if (!oru_test::Have7zz()) GTEST_SKIP() << "7zz not installed";
  Bytes data = oru_test::SampleData(200000, 11);
  for (uint64_t method : {oru::kMethodLzma, oru::kMethodLzma2}) {
    oru_test::Folder f = oru_test::Pack7z(data, method == oru::kMethodLzma ? "-m0=LZMA:d=64k" : "-m0=LZMA2:d=64k");
    auto factory = method == oru::kMethodLzma ? oru::NewLzmaDecoder : oru::NewLzma2Decoder;
    // (LZMA2's last byte is its end mark, which is not needed once the size is reached.)
    for (size_t cut : {size_t(0), size_t(3), size_t(5), f.packed.size() / 3, f.packed.size() - 2}) {
      Bytes part(f.packed.begin(), f.packed.begin() + long(cut));
      EXPECT_THROW(oru_test::Decode(factory, method, f.coders[0].props, part, data.size()), oru::OruError) << cut;
    }
    uint32_t x = 5;
    for (int i = 0; i < 60; ++i) {
      Bytes bad = f.packed;
      x = x * 1103515245u + 12345u;
      bad[(x >> 8) % bad.size()] ^= uint8_t(1 + (x >> 3) % 255);
      try {
        Bytes out = oru_test::Decode(factory, method, f.coders[0].props, bad, data.size());
        EXPECT_EQ(out.size(), data.size());
      } catch (const oru::OruError& e) {
        EXPECT_EQ(e.code(), oru::kErrData) << e.what();
      }
    }
  }
}

Bytes Lzma2Decode(const Bytes& stream, uint64_t out_size, uint8_t prop = 16) {
  return oru_test::Decode(oru::NewLzma2Decoder, oru::kMethodLzma2, Bytes{prop}, stream, out_size);
}

TEST(Lzma2, HandMadeChunks) {
  // Stored chunk with a dictionary reset, a stored chunk without, then the end.
  Bytes stream = {0x01, 0x00, 0x04, 'h', 'e', 'l', 'l', 'o', 0x02, 0x00, 0x00, '!', 0x00};
  Bytes out = Lzma2Decode(stream, 6);
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello!");

  struct Bad {
    const char* why;
    Bytes stream;
  } bad[] = {
      {"first chunk keeps the dictionary", {0x02, 0x00, 0x00, 'x', 0x00}},
      {"LZMA chunk before any properties", {0x01, 0x00, 0x00, 'x', 0x80, 0x00, 0x00, 0x00, 0x05, 0, 0, 0, 0, 0, 0}},
      {"invalid control byte", {0x03, 0x00, 0x00, 'x', 0x00}},
      {"end before the declared size", {0x01, 0x00, 0x00, 'x', 0x00}},
      {"truncated chunk", {0x01, 0x00, 0x10, 'x'}},
      {"bad lc/lp/pb", {0xE0, 0x00, 0x00, 0x00, 0x05, 0xE1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Bad& b : bad) EXPECT_THROW(Lzma2Decode(b.stream, 2), oru::OruError) << b.why;
}

TEST(Lzma, PropertiesAreChecked) {
  Bytes some = {0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* why;
    uint64_t method;
    Bytes props;
    uint64_t out_size;
    int code;
  } cases[] = {
      {"lc/lp/pb byte out of range", oru::kMethodLzma, {225, 0, 0, 1, 0}, 10, oru::kErrData},
      {"short properties", oru::kMethodLzma, {93, 0, 0}, 10, oru::kErrData},
      {"LZMA2 dictionary byte out of range", oru::kMethodLzma2, {41}, 10, oru::kErrData},
      {"LZMA2 no properties", oru::kMethodLzma2, {}, 10, oru::kErrData},
      // A 4 GiB dictionary for a terabyte of output: refused, not allocated.
      {"absurd dictionary", oru::kMethodLzma, {93, 0xFF, 0xFF, 0xFF, 0xFF}, uint64_t(1) << 40, oru::kErrLimit},
      {"absurd LZMA2 dictionary", oru::kMethodLzma2, {40}, uint64_t(1) << 40, oru::kErrLimit},
  };
  for (const Case& c : cases) {
    try {
      auto factory = c.method == oru::kMethodLzma ? oru::NewLzmaDecoder : oru::NewLzma2Decoder;
      oru_test::Decode(factory, c.method, c.props, some, c.out_size);
      ADD_FAILURE() << c.why;
    } catch (const oru::OruError& e) {
      EXPECT_EQ(e.code(), c.code) << c.why;
    }
  }
  // A huge dictionary is fine when the output is small: the window follows the output.
  Bytes stored = {0x01, 0x00, 0x02, 'a', 'b', 'c', 0x00};
  EXPECT_EQ(Lzma2Decode(stored, 3, 40).size(), 3u);
}

}  // namespace
