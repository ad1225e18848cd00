// Copy (stored) coder: passes its input through, exactly out_size bytes.
#include "Codecs.h"

namespace oru {

namespace {

class CopyDecoder : public InStream {
 public:
  CopyDecoder(std::unique_ptr<InStream> in, uint64_t size) : in_(std::move(in)), left_(size) {}
  size_t Read(uint8_t* buf, size_t size) override {
    // Serves at most left_ bytes in total; if the source returns 0 before that, the data is short,
    // and this throws rather than returning a short stream.
    if (left_ == 0) return 0;
    if (size > left_) size = size_t(left_);
    size_t n = in_->Read(buf, size);
    if (n == 0) throw OruError(kErrData, "stored data is truncated");
    left_ -= n;
    return n;
  }
 private:
  std::unique_ptr<InStream> in_;
  uint64_t left_;
};

}  // namespace

std::unique_ptr<InStream> NewCopyDecoder(DecoderArgs& a) {
  return std::make_unique<CopyDecoder>(std::move(a.inputs[0]), a.out_size);
}

}  // namespace oru
