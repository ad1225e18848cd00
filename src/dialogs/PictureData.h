// The pictures of a design: the binary properties "Picture.Data" (an image
// control's picture: the graphic's class name as a length-prefixed text, then the
// graphic's own data) and "Glyph.Data" (a button's bitmap: its data alone). The
// data of the graphic classes the designs use is a 32-bit little-endian byte count
// followed by that many bytes of the file: a BMP file for TBitmap, a JPEG, GIF or
// PNG file for the others; an icon (TIcon) is the ICO file itself.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/Components.h"

namespace tarn {

struct TPictureData {
  std::string graphicClass;  // "TBitmap", "TJPEGImage", "TIcon", ... ("TBitmap" for a glyph)
  std::string file;          // the image file's bytes
};

// Decodes "Picture.Data" (withClassName) or "Glyph.Data"; nullopt when the data is
// cut short or empty (a design without a picture).
std::optional<TPictureData> ParsePictureData(std::string_view data, bool withClassName);

// The picture of a model component: its "Picture.Data" or "Glyph.Data" design
// property, decoded.
std::optional<TPictureData> ComponentPicture(const TModelComponent& c);

}  // namespace tarn
