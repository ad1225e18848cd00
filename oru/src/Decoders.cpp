// Chooses the decoder for a 7z method id.
#include "Codecs.h"

namespace oru {

// Checks the input count first: BCJ2 needs exactly four streams, every other method one, and a
// null input fails with kErrData before any decoder is built.
std::unique_ptr<InStream> CreateDecoder(DecoderArgs args) {
  const size_t want_inputs = args.method == kMethodBcj2 ? 4 : 1;
  if (args.inputs.size() != want_inputs)
    throw OruError(kErrData, "coder has the wrong number of input streams");
  for (auto& in : args.inputs)
    if (!in) throw OruError(kErrData, "coder input missing");
  switch (args.method) {
    case kMethodCopy:
      return NewCopyDecoder(args);
    case kMethodLzma:
      return NewLzmaDecoder(args);
    case kMethodLzma2:
      return NewLzma2Decoder(args);
    case kMethodDelta:
      return NewDeltaDecoder(args);
    case kMethodBcj2:
      return NewBcj2Decoder(args);
    case kMethodX86:
    case kMethodPpc:
    case kMethodIa64:
    case kMethodArm:
    case kMethodArmt:
    case kMethodSparc:
    case kMethodArm64:
    case kMethodRiscv:
    case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09:  // short ids of the same filters
      return NewBranchDecoder(args);
    case kMethodAes:
      return NewAesDecoder(args);
    case kMethodPpmd:
      return NewPpmdDecoder(args);
    case kMethodDeflate:
    case kMethodDeflate64:
      return NewDeflateDecoder(args);
    case kMethodBzip2:
      return NewBzip2Decoder(args);
    default:
      break;
  }
  // An unknown id is written as uppercase hex without leading zeros: digits come out lowest first
  // into tmp, then are copied back reversed, so 0x30101 gives tmp "10103" and hex "30101".
  char hex[32];
  static const char kDigits[] = "0123456789ABCDEF";
  int n = 0;
  uint64_t m = args.method;
  char tmp[17];
  // The do-while gives "0" for id zero, and sixteen digits cover any 64-bit id.
  do {
    tmp[n++] = kDigits[m & 15];
    m >>= 4;
  } while (m && n < 16);
  int k = 0;
  while (n) hex[k++] = tmp[--n];
  hex[k] = 0;
  throw OruError(kErrUnsupported, std::string("unsupported compression method ") + hex);
}

}  // namespace oru
