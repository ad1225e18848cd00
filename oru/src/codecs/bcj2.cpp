// BCJ2: x86 code split into four streams. The main stream holds the code with the
// CALL (E8), JMP (E9) and Jcc (0F 8x) operands taken out; a range-coded bit per such
// opcode says whether its absolute target follows in the call or jump stream.
#include <cstring>

#include "Codecs.h"
#include "codecs/scan.h"

namespace oru {

namespace {

class ByteSource {
 public:
  explicit ByteSource(std::unique_ptr<InStream> in) : in_(std::move(in)), buf_(kSize) {}
  // -1 at the end of the stream.
  int Next() {
    if (p_ == end_ && !Refill()) return -1;
    return *p_++;
  }
  // Copies up to `size` bytes; returns the count (0 at the end).
  size_t Take(uint8_t* out, size_t size) {
    if (p_ == end_ && !Refill()) return 0;
    size_t n = size_t(end_ - p_);
    if (n > size) n = size;
    std::memcpy(out, p_, n);
    p_ += n;
    return n;
  }
  bool Refill() {
    size_t n = in_->Read(buf_.data(), kSize);
    p_ = buf_.data();
    end_ = p_ + n;
    return n != 0;
  }
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;

 private:
  static constexpr size_t kSize = size_t(1) << 16;
  std::unique_ptr<InStream> in_;
  std::vector<uint8_t> buf_;
};

class Bcj2Decoder : public InStream {
 public:
  Bcj2Decoder(std::vector<std::unique_ptr<InStream>> inputs, uint64_t out_size)
      : main_(std::move(inputs[0])), call_(std::move(inputs[1])), jump_(std::move(inputs[2])),
        rc_(std::move(inputs[3])), left_(out_size), total_(out_size) {
    for (auto& p : probs_) p = 1024;
  }

  size_t Read(uint8_t* out, size_t size) override {
    if (left_ == 0 || size == 0) return 0;
    if (!started_) {
      code_ = 0;
      range_ = 0xFFFFFFFF;
      for (int i = 0; i < 5; ++i) {
        int b = rc_.Next();
        if (b < 0) throw OruError(kErrData, "BCJ2 data is truncated");
        if (i == 0 && b != 0) throw OruError(kErrData, "corrupt BCJ2 data");
        code_ = (code_ << 8) | uint32_t(b);
      }
      started_ = true;
    }
    if (size > left_) size = size_t(left_);
    size_t done = 0;
    // Operand bytes of a converted branch not handed out yet.
    while (pending_n_ > 0 && done < size) {
      out[done++] = pending_[4 - pending_n_];
      --pending_n_;
    }
    while (done < size) {
      // Plain bytes up to the next branch opcode, copied as one run.
      if (main_.p_ == main_.end_ && !main_.Refill()) throw OruError(kErrData, "BCJ2 data is truncated");
      size_t avail = size_t(main_.end_ - main_.p_);
      if (avail > size - done) avail = size - done;
      size_t run = scan_(main_.p_, avail, prev_);
      if (run != 0) {
        std::memcpy(out + done, main_.p_, run);
        prev_ = main_.p_[run - 1];
        main_.p_ += run;
        done += run;
        out_pos_ += run;
        if (run == avail) continue;
      }
      // The branch opcode itself.
      const uint8_t b = *main_.p_++;
      out[done++] = b;
      ++out_pos_;
      if (out_pos_ == out_total()) break;
      uint16_t* prob = b == 0xE8 ? &probs_[prev_] : (b == 0xE9 ? &probs_[256] : &probs_[257]);
      if (!DecodeBit(prob)) {
        prev_ = uint8_t(b);
        continue;
      }
      ByteSource& src = b == 0xE8 ? call_ : jump_;
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) {
        int c = src.Next();
        if (c < 0) throw OruError(kErrData, "BCJ2 data is truncated");
        v = (v << 8) | uint32_t(c);
      }
      uint32_t dest = v - uint32_t(out_pos_ + 4);
      for (int i = 0; i < 4; ++i) pending_[i] = uint8_t(dest >> (8 * i));
      pending_n_ = 4;
      out_pos_ += 4;
      prev_ = uint8_t(dest >> 24);
      while (pending_n_ > 0 && done < size) {
        out[done++] = pending_[4 - pending_n_];
        --pending_n_;
      }
    }
    left_ -= done;
    return done;
  }

 private:
  uint64_t out_total() const { return total_; }

  bool DecodeBit(uint16_t* prob) {
    if (range_ < (1u << 24)) {
      int b = rc_.Next();
      range_ <<= 8;
      code_ = (code_ << 8) | uint32_t(b < 0 ? 0 : b);
      if (b < 0 && ++overrun_ > 4) throw OruError(kErrData, "BCJ2 data is truncated");
    }
    uint32_t bound = (range_ >> 11) * *prob;
    if (code_ < bound) {
      range_ = bound;
      *prob = uint16_t(*prob + ((2048 - *prob) >> 5));
      return false;
    }
    range_ -= bound;
    code_ -= bound;
    *prob = uint16_t(*prob - (*prob >> 5));
    return true;
  }

  ByteSource main_, call_, jump_, rc_;
  uint64_t left_;
  uint64_t total_;
  uint64_t out_pos_ = 0;
  uint16_t probs_[258];
  uint32_t range_ = 0, code_ = 0;
  uint8_t prev_ = 0;
  uint8_t pending_[4] = {};
  int pending_n_ = 0;
  int overrun_ = 0;
  bool started_ = false;
  const BranchScan scan_ = PickBranchScan();
};

}  // namespace

std::unique_ptr<InStream> NewBcj2Decoder(DecoderArgs& a) {
  auto d = std::make_unique<Bcj2Decoder>(std::move(a.inputs), a.out_size);
  return d;
}

}  // namespace oru
