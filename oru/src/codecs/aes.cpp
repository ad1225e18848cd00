// 7z AES-256-CBC decoder (method 06F10701) and its key derivation.
#include "codecs/aes.h"

#include <cstring>
#include <vector>

#include "Codecs.h"
#include "codecs/cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define ORU_AES_NI 1
#endif

namespace oru {
namespace {

// Lookup tables built from GF(2^8) arithmetic rather than stored constants, shared by key setup
// and block decryption.
struct AesTables {
  uint8_t sbox[256];
  uint8_t inv_sbox[256];
  uint32_t td[4][256];  // inverse round: InvSubBytes + InvMixColumns, per byte position

  AesTables() {
    // GF(2^8) exponent and logarithm tables with generator 3.
    uint8_t exp[256], log[256] = {0};
    uint8_t x = 1;
    for (int i = 0; i < 255; i++) {
      exp[i] = x;
      log[x] = uint8_t(i);
      // Multiplying by the generator 3 is x·2 XOR x, where x·2 reduces by 0x1B when the top bit
      // overflows.
      uint8_t twice = uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
      x = uint8_t(twice ^ x);
    }
    exp[255] = exp[0];
    for (int v = 0; v < 256; v++) {
      // The multiplicative inverse is exp[-log v]; zero has no inverse and maps to zero.
      uint8_t inv = v ? exp[(255 - log[v]) % 255] : 0;
      uint8_t s = inv;
      // The S-box affine step XORs inv with its left rotations by 1 to 4 bits, then with 0x63, so
      // sbox[0] is 0x63.
      for (int r = 1; r <= 4; r++) s ^= uint8_t((inv << r) | (inv >> (8 - r)));
      s ^= 0x63;
      sbox[v] = s;
      inv_sbox[s] = uint8_t(v);
    }
    auto mul = [&](uint8_t a, uint8_t b) -> uint32_t {
      if (!a || !b) return 0;
      return exp[(log[a] + log[b]) % 255];
    };
    for (int v = 0; v < 256; v++) {
      uint8_t y = inv_sbox[v];
      // w holds the InvMixColumns coefficients 14, 9, 13, 11 for a byte in the column's top row;
      // td[k] is w rotated right by 8k bits for a byte in row k.
      uint32_t w = mul(y, 14) << 24 | mul(y, 9) << 16 | mul(y, 13) << 8 | mul(y, 11);
      for (int k = 0; k < 4; k++) td[k][v] = k ? (w >> (8 * k)) | (w << (32 - 8 * k)) : w;
    }
  }
};

const AesTables& Tables() {
  // Built once, on first use; C++11 makes the initialization of a local static thread-safe.
  static const AesTables tables;
  return tables;
}

// Words are big-endian, so byte 0 of a block is the top byte of a state word, matching the table
// layout.
inline uint32_t LoadBe(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void StoreBe(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

#ifdef ORU_AES_NI
// The encryption schedule `w` (big-endian words) as the instructions' decryption
// keys: round 14's key first, the inner ones through InvMixColumns (AESIMC), round
// 0's key last.
__attribute__((target("aes,sse2"))) void PrepareHardwareKeys(const uint32_t w[60], uint8_t keys[15 * 16]) {
  uint8_t bytes[16];
  for (int r = 0; r <= 14; r++) {
    for (int c = 0; c < 4; c++) StoreBe(bytes + 4 * c, w[4 * (14 - r) + c]);
    __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    if (r > 0 && r < 14) k = _mm_aesimc_si128(k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + 16 * r), k);
  }
}

__attribute__((target("aes,sse2"))) inline __m128i DecryptHardware(const __m128i k[15], __m128i x) {
  x = _mm_xor_si128(x, k[0]);
  // Thirteen full inverse rounds, then a final one without InvMixColumns: the 14 rounds of
  // AES-256.
  for (int r = 1; r < 14; r++) x = _mm_aesdec_si128(x, k[r]);
  return _mm_aesdeclast_si128(x, k[14]);
}

// CBC decryption four blocks at a time (the blocks do not depend on one another).
__attribute__((target("aes,sse2"))) void DecryptCbcHardware(const uint8_t keys[15 * 16], uint8_t iv[16], uint8_t* data,
                                                          size_t blocks) {
  __m128i k[15];
  for (int r = 0; r < 15; r++) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * r));
  __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
  auto* p = reinterpret_cast<__m128i*>(data);
  // Decryption is in place, so c0 to c3 are kept in registers: each block's plaintext needs the
  // previous ciphertext after those bytes have been overwritten.
  for (; blocks >= 4; blocks -= 4, p += 4) {
    const __m128i c0 = _mm_loadu_si128(p), c1 = _mm_loadu_si128(p + 1);
    const __m128i c2 = _mm_loadu_si128(p + 2), c3 = _mm_loadu_si128(p + 3);
    __m128i x0 = _mm_xor_si128(c0, k[0]), x1 = _mm_xor_si128(c1, k[0]);
    __m128i x2 = _mm_xor_si128(c2, k[0]), x3 = _mm_xor_si128(c3, k[0]);
    for (int r = 1; r < 14; r++) {
      x0 = _mm_aesdec_si128(x0, k[r]);
      x1 = _mm_aesdec_si128(x1, k[r]);
      x2 = _mm_aesdec_si128(x2, k[r]);
      x3 = _mm_aesdec_si128(x3, k[r]);
    }
    _mm_storeu_si128(p, _mm_xor_si128(_mm_aesdeclast_si128(x0, k[14]), prev));
    _mm_storeu_si128(p + 1, _mm_xor_si128(_mm_aesdeclast_si128(x1, k[14]), c0));
    _mm_storeu_si128(p + 2, _mm_xor_si128(_mm_aesdeclast_si128(x2, k[14]), c1));
    _mm_storeu_si128(p + 3, _mm_xor_si128(_mm_aesdeclast_si128(x3, k[14]), c2));
    prev = c3;
  }
  for (; blocks; blocks--, p++) {
    const __m128i c = _mm_loadu_si128(p);
    _mm_storeu_si128(p, _mm_xor_si128(DecryptHardware(k, c), prev));
    prev = c;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), prev);
}
#endif

}  // namespace

