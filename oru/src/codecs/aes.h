// AES-256 decryption (FIPS-197) and the 7z AES key derivation.
#pragma once
#include <cstddef>
#include <cstdint>

namespace oru {

// AES-256 decryption with precomputed round keys.
class Aes256Decryptor {
 public:
  explicit Aes256Decryptor(const uint8_t key[32]);
  void DecryptBlock(const uint8_t in[16], uint8_t out[16]) const;
  // CBC mode in place over `blocks` 16-byte blocks; `iv` is updated so that
  // consecutive calls continue one stream.
  void DecryptCbc(uint8_t iv[16], uint8_t* data, size_t blocks) const;

 private:
  uint32_t rk_[60];
  // With the processor's AES instructions: the 15 decryption round keys as bytes
  // (the last encryption key first, the inner ones through InvMixColumns).
  bool hw_ = false;
  uint8_t hw_keys_[15 * 16];
};

// The 7z key: SHA-256 over 2^cycles_power repetitions of
// salt + password + 64-bit little-endian counter; cycles_power 0x3F means the
// key is salt + password themselves (zero-padded or cut to 32 bytes).
// `password` is the UTF-16LE text of the password.
void DeriveAesKey(const uint8_t* password, size_t password_size, const uint8_t* salt, size_t salt_size,
                  unsigned cycles_power, uint8_t key[32]);

// Largest cycles power accepted from an archive (the raw 0x3F mode aside).
constexpr unsigned kMaxAesCyclesPower = 24;

}  // namespace oru
