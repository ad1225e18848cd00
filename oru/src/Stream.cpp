/*
 * ReadExact calls any stream's Read until the buffer is full and treats a zero return as truncated
 * data; MemInStream's Read copies bytes and moves its cursor forward.
 */
#include "Stream.h"

#include <cstring>

namespace oru {

void InStream::ReadExact(uint8_t* buf, size_t size) {
  while (size > 0) {
    size_t n = Read(buf, size);
    if (n == 0) throw OruError(kErrData, "unexpected end of data");
    buf += n;
    size -= n;
  }
}

size_t MemInStream::Read(uint8_t* buf, size_t size) {
  size_t left = static_cast<size_t>(end_ - p_);
  if (size > left) size = left;
  if (size) std::memcpy(buf, p_, size);
  p_ += size;
  return size;
}

}  // namespace oru
