/*
 * Decodes the picture bytes that a component's design kept among its unrecognised properties.
 * ComponentPicture picks Picture.Data or Glyph.Data, and ParsePictureData strips the optional
 * class name and the size prefix, leaving the graphic class and the image file bytes.
 */
#include "dialogs/PictureData.h"

#include <cstdint>

#include "common/Strings.h"

namespace tarn {

// With a class name, the first byte is its length. TIcon and TMetafile keep all remaining bytes;
// other classes read a 4-byte size and ignore any bytes past it.
std::optional<TPictureData> ParsePictureData(std::string_view data, bool withClassName) {
  TPictureData p{"TBitmap", {}};
  if (withClassName) {
    if (data.empty()) return std::nullopt;
    size_t n = static_cast<unsigned char>(data[0]);
    if (n == 0 || 1 + n > data.size()) return std::nullopt;
    p.graphicClass.assign(data.substr(1, n));
    data.remove_prefix(1 + n);
  }
  if (SameText(p.graphicClass, "TIcon") || SameText(p.graphicClass, "TMetafile")) {
    // Stored as the file alone.
    if (data.empty()) return std::nullopt;
    p.file.assign(data);
    return p;
  }
  if (data.size() < 4) return std::nullopt;
  // The top byte is widened to uint32_t before the shift by 24, so the shift never lands in an
  // int's sign bit.
  uint32_t size = static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8 |
                  static_cast<unsigned char>(data[2]) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(data[3])) << 24;
  data.remove_prefix(4);
  if (size == 0 || size > data.size()) return std::nullopt;
  p.file.assign(data.substr(0, size));
  return p;
}

// The first binary property with either name, in stored order, decides. A failed decode is
// returned as nullopt without looking further.
std::optional<TPictureData> ComponentPicture(const TModelComponent& c) {
  for (const auto& prop : c.UnknownProps()) {
    if (prop.value.type != ValueType::Binary) continue;
    if (SameText(prop.name, "Picture.Data")) return ParsePictureData(prop.value.text, true);
    if (SameText(prop.name, "Glyph.Data")) return ParsePictureData(prop.value.text, false);
  }
  return std::nullopt;
}

}  // namespace tarn
