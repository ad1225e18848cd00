// Decoder factory: one decoder per 7z coder, chained as pull streams.
#pragma once
#include "Stream.h"

namespace oru {

// 7z method identifiers (big-endian bytes of the method id, as a number).
enum MethodId : uint64_t {
  kMethodCopy = 0x00,
  kMethodDelta = 0x03,
  kMethodX86 = 0x03030103,     // BCJ
  kMethodBcj2 = 0x0303011B,
  kMethodPpc = 0x03030205,
  kMethodIa64 = 0x03030401,
  kMethodArm = 0x03030501,
  kMethodArmt = 0x03030701,
  kMethodSparc = 0x03030805,
  kMethodArm64 = 0x0A,
  kMethodRiscv = 0x0B,
  kMethodLzma = 0x030101,
  kMethodLzma2 = 0x21,
  kMethodPpmd = 0x030401,
  kMethodDeflate = 0x040108,
  kMethodDeflate64 = 0x040109,
  kMethodBzip2 = 0x040202,
  kMethodAes = 0x06F10701,
};

// Supplies the password (ANSI) the first time an encrypted coder needs it, and
// caches derived AES keys by (password, salt, cycle count) for one archive call.
class KeyProvider {
 public:
  virtual ~KeyProvider() = default;
  // Returns false when there is no password.
  virtual bool GetPassword(std::string* password) = 0;
  // Derives (or returns the cached) 32-byte AES key.
  virtual void DeriveKey(const std::string& password, const std::vector<uint8_t>& salt,
                         unsigned cycles_power, uint8_t key[32]) = 0;
};

struct DecoderArgs {
  uint64_t method = 0;
  std::vector<uint8_t> props;
  // Inputs in the coder's in-stream order (BCJ2 has four; all others one).
  std::vector<std::unique_ptr<InStream>> inputs;
  uint64_t out_size = 0;       // exact unpacked size of this coder's output
  KeyProvider* keys = nullptr; // for AES
};

// Creates the decoder; throws OruError(kErrUnsupported) for an unknown method and
// OruError(kErrData / kErrLimit) for bad properties (for example a dictionary
// larger than kMaxDictionary).
std::unique_ptr<InStream> CreateDecoder(DecoderArgs args);

// Largest dictionary or model size accepted from an archive (bounded memory).
constexpr uint64_t kMaxDictionary = uint64_t(1536) << 20;

// Individual decoder constructors, one per codec file (src/codecs/*.cpp).
std::unique_ptr<InStream> NewCopyDecoder(DecoderArgs& a);
std::unique_ptr<InStream> NewLzmaDecoder(DecoderArgs& a);
std::unique_ptr<InStream> NewLzma2Decoder(DecoderArgs& a);
std::unique_ptr<InStream> NewBranchDecoder(DecoderArgs& a);   // x86, ARM, ARMT, ARM64, RISC-V, PPC, SPARC, IA64
std::unique_ptr<InStream> NewDeltaDecoder(DecoderArgs& a);
std::unique_ptr<InStream> NewBcj2Decoder(DecoderArgs& a);
std::unique_ptr<InStream> NewAesDecoder(DecoderArgs& a);
std::unique_ptr<InStream> NewPpmdDecoder(DecoderArgs& a);
std::unique_ptr<InStream> NewDeflateDecoder(DecoderArgs& a);  // Deflate and Deflate64
std::unique_ptr<InStream> NewBzip2Decoder(DecoderArgs& a);

// CRC-32 (IEEE, reflected, as 7z uses it).
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size);  // crc starts at 0
// SHA-256 (FIPS 180-4).
class Sha256 {
 public:
  Sha256();
  void Update(const uint8_t* data, size_t size);
  void Final(uint8_t digest[32]);
 private:
  uint32_t h_[8];
  uint8_t buf_[64];
  uint64_t len_;
  size_t fill_;
};

}  // namespace oru