Aes256Decryptor::Aes256Decryptor(const uint8_t key[32]) {
  const AesTables& t = Tables();
  uint32_t w[60];
  // Key expansion grows the 8 key words to 60, which are 15 round keys of four words each.
  for (int i = 0; i < 8; i++) w[i] = LoadBe(key + 4 * i);
  auto sub_word = [&](uint32_t v) {
    return uint32_t(t.sbox[v >> 24]) << 24 | uint32_t(t.sbox[(v >> 16) & 0xFF]) << 16 |
           uint32_t(t.sbox[(v >> 8) & 0xFF]) << 8 | t.sbox[v & 0xFF];
  };
  uint8_t rcon = 1;
  for (int i = 8; i < 60; i++) {
    uint32_t temp = w[i - 1];
    // Every eighth word is rotated, substituted and XORed with rcon, which doubles in GF(2^8) from
    // 1 to 0x40 across i = 8 to 56; the extra substitution at i % 8 == 4 applies only to 256-bit
    // keys.
    if (i % 8 == 0) {
      temp = sub_word((temp << 8) | (temp >> 24)) ^ (uint32_t(rcon) << 24);
      rcon = uint8_t((rcon << 1) ^ ((rcon & 0x80) ? 0x1B : 0));
    } else if (i % 8 == 4) {
      temp = sub_word(temp);
    }
    w[i] = w[i - 8] ^ temp;
  }
#ifdef ORU_AES_NI
  if (UseAesInstructions()) {
    PrepareHardwareKeys(w, hw_keys_);
    hw_ = true;
  }
#endif
  // Equivalent inverse cipher: round keys in reverse order, the inner ones
  // passed through InvMixColumns.
  for (int r = 0; r <= 14; r++) {
    for (int c = 0; c < 4; c++) {
      uint32_t v = w[4 * (14 - r) + c];
      // Because inv_sbox undoes sbox, td[k][sbox[b]] is InvMixColumns of b alone, and XORing the
      // four lookups gives InvMixColumns of the whole word.
      if (r > 0 && r < 14)
        v = t.td[0][t.sbox[v >> 24]] ^ t.td[1][t.sbox[(v >> 16) & 0xFF]] ^
            t.td[2][t.sbox[(v >> 8) & 0xFF]] ^ t.td[3][t.sbox[v & 0xFF]];
      rk_[4 * r + c] = v;
    }
  }
}

