#include <gtest/gtest.h>

#include <string>

#include "Codecs.h"
#include "codec_fixture.h"

namespace {

using oru_test::Bytes;

// Builds Deflate bit streams by hand: fields least significant bit first,
// Huffman codes most significant bit first.
class BitWriter {
 public:
  void Bits(uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; i++) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, unsigned len) {
    for (unsigned i = len; i-- > 0;) Bit((code >> i) & 1);
  }
  // Fixed-code literal/length symbol.
  void Fixed(unsigned sym) {
    if (sym < 144) Code(0x30 + sym, 8);
    else if (sym < 256) Code(0x190 + sym - 144, 9);
    else if (sym < 280) Code(sym - 256, 7);
    else Code(0xC0 + sym - 280, 8);
  }
  void Byte(uint8_t b) {
    while (nbits_ % 8) Bit(0);
    out_.push_back(b);
    nbits_ += 8;
  }
  Bytes Done() const { return out_; }
 private:
  void Bit(unsigned b) {
    if (nbits_ % 8 == 0) out_.push_back(0);
    out_.back() |= uint8_t(b << (nbits_ % 8));
    nbits_++;
  }
  Bytes out_;
  size_t nbits_ = 0;
};

Bytes Inflate(const Bytes& packed, uint64_t size, bool deflate64 = false) {
  uint64_t m = deflate64 ? oru::kMethodDeflate64 : oru::kMethodDeflate;
  return oru_test::Decode(oru::NewDeflateDecoder, m, {}, packed, size);
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Deflate, StoredBlocks) {
  BitWriter w;
  w.Bits(0, 1);  // not final
  w.Bits(0, 2);  // stored
  for (uint8_t b : {5, 0, 0xFA, 0xFF}) w.Byte(b);
  for (char c : std::string("hello")) w.Byte(uint8_t(c));
  w.Bits(1, 1);
  w.Bits(0, 2);
  for (uint8_t b : {0, 0, 0xFF, 0xFF}) w.Byte(b);  // empty final block
  EXPECT_EQ(Inflate(w.Done(), 5), Str("hello"));
  // Asking for fewer bytes stops there.
  EXPECT_EQ(Inflate(w.Done(), 3), Str("hel"));
}

TEST(Deflate, FixedBlockFromZlib) {
  // zlib, raw stream, Z_FIXED strategy.
  Bytes packed = oru_test::Hex("73494dcb492c495548cbac484d5148cac94fced6c1c9510400");
  EXPECT_EQ(Inflate(packed, 46), Str("Deflate fixed block, fixed block, fixed block!"));
}

TEST(Deflate, Deflate64LongLengthAndFarDistances) {
  // 'a', then length code 285 with 16 extra bits (3 + 997), distance 1.
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(1, 2);
  w.Fixed('a');
  w.Fixed(285);
  w.Bits(997, 16);
  w.Code(0, 5);
  w.Fixed(256);
  EXPECT_EQ(Inflate(w.Done(), 1001, true), Bytes(1001, 'a'));

  // Distance code 30 (32769 + 14 extra bits) reaches back over 32 KiB.
  BitWriter far;
  far.Bits(1, 1);
  far.Bits(1, 2);
  far.Fixed('x');
  far.Fixed(285);
  far.Bits(40000 - 3, 16);  // 40000 more 'x'
  far.Code(0, 5);
  far.Fixed('y');
  far.Fixed(257);           // length 3
  far.Code(30, 5);          // distance 32769 + extra
  far.Bits(100, 14);        // 32869 back from position 40002
  far.Fixed(256);
  Bytes out = Inflate(far.Done(), 40005, true);
  ASSERT_EQ(out.size(), 40005u);
  EXPECT_EQ(out[40001], 'y');
  EXPECT_EQ(Bytes(out.begin() + 40002, out.end()), Bytes(3, 'x'));
  // The same code is invalid in plain Deflate.
  EXPECT_THROW(Inflate(far.Done(), 40005, false), oru::OruError);
}

