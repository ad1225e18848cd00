// Temporary stand-ins for the Deflate and BZip2 decoders, which land separately.
// CMakeLists.txt defines ORU_STUB_DEFLATE / ORU_STUB_BZIP2 while their files are
// missing. Removed when both exist.
#include "Codecs.h"

namespace oru {

#ifdef ORU_STUB_DEFLATE
std::unique_ptr<InStream> NewDeflateDecoder(DecoderArgs&) {
  throw OruError(kErrUnsupported, "Deflate is not built yet");
}
#endif
#ifdef ORU_STUB_BZIP2
std::unique_ptr<InStream> NewBzip2Decoder(DecoderArgs&) { throw OruError(kErrUnsupported, "BZip2 is not built yet"); }
#endif

}  // namespace oru
