/*
 * MemRandomAccess reads copy from the block and stop at its end: with a size of 100, offset 90 and
 * a request for 20, ten bytes come back.
 */
#include "Platform.h"

#include <cstring>

namespace oru {

size_t MemRandomAccess::ReadAt(uint64_t offset, uint8_t* buf, size_t size) {
  if (offset >= size_) return 0;
  size_t left = size_t(size_ - offset);
  if (size > left) size = left;
  if (size) std::memcpy(buf, data_ + offset, size);
  return size;
}

}  // namespace oru