void Aes256Decryptor::DecryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  const AesTables& t = Tables();
  const uint32_t* rk = rk_;
  uint32_t s0 = LoadBe(in) ^ rk[0], s1 = LoadBe(in + 4) ^ rk[1];
  uint32_t s2 = LoadBe(in + 8) ^ rk[2], s3 = LoadBe(in + 12) ^ rk[3];
  for (int r = 1; r < 14; r++) {
    rk += 4;
    // Each lookup performs InvSubBytes and InvMixColumns for one byte. Taking rows from s0, s3, s2
    // and s1 in turn is InvShiftRows: row k comes from the column k places before, wrapping
    // around.
    uint32_t t0 = t.td[0][s0 >> 24] ^ t.td[1][(s3 >> 16) & 0xFF] ^ t.td[2][(s2 >> 8) & 0xFF] ^ t.td[3][s1 & 0xFF] ^ rk[0];
    uint32_t t1 = t.td[0][s1 >> 24] ^ t.td[1][(s0 >> 16) & 0xFF] ^ t.td[2][(s3 >> 8) & 0xFF] ^ t.td[3][s2 & 0xFF] ^ rk[1];
    uint32_t t2 = t.td[0][s2 >> 24] ^ t.td[1][(s1 >> 16) & 0xFF] ^ t.td[2][(s0 >> 8) & 0xFF] ^ t.td[3][s3 & 0xFF] ^ rk[2];
    uint32_t t3 = t.td[0][s3 >> 24] ^ t.td[1][(s2 >> 16) & 0xFF] ^ t.td[2][(s1 >> 8) & 0xFF] ^ t.td[3][s0 & 0xFF] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  const uint8_t* is = t.inv_sbox;
  // The last round has no InvMixColumns: plain inverse S-box bytes in the same InvShiftRows order,
  // then the round-0 key.
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return (uint32_t(is[a >> 24]) << 24 | uint32_t(is[(b >> 16) & 0xFF]) << 16 |
            uint32_t(is[(c >> 8) & 0xFF]) << 8 | is[d & 0xFF]) ^ k;
  };
  StoreBe(out, last(s0, s3, s2, s1, rk[0]));
  StoreBe(out + 4, last(s1, s0, s3, s2, rk[1]));
  StoreBe(out + 8, last(s2, s1, s0, s3, rk[2]));
  StoreBe(out + 12, last(s3, s2, s1, s0, rk[3]));
}

void Aes256Decryptor::DecryptCbc(uint8_t iv[16], uint8_t* data, size_t blocks) const {
#ifdef ORU_AES_NI
  if (hw_) {
    DecryptCbcHardware(hw_keys_, iv, data, blocks);
    return;
  }
#endif
  uint8_t cipher[16], plain[16];
  for (; blocks; blocks--, data += 16) {
    // The ciphertext is copied first because the block is decrypted in place and the copy becomes
    // the next IV.
    std::memcpy(cipher, data, 16);
    DecryptBlock(cipher, plain);
    for (int i = 0; i < 16; i++) data[i] = plain[i] ^ iv[i];
    std::memcpy(iv, cipher, 16);
  }
}

void DeriveAesKey(const uint8_t* password, size_t password_size, const uint8_t* salt, size_t salt_size,
                  unsigned cycles_power, uint8_t key[32]) {
  // Cycles power 0x3F skips hashing: salt bytes, then password bytes, zero-filled up to 32 or cut
  // there. A 4-byte password with no salt leaves 28 zero bytes.
  if (cycles_power == 0x3F) {
    std::memset(key, 0, 32);
    size_t n = 0;
    for (size_t i = 0; i < salt_size && n < 32; i++) key[n++] = salt[i];
    for (size_t i = 0; i < password_size && n < 32; i++) key[n++] = password[i];
    return;
  }
  // One message buffer for all rounds; only the counter bytes change.
  std::vector<uint8_t> msg(salt_size + password_size + 8);
  if (salt_size) std::memcpy(msg.data(), salt, salt_size);
  if (password_size) std::memcpy(msg.data() + salt_size, password, password_size);
  uint8_t* counter = msg.data() + salt_size + password_size;
  const uint64_t rounds = uint64_t(1) << cycles_power;
  Sha256 sha;
  for (uint64_t round = 0; round < rounds; round++) {
    sha.Update(msg.data(), msg.size());
    // A little-endian increment with carry that stops at the first byte not wrapping to zero, so
    // eight FF bytes become all zeros.
    for (int i = 0; i < 8 && ++counter[i] == 0; i++) {
    }
  }
  // One SHA-256 digest over every round's message in sequence, not a chain of separate hashes.
  sha.Final(key);
}

