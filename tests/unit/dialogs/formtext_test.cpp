// The text form: what Free Pascal's converter cannot check (the extensions and
// the error reports); the byte-for-byte agreement is the formc_fpc test.
#include <gtest/gtest.h>

#include "FormText.h"

namespace tarn {
namespace {

TEST(FormText, ExtensionsReadBack) {
  const char* text = R"(object F: TForm
  S = 2.5s
  C = -12.3456c
  D = 45000.25d
  Items = <
    item [3]
      X = 1
    end>
end
)";
  DesignComponent root = ParseFormText(text);
  ASSERT_EQ(root.props.size(), 4u);
  EXPECT_EQ(root.props[0].value.type, ValueType::Single);
  EXPECT_EQ(root.props[1].value.type, ValueType::Currency);
  EXPECT_EQ(root.props[1].value.integer, -123456);
  EXPECT_EQ(root.props[2].value.type, ValueType::Date);
  EXPECT_TRUE(root.props[3].value.items[0].hasOrder);
  EXPECT_EQ(PrintFormText(root), text);
  // and through the binary form
  EXPECT_EQ(PrintFormText(ReadDesignStream(WriteDesignStream(root))), text);
}

TEST(FormText, TypesWithoutATextFormPrintAsTheirValue) {
  DesignComponent root;
  root.className = "TForm";
  DesignValue d;
  d.type = ValueType::Double;
  d.number = 0.1;
  DesignValue u;
  u.type = ValueType::Utf8String;
  u.raw = "caf\xC3\xA9";
  DesignValue n;
  n.type = ValueType::Null;
  root.props = {{"D", d}, {"U", u}, {"N", n}};
  std::string text = PrintFormText(root);
  DesignComponent back = ParseFormText(text);
  EXPECT_EQ(back.props[0].value.number, 0.1);
  EXPECT_EQ(back.props[1].value.text, "caf\xE9");
  EXPECT_EQ(back.props[2].value.text, "Null");
}

TEST(FormText, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "line 1"},
      {"object F: TForm\n  A = )\nend\n", "line 2, column 7: value expected"},
      {"object F: TForm\n  A = 'open\nend\n", "unterminated string"},
      {"object F: TForm\n  A = {0G}\nend\n", "hexadecimal"},
      {"object F: TForm\n  A = 1\n", "'end' expected"},
      {"object F: TForm\nend\nextra", "text after"},
      {"object F: TForm\n  A = 123456789012345678901234567890\nend\n", "too large"},
      {"object F: TForm\n  A = #70000\nend\n", "above 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseFormText(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const FormTextError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  std::string deep = "object F: TForm\n  A = " + std::string(1000, '(') + "\nend\n";
  EXPECT_THROW(ParseFormText(deep), FormTextError);
  std::string deepObjects;
  for (int i = 0; i < 1000; ++i) deepObjects += "object A: T\n";
  EXPECT_THROW(ParseFormText(deepObjects), FormTextError);
}

}  // namespace
}  // namespace tarn