Bytes DynamicHeaderWithLengths(const std::vector<unsigned>& clen3) {
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(2, 2);
  w.Bits(0, 5);                  // 257 literal/length codes
  w.Bits(0, 5);                  // 1 distance code
  w.Bits(unsigned(clen3.size()) - 4, 4);
  for (unsigned v : clen3) w.Bits(v, 3);
  w.Bits(0, 32);
  return w.Done();
}

void ExpectCorrupt(const Bytes& packed, uint64_t size, bool deflate64 = false) {
  try {
    Inflate(packed, size, deflate64);
    ADD_FAILURE() << "no exception";
  } catch (const oru::OruError& e) {
    EXPECT_EQ(e.code(), oru::kErrData);
  }
}

TEST(Deflate, RejectsCorruptStreams) {
  // Over-subscribed code length code: every length 1.
  ExpectCorrupt(DynamicHeaderWithLengths(std::vector<unsigned>(19, 1)), 10);
  // Repeat code 16 with no previous length: only symbol 16 has a code.
  ExpectCorrupt(DynamicHeaderWithLengths({1, 0, 0, 0}), 10);

  BitWriter far;  // a match before the start of the data
  far.Bits(1, 1);
  far.Bits(1, 2);
  far.Fixed(257);
  far.Code(0, 5);
  far.Fixed(256);
  ExpectCorrupt(far.Done(), 3);

  BitWriter reserved;
  reserved.Bits(1, 1);
  reserved.Bits(3, 2);
  ExpectCorrupt(reserved.Done(), 1);

  BitWriter bad_len;  // stored length check fails
  bad_len.Bits(1, 1);
  bad_len.Bits(0, 2);
  for (uint8_t b : {5, 0, 0xFA, 0xFE, 1, 2, 3, 4, 5}) bad_len.Byte(b);
  ExpectCorrupt(bad_len.Done(), 5);

  BitWriter code286;  // literal/length codes 286 and 287 do not exist
  code286.Bits(1, 1);
  code286.Bits(1, 2);
  code286.Fixed(286);
  ExpectCorrupt(code286.Done(), 5);

  // The stream ends (final block done) before the expected size.
  Bytes packed = oru_test::Hex("73494dcb492c495548cbac484d5148cac94fced6c1c9510400");
  ExpectCorrupt(packed, 47);
  // Truncated input.
  ExpectCorrupt(Bytes(packed.begin(), packed.begin() + 10), 46);
}

TEST(Deflate, DecodesArchivesMadeBy7zz) {
  if (!oru_test::Have7zz()) GTEST_SKIP() << "7zz not installed";
  Bytes mixed = oru_test::SampleData(3000000, 21);
  Bytes runs(450000, 'z');  // long runs: Deflate64's long lengths
  std::fill(runs.begin(), runs.begin() + 200000, 0);
  std::copy(mixed.begin(), mixed.begin() + 100000, runs.begin() + 200000);
  // Incompressible stretches between text: stored blocks amid coded ones.
  Bytes noise;
  uint32_t x = 22;
  for (int part = 0; part < 6; part++) {
    for (int i = 0; i < 70000; i++) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      noise.push_back(uint8_t(x >> 11));
    }
    noise.insert(noise.end(), mixed.begin() + part * 30011, mixed.begin() + part * 30011 + 20000 + part * 7);
  }
  struct Case {
    const char* switches;
    const Bytes* data;
  } cases[] = {
      {"-m0=Deflate -mx=1", &mixed},   {"-m0=Deflate -mx=9", &mixed},   {"-m0=Deflate64 -mx=5", &mixed},
      {"-m0=Deflate64 -mx=9", &runs},  {"-m0=Deflate -mx=9", &runs},    {"-m0=Deflate -mx=5", &noise},
      {"-m0=Deflate64 -mx=1", &noise},
  };
  for (const Case& c : cases) {
    oru_test::Folder f = oru_test::Pack7z(*c.data, c.switches);
    ASSERT_EQ(f.coders.size(), 1u);
    Bytes out = oru_test::Decode(oru::NewDeflateDecoder, f.coders[0].method, f.coders[0].props, f.packed,
                                 c.data->size());
    ASSERT_EQ(out.size(), c.data->size()) << c.switches;
    EXPECT_TRUE(out == *c.data) << c.switches;
  }
}

}  // namespace
