/*
 * Checks oru::Sha256 against known digests, between the plain code and the processor's SHA
 * instructions, and around the padding limit. Digest feeds a message in slices of a chosen size,
 * and the tests set ForcePlainCode before hashing to choose the path.
 */
#include <gtest/gtest.h>

#include <string>

#include <random>

#include "Codecs.h"
#include "codec_fixture.h"
#include "codecs/cpu.h"

namespace {

using oru_test::Bytes;
using oru_test::Hex;

// Slices are min(piece, remaining): 100 bytes with piece 63 go in as 63, then 37; an empty message
// reaches Final with no Update.
Bytes Digest(const std::string& msg, size_t piece) {
  oru::Sha256 sha;
  for (size_t i = 0; i < msg.size(); i += piece)
    sha.Update(reinterpret_cast<const uint8_t*>(msg.data()) + i, std::min(piece, msg.size() - i));
  Bytes d(32);
  sha.Final(d.data());
  return d;
}

struct Vector {
  std::string message;
  const char* digest;
};

TEST(Sha256, Fips180Examples) {
  const Vector vectors[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e60 39a33ce45964ff2167f6ecedd419db06c1"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Through the plain code and, where the processor has them, the SHA instructions.
  for (bool plain : {true, false}) {
    oru::ForcePlainCode(plain);
    for (const Vector& v : vectors) {
      std::string hex = v.digest;
      // Spaces in the expected text are stripped before it is turned into bytes.
      hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
      // Whole message at once and in pieces that straddle block boundaries.
      for (size_t piece : {size_t(1) << 30, size_t(1), size_t(63), size_t(65)})
        EXPECT_EQ(Digest(v.message, piece), Hex(hex))
            << v.message.substr(0, 20) << " piece " << piece << (plain ? " plain" : "");
    }
  }
  oru::ForcePlainCode(false);
}

TEST(Sha256, InstructionsAgreeWithThePlainCode) {
  std::mt19937 rng(256);
  // 55 bytes still fit the 0x80 byte and the 8-byte length in one 64-byte block while 56 do not,
  // and 119 is the last length that pads into two blocks.
  for (size_t len : {0, 1, 55, 56, 64, 119, 128, 1000, 4099}) {
    std::string msg(len, '\0');
    for (char& c : msg) c = char(rng());
    oru::ForcePlainCode(true);
    Bytes plain = Digest(msg, 1 << 20);
    oru::ForcePlainCode(false);
    EXPECT_EQ(Digest(msg, 1 << 20), plain) << len;
    EXPECT_EQ(Digest(msg, 7), plain) << len;
  }
}

TEST(Sha256, PaddingBoundaries) {
  // Lengths around the 56-byte padding limit must differ from each other and
  // agree between one-shot and byte-wise hashing.
  std::vector<Bytes> seen;
  // 81 lengths; each digest is checked against its byte-by-byte form and against every earlier
  // one.
  for (size_t len = 50; len <= 130; len++) {
    std::string msg(len, 'x');
    Bytes d = Digest(msg, 1 << 20);
    EXPECT_EQ(d, Digest(msg, 1));
    for (const Bytes& s : seen) EXPECT_NE(d, s);
    seen.push_back(d);
  }
}

}  // namespace
