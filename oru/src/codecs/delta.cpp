// Delta filter: each byte was stored as its difference to the byte `distance` earlier.
#include "Codecs.h"

namespace oru {

namespace {

// Undoes the delta filter lazily as bytes are read and stops after out_size bytes. The 256-byte
// ring history_ keeps the latest outputs, so any distance from 1 to 256 can be looked up.
class DeltaDecoder : public InStream {
 public:
  DeltaDecoder(std::unique_ptr<InStream> in, unsigned distance, uint64_t out_size)
      : in_(std::move(in)), distance_(distance), left_(out_size) {}
  size_t Read(uint8_t* buf, size_t size) override {
    if (left_ == 0) return 0;
    if (size > left_) size = size_t(left_);
    size_t n = in_->Read(buf, size);
    if (n == 0) throw OruError(kErrData, "delta data is truncated");
    unsigned h = index_;
    for (size_t i = 0; i < n; ++i) {
      // Adds the output from distance_ positions back. Before that many bytes exist, the zeroed
      // history supplies 0. With distance 1, stored bytes 5, 1, 1 decode to 5, 6, 7.
      uint8_t v = uint8_t(buf[i] + history_[(h - distance_) & 0xFF]);
      history_[h & 0xFF] = v;
      buf[i] = v;
      ++h;
    }
    index_ = h & 0xFF;
    left_ -= n;
    return n;
  }
 private:
  std::unique_ptr<InStream> in_;
  unsigned distance_;
  uint64_t left_;
  uint8_t history_[256] = {};
  unsigned index_ = 0;
};

}  // namespace

std::unique_ptr<InStream> NewDeltaDecoder(DecoderArgs& a) {
  if (a.props.size() != 1) throw OruError(kErrData, "bad delta properties");
  // The property byte holds distance minus one.
  return std::make_unique<DeltaDecoder>(std::move(a.inputs[0]), unsigned(a.props[0]) + 1, a.out_size);
}

}  // namespace oru
