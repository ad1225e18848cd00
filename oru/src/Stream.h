// Streams and errors shared by the 7z reader and its codecs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace oru {

// Error codes reported through GetLastArchiveError and orux's exit status (the code
// minus 1000); documented for callers in oru/dll/OruApi.h (ORU_E_...).
enum ErrorCode : int {
  kErrNone = 0,
  kErrGeneral = 1000,         // general failure
  kErrNotFound = 1001,        // archive file not found
  kErrIllegalPath = 1002,     // a target path names no entry of the archive
  kErrOpen = 1003,            // unsupported or damaged archive, or incorrect password for its header
  kErrData = 1004,            // corrupt data (decoder failure, CRC mismatch)
  kErrUnsafePath = 1005,      // an entry would land outside the target folder
  kErrCancelled = 1006,       // a callback asked to stop
  kErrWrite = 1007,           // an output file or folder could not be written (also: a link in the way)
  kErrUnsupported = 1008,     // a method this library does not decode
  kErrPassword = 1009,        // encrypted content and no (or a wrong) password
  kErrLimit = 1010,           // a size or count beyond this library's limits
};

class OruError : public std::runtime_error {
 public:
  OruError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
 private:
  int code_;
};

// Pull stream: Read fills up to `size` bytes and returns how many it wrote;
// 0 means the end of the stream. Corrupt input throws OruError(kErrData, ...).
class InStream {
 public:
  virtual ~InStream() = default;
  virtual size_t Read(uint8_t* buf, size_t size) = 0;
  // Reads exactly `size` bytes or throws OruError(kErrData) at a premature end.
  void ReadExact(uint8_t* buf, size_t size);
};

// A stream over a memory block (not owned).
class MemInStream : public InStream {
 public:
  MemInStream(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  size_t Read(uint8_t* buf, size_t size) override;
 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace oru
