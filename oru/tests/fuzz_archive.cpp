// libFuzzer target: an arbitrary byte string as a 7z archive, listed and extracted
// (streamed, up to an output cap) into a sink that checks every entry path the way
// extraction to disk does.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Archive.h"
#include "Extractor.h"

namespace {

// Passwords are always "pw"; the key is a cheap mix of the inputs, so encrypted
// headers and folders reach the AES and later decoders without the 2^19 hash rounds.
class CheapKeys : public oru::KeyProvider {
 public:
  bool GetPassword(std::string* password) override {
    *password = "pw";
    return true;
  }
  void DeriveKey(const std::string&, const std::vector<uint8_t>& salt, unsigned cycles, uint8_t key[32]) override {
    std::memset(key, int(cycles), 32);
    for (size_t i = 0; i < salt.size() && i < 32; ++i) key[i] ^= salt[i];
  }
};

// Discards the data, checking every entry path the way extraction to disk does. The
// output of one input is capped: past the cap the progress answer cancels the call, so
// archives that declare huge sizes are decoded (and their decoders exercised) up to
// the cap in bounded time and memory instead of being skipped.
class CappedSink : public oru::ExtractHandler {
 public:
  explicit CappedSink(uint64_t cap) : cap_(cap) {}
  void Directory(size_t, const oru::Entry& e) override { oru::SafeComponents(e.path); }
  bool Open(size_t, const oru::Entry& e) override {
    oru::SafeComponents(e.path);
    return true;
  }
  void Write(const uint8_t* data, size_t size) override {
    if (size) sum_ += data[0] + data[size - 1];
  }
  void Close(bool) override {}
  // Every entry is selected, so `done` counts all the data decoded so far.
  bool Progress(const oru::Entry&, uint64_t done, uint64_t) override { return done <= cap_; }
  unsigned sum_ = 0;

 private:
  uint64_t cap_;
};

// Bytes decoded per input before the sink cancels.
constexpr uint64_t kMaxFuzzOutput = uint64_t(8) << 20;

// Mutations nearly always break the header CRCs, which would stop every input at the
// first check; for inputs of odd length the CRCs are recomputed so that the parser and
// the decoders behind it get exercised too.
void FixHeaderCrcs(std::vector<uint8_t>& a) {
  if (a.size() < 32) return;
  uint64_t offset = 0, size = 0;
  for (int i = 7; i >= 0; --i) {
    offset = (offset << 8) | a[12 + i];
    size = (size << 8) | a[20 + i];
  }
  if (offset <= a.size() - 32 && size <= a.size() - 32 - offset) {
    uint32_t crc = oru::Crc32Update(0, a.data() + 32 + offset, size_t(size));
    for (int i = 0; i < 4; ++i) a[28 + i] = uint8_t(crc >> (8 * i));
  }
  uint32_t crc = oru::Crc32Update(0, a.data() + 12, 20);
  for (int i = 0; i < 4; ++i) a[8 + i] = uint8_t(crc >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  if (size & 1) FixHeaderCrcs(input);
  CheapKeys keys;
  oru::Archive archive;
  try {
    archive.Open(std::make_unique<oru::MemRandomAccess>(input.data(), input.size()), &keys);
  } catch (const oru::OruError&) {
    return 0;
  }
  CappedSink sink(kMaxFuzzOutput);
  try {
    archive.Extract({}, sink, &keys);
  } catch (const oru::OruError&) {
  }
  return 0;
}