namespace {

// Decrypts its input in batches of up to 64 KiB of CBC blocks and serves plaintext from that
// buffer, never more than out_size bytes in total.
class AesDecoder : public InStream {
 public:
  AesDecoder(std::unique_ptr<InStream> in, const uint8_t key[32], const uint8_t iv[16], uint64_t out_size)
      : in_(std::move(in)), aes_(key), left_(out_size), buf_(kBufSize) {
    std::memcpy(iv_, iv, 16);
  }

  size_t Read(uint8_t* out, size_t size) override {
    // left_ keeps back any decrypted bytes past the declared size.
    if (left_ == 0 || size == 0) return 0;
    if (pos_ == avail_) Fill();
    size_t n = avail_ - pos_;
    if (n > size) n = size;
    if (n > left_) n = size_t(left_);
    std::memcpy(out, buf_.data() + pos_, n);
    pos_ += n;
    left_ -= n;
    return n;
  }

 private:
  // A multiple of 16, so a full buffer always holds whole blocks and the CBC chain in iv_ carries
  // on unbroken across fills.
  static constexpr size_t kBufSize = 1 << 16;

  void Fill() {
    size_t have = 0;
    // Read may return short counts, so the loop keeps reading until the buffer is full or the
    // input ends.
    while (have < kBufSize) {
      size_t n = in_->Read(buf_.data() + have, kBufSize - have);
      if (n == 0) break;
      have += n;
    }
    size_t blocks = have / 16;
    // Fewer than 16 bytes left while output is still owed means the stream ended early.
    if (blocks == 0) throw OruError(kErrData, "encrypted data is truncated");
    // A partial block can only be the damaged end of the stream; it carries
    // no plaintext of its own.
    aes_.DecryptCbc(iv_, buf_.data(), blocks);
    pos_ = 0;
    avail_ = blocks * 16;
  }

  std::unique_ptr<InStream> in_;
  Aes256Decryptor aes_;
  uint8_t iv_[16];
  uint64_t left_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0, avail_ = 0;
};

}  // namespace

std::unique_ptr<InStream> NewAesDecoder(DecoderArgs& a) {
  if (a.inputs.size() != 1 || !a.inputs[0]) throw OruError(kErrData, "AES: wrong number of inputs");
  const std::vector<uint8_t>& p = a.props;
  unsigned cycles = 0;
  std::vector<uint8_t> salt;
  uint8_t iv[16] = {0};
  if (!p.empty()) {
    // The low six bits give the cycles power. Bit 7 adds one to the salt size and bit 6 adds one
    // to the IV size, on top of p[1]'s high and low nibbles. Bytes 0x53, 0x0F give power 19, no
    // salt and a 16-byte IV, 18 bytes in all.
    cycles = p[0] & 0x3F;
    if ((p[0] & 0xC0) == 0) {
      if (p.size() != 1) throw OruError(kErrData, "AES: bad properties");
    } else {
      if (p.size() < 2) throw OruError(kErrData, "AES: bad properties");
      size_t salt_size = ((p[0] >> 7) & 1) + (p[1] >> 4);
      // Each size is at most 1 + 15 = 16, so the IV fits in `iv`, and a shorter one leaves the
      // tail zero.
      size_t iv_size = ((p[0] >> 6) & 1) + (p[1] & 0x0F);
      if (p.size() != 2 + salt_size + iv_size) throw OruError(kErrData, "AES: bad properties");
      salt.assign(p.begin() + 2, p.begin() + 2 + salt_size);
      std::memcpy(iv, p.data() + 2 + salt_size, iv_size);
    }
  }
  // Limits the hashing work an archive can demand; the raw mode 0x3F costs nothing and is let
  // through.
  if (cycles > kMaxAesCyclesPower && cycles != 0x3F)
    throw OruError(kErrUnsupported, "AES: key derivation cost beyond limits");
  std::string password;
  // A missing key provider and a declined password request both end in the password error.
  if (!a.keys || !a.keys->GetPassword(&password)) throw OruError(kErrPassword, "a password is required");
  uint8_t key[32];
  a.keys->DeriveKey(password, salt, cycles, key);
  return std::make_unique<AesDecoder>(std::move(a.inputs[0]), key, iv, a.out_size);
}

}  // namespace oru
