// Pictures of designs: the binary Picture.Data and Glyph.Data properties.
#include <gtest/gtest.h>

#include "FormText.h"
#include "dialogs/PictureData.h"

using namespace tarn;

namespace {
std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
}  // namespace

// bmp is "BM" plus 60 bytes, 62 bytes in all, so Le32(62) is an exact count for it and Le32(63)
// runs one byte past the end of the data.
TEST(PictureData, DecodesTheGraphicAndRefusesCutData) {
  const std::string bmp = "BM" + std::string(60, 'x');
  struct Case {
    std::string data;
    // When false the data starts straight at the count with no class name, and the expected class
    // is then TBitmap; a TIcon carries no count, so everything after its name is the file.
    bool withClass;
    std::optional<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"\x07TBitmap" + Le32(62) + bmp, true, std::make_pair(std::string("TBitmap"), bmp)},
      {"\x0ATJPEGImage" + Le32(3) + "abcTRAILING", true, std::make_pair(std::string("TJPEGImage"), std::string("abc"))},
      {Le32(62) + bmp, false, std::make_pair(std::string("TBitmap"), bmp)},
      {"\x05TIcon" + std::string("ICOFILE"), true, std::make_pair(std::string("TIcon"), std::string("ICOFILE"))},
      {"\x07TBitmap" + Le32(63) + bmp, true, std::nullopt},  // the count runs past the data
      {"\x07TBitm", true, std::nullopt},                     // the class name is cut
      {"\x07TBitmap" + Le32(0), true, std::nullopt},         // no picture
      {"", true, std::nullopt},
      {"\x01", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto p = ParsePictureData(c.data, c.withClass);
    // The data holds binary bytes, so only its size is printed when a case fails; ASSERT keeps the
    // case from reading a picture that was never returned.
    ASSERT_EQ(p.has_value(), c.want.has_value()) << c.data.size();
    if (p) {
      EXPECT_EQ(p->graphicClass, c.want->first);
      EXPECT_EQ(p->file, c.want->second);
    }
  }
}

TEST(PictureData, FoundOnTheComponentOfADesign) {
  // The hex text of Logo's Picture.Data is expected to parse to a TBitmap whose file is the six
  // bytes checked below; Plain has no Picture.Data at all.
  auto form = BuildModelForm(ParseFormText(
      "object F: TPoolTemplate\n"
      "  object Logo: TImage\n    Left = 1\n    Top = 1\n    Width = 2\n    Height = 2\n"
      "    Picture.Data = {\n      07544269746D617006000000424D00000000}\n  end\n"
      "  object Plain: TImage\n  end\nend\n"));
  // Model(0) is Logo and Model(1) is Plain, in the order the objects appear in the text.
  auto p = ComponentPicture(*form->Model(0));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->graphicClass, "TBitmap");
  EXPECT_EQ(p->file, std::string("BM\0\0\0\0", 6));
  EXPECT_FALSE(ComponentPicture(*form->Model(1)));
}
