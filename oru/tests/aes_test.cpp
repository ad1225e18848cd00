/*
 * Tests the AES-256 decryptor, its key derivation and the AES decoder. Known-answer vectors check
 * single blocks and CBC chaining on both code paths, switched with ForcePlainCode; the tests leave
 * it set to false so that later tests run the default path. Key derivation is checked in raw-key
 * mode and against a SHA-256 input built by hand. The decoder is then run through the fixture's
 * Decode, with TestKeys supplying passwords, on archives made by 7zz and on bad properties, a
 * missing password and short ciphertext.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Codecs.h"
#include "codec_fixture.h"
#include "codecs/aes.h"
#include "codecs/cpu.h"

#include <random>

namespace {

using oru_test::Bytes;
using oru_test::Hex;

TEST(Aes, Fips197AppendixC3) {
  Bytes key = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  Bytes cipher = Hex("8ea2b7ca516745bfeafc49904b496089");
  oru::Aes256Decryptor aes(key.data());
  uint8_t plain[16];
  aes.DecryptBlock(cipher.data(), plain);
  EXPECT_EQ(Bytes(plain, plain + 16), Hex("00112233445566778899aabbccddeeff"));
  // The same block through CBC with a zero chaining value, on both paths.
  for (bool plainCode : {true, false}) {
    oru::ForcePlainCode(plainCode);
    oru::Aes256Decryptor cbc(key.data());
    // A zero IV makes one-block CBC equal to plain block decryption, so the same known answer
    // applies. DecryptCbc decrypts in place and updates iv.
    Bytes data = cipher, iv(16, 0);
    cbc.DecryptCbc(iv.data(), data.data(), 1);
    EXPECT_EQ(data, Hex("00112233445566778899aabbccddeeff")) << plainCode;
  }
  oru::ForcePlainCode(false);
}

TEST(Aes, Sp80038aCbcAes256) {
  Bytes key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
  Bytes cipher = Hex(
      "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
      "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
  Bytes plain = Hex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  for (bool plainCode : {true, false}) {
    oru::ForcePlainCode(plainCode);
    oru::Aes256Decryptor aes(key.data());
    // All four blocks at once, and block by block with the chaining carried over.
    for (size_t step : {4, 1}) {
      Bytes data = cipher;
      Bytes chain = iv;
      // Step 4 decrypts all blocks in one call; step 1 makes four calls that pass chain from one
      // call to the next. Either way, chain must end holding the last ciphertext block, which is
      // the IV the next call would need.
      for (size_t b = 0; b < 4; b += step) aes.DecryptCbc(chain.data(), data.data() + 16 * b, step);
      EXPECT_EQ(data, plain) << plainCode;
      EXPECT_EQ(chain, Bytes(cipher.end() - 16, cipher.end())) << plainCode;
    }
  }
  oru::ForcePlainCode(false);
}

TEST(Aes, InstructionsAgreeWithThePlainCode) {
  // A fixed seed makes the random key, IV and 37 blocks the same on every run, so failures can be
  // reproduced. The reference result comes from the plain code only.
  std::mt19937 rng(197);
  Bytes key(32), iv(16), data(16 * 37);
  for (auto* b : {&key, &iv, &data})
    for (uint8_t& x : *b) x = uint8_t(rng());
  oru::ForcePlainCode(true);
  Bytes expected = data, chain = iv;
  oru::Aes256Decryptor(key.data()).DecryptCbc(chain.data(), expected.data(), 37);
  oru::ForcePlainCode(false);
  oru::Aes256Decryptor aes(key.data());
  // Runs of 4 blocks and the odd blocks after them, continued across calls.
  for (size_t step : {37, 5, 3, 1}) {
    Bytes got = data, c = iv;
    // min clamps the last call. For example, step 5 gives seven calls of 5 blocks, then b=35 gets
    // min(5, 2) = 2 blocks.
    for (size_t b = 0; b < 37; b += step) aes.DecryptCbc(c.data(), got.data() + 16 * b, std::min(step, 37 - b));
    EXPECT_EQ(got, expected) << step;
    EXPECT_EQ(c, Bytes(data.end() - 16, data.end())) << step;
  }
}

// For ASCII only: each byte is followed by a zero byte, which gives UTF-16LE.
Bytes Utf16(const std::string& ascii) {
  Bytes out;
  for (char c : ascii) {
    out.push_back(uint8_t(c));
    out.push_back(0);
  }
  return out;
}

TEST(Aes, RawKeyModeConcatenatesSaltAndPassword) {
  Bytes salt = {1, 2, 3};
  Bytes pw = Utf16("ab");
  uint8_t key[32];
  // cycles_power 0x3F selects raw mode: the salt and then the password are copied into the key and
  // padded with zeros. Here that is 3 + 4 = 7 bytes followed by 25 zeros.
  oru::DeriveAesKey(pw.data(), pw.size(), salt.data(), salt.size(), 0x3F, key);
  Bytes want = {1, 2, 3, 'a', 0, 'b', 0};
  want.resize(32);
  EXPECT_EQ(Bytes(key, key + 32), want);
  // Long input is cut at 32 bytes.
  Bytes long_pw = Utf16(std::string(40, 'z'));
  oru::DeriveAesKey(long_pw.data(), long_pw.size(), nullptr, 0, 0x3F, key);
  // Forty 'z' characters give 80 bytes, of which only the first 32 become the key.
  EXPECT_EQ(Bytes(key, key + 32), Bytes(long_pw.begin(), long_pw.begin() + 32));
}

TEST(Aes, DerivationHashesCounterAppendedRounds) {
  // Two rounds: SHA-256(salt pw 00..00 salt pw 01 00..00).
  Bytes salt = {9, 8};
  Bytes pw = Utf16("pw");
  Bytes msg;
  // Each round appends the salt, the password and an 8-byte little-endian round counter, so for
  // two rounds msg is 2 × (2 + 4 + 8) = 28 bytes. cycles_power 1 below means 2^1 = 2 rounds,
  // hashed as one message.
  for (uint8_t round = 0; round < 2; round++) {
    msg.insert(msg.end(), salt.begin(), salt.end());
    msg.insert(msg.end(), pw.begin(), pw.end());
    Bytes counter(8);
    counter[0] = round;
    msg.insert(msg.end(), counter.begin(), counter.end());
  }
  oru::Sha256 sha;
  sha.Update(msg.data(), msg.size());
  uint8_t want[32], key[32];
  sha.Final(want);
  oru::DeriveAesKey(pw.data(), pw.size(), salt.data(), salt.size(), 1, key);
  EXPECT_EQ(0, std::memcmp(want, key, 32));
}

// A KeyProvider for the tests. It counts GetPassword calls in asked, and a null password makes
// GetPassword return false, as when no password is given. DeriveKey encodes the password as
// UTF-16LE before deriving the key.
class TestKeys : public oru::KeyProvider {
 public:
  explicit TestKeys(const char* password) : password_(password) {}
  bool GetPassword(std::string* password) override {
    asked++;
    if (!password_) return false;
    *password = password_;
    return true;
  }
  void DeriveKey(const std::string& password, const std::vector<uint8_t>& salt, unsigned cycles_power,
                 uint8_t key[32]) override {
    Bytes pw = Utf16(password);
    oru::DeriveAesKey(pw.data(), pw.size(), salt.data(), salt.size(), cycles_power, key);
  }
  int asked = 0;
 private:
  const char* password_;
};

TEST(Aes, DecryptsArchiveMadeBy7zz) {
  if (!oru_test::Have7zz()) GTEST_SKIP() << "7zz not installed";
  // Sizes 1, 15, 16 and 17 sit around the 16-byte block size, and 100000 covers many blocks.
  // -mhe=off leaves the header unencrypted so the fixture can parse it.
  for (size_t size : {1, 15, 16, 17, 100000}) {
    Bytes data = oru_test::SampleData(size, unsigned(size));
    oru_test::Folder f = oru_test::Pack7z(data, "-m0=Copy -pSecret9 -mhe=off");
    const oru_test::Coder* aes = nullptr;
    for (const auto& c : f.coders)
      if (c.method == oru::kMethodAes) aes = &c;
    ASSERT_NE(aes, nullptr);
    TestKeys keys("Secret9");
    Bytes out = oru_test::Decode(oru::NewAesDecoder, oru::kMethodAes, aes->props, f.packed, aes->unpack_size, &keys);
    EXPECT_EQ(out, data) << size;
    EXPECT_EQ(keys.asked, 1);
    // A wrong password yields other bytes (the container's CRC check reports it).
    TestKeys wrong("secret9");
    EXPECT_NE(oru_test::Decode(oru::NewAesDecoder, oru::kMethodAes, aes->props, f.packed, aes->unpack_size, &wrong),
              data);
  }
}

TEST(Aes, RefusesMissingPasswordAndBadProperties) {
  Bytes packed(32);
  TestKeys none(nullptr);
  Bytes props = {0x13};  // 2^19 rounds, no salt, no IV
  try {
    // A provider that supplies no password must produce kErrPassword.
    oru_test::Decode(oru::NewAesDecoder, oru::kMethodAes, props, packed, 32, &none);
    FAIL() << "no exception";
  } catch (const oru::OruError& e) {
    EXPECT_EQ(e.code(), oru::kErrPassword);
  }
  TestKeys keys("x");
  struct Case {
    Bytes props;
    int code;
  } cases[] = {
      {{0xD3}, oru::kErrData},                   // salt and IV flagged, sizes missing
      {{0xD3, 0x00, 1}, oru::kErrData},          // one salt byte and one IV byte, IV missing
      {{0x13, 0x00}, oru::kErrData},             // trailing byte
      {{0x3E}, oru::kErrUnsupported},            // 2^62 rounds
  };
  for (const Case& c : cases) {
    try {
      oru_test::Decode(oru::NewAesDecoder, oru::kMethodAes, c.props, packed, 32, &keys);
      ADD_FAILURE() << "no exception";
    } catch (const oru::OruError& e) {
      EXPECT_EQ(e.code(), c.code);
    }
  }
  // Truncated ciphertext: fewer blocks than the output needs.
  Bytes raw = {0x3F};
  try {
    oru_test::Decode(oru::NewAesDecoder, oru::kMethodAes, raw, Bytes(16), 40, &keys);
    FAIL() << "no exception";
  } catch (const oru::OruError& e) {
    EXPECT_EQ(e.code(), oru::kErrData);
  }
}

}  // namespace
