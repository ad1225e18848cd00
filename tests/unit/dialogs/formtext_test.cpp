// The text form: what Free Pascal's converter cannot check (the extensions and
// the error reports); the byte-for-byte agreement is the formc_fpc test.
#include <gtest/gtest.h>

#include <cmath>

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
  TDesignComponent root = ParseFormText(text);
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
  TDesignComponent root;
  root.className = "TForm";
  TDesignValue d;
  d.type = ValueType::Double;
  d.number = 0.1;
  TDesignValue u;
  u.type = ValueType::Utf8String;
  u.raw = "caf\xC3\xA9";
  TDesignValue n;
  n.type = ValueType::Null;
  root.props = {{"D", d}, {"U", u}, {"N", n}};
  std::string text = PrintFormText(root);
  TDesignComponent back = ParseFormText(text);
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


// The message of compiling `text` (CompileFormText); empty when it compiles.
std::string CompileError(const std::string& text, size_t maxBytes = kMaxDesignFileBytes) {
  try {
    CompileFormText(text, maxBytes);
  } catch (const FormTextError& e) {
    return e.what();
  }
  return std::string();
}

std::string Contains(const std::string& message, const std::string& part) {
  return message.find(part) != std::string::npos ? std::string() : "\"" + message + "\" lacks \"" + part + "\"";
}

TEST(FormText, CompiledDesignsPassTheEngineReader) {
  // The node count: the root, its property, the list and its elements.
  auto list = [](size_t n) {
    std::string t = "object F: TForm\n  A = (";
    for (size_t i = 0; i < n; ++i) t += "1 ";
    return t + ")\nend\n";
  };
  EXPECT_EQ(CompileError(list(kMaxDesignNodes - 3)), "");
  EXPECT_EQ(Contains(CompileError(list(kMaxDesignNodes - 2)), std::to_string(kMaxDesignNodes) + " components"), "");

  // Collections nest twice as deep in the stream as in the text's own count.
  std::string nested = "object F: TForm\n";
  const int levels = kMaxDesignDepth * 2 / 3;
  for (int i = 0; i < levels; ++i) nested += "  A = <\n    item\n";
  nested += "      B = 1\n";
  for (int i = 0; i < levels; ++i) nested += "    end>\n";
  nested += "end\n";
  EXPECT_NO_THROW(ParseFormText(nested));
  EXPECT_EQ(Contains(CompileError(nested), "nested too deeply"), "");

  // A child position at the deepest level the text allows.
  std::string deepest;
  for (int i = 0; i < kMaxDesignDepth; ++i) deepest += "object A: T\n";
  deepest += "object A: T [1]\n";
  for (int i = 0; i <= kMaxDesignDepth; ++i) deepest += "end\n";
  EXPECT_NO_THROW(ParseFormText(deepest));
  EXPECT_EQ(Contains(CompileError(deepest), "nested too deeply"), "");

  // The design size, against a given limit and against the engine's.
  const std::string small = "object F: TForm\n  A = 'abcdefgh'\nend\n";
  size_t size = CompileFormText(small).size();
  EXPECT_EQ(CompileError(small, size), "");
  EXPECT_EQ(Contains(CompileError(small, size - 1), "more than the " + std::to_string(size - 1) + " bytes"), "");
  try {
    CheckDesignFile(std::string(kMaxDesignFileBytes + 1, 'x'));
    ADD_FAILURE() << "a design beyond the engine's size limit was accepted";
  } catch (const FormTextError& e) {
    EXPECT_EQ(Contains(e.what(), "more than the " + std::to_string(kMaxDesignFileBytes) + " bytes"), "");
  }
}

TEST(FormText, FloatsMustBeFinite) {
  // Beyond the range of the stored type: infinite, which formc dump cannot print.
  for (const char* value : {"1e999999", "-1e999999", "1e5000", "1e39s", "1e309d", "1e400c"}) {
    std::string text = std::string("object F: TForm\n  A = ") + value + "\nend\n";
    EXPECT_EQ(Contains(CompileError(text), "line 2, column 7"), "") << value;
  }
  // An extended beyond the range of a double is finite (Free Pascal's converter keeps it).
  EXPECT_EQ(CompileError("object F: TForm\n  A = 1e4000\n  B = 3e38s\n  C = 1e308d\n  D = 1e-999999\nend\n"), "");

  // A binary design with an infinite double, in a collection item.
  TDesignValue inf;
  inf.type = ValueType::Double;
  double d = HUGE_VAL;
  inf.raw.assign(reinterpret_cast<const char*>(&d), sizeof d);
  TDesignValue items;
  items.type = ValueType::Collection;
  items.items.resize(1);
  items.items[0].props = {{"Width", inf}};
  TDesignComponent root;
  root.className = "TForm";
  root.props = {{"Columns", items}};
  try {
    CheckDesignFile(WriteDesignResource(root));
    ADD_FAILURE() << "an infinite float was accepted";
  } catch (const FormTextError& e) {
    EXPECT_EQ(Contains(e.what(), "Columns.Width is not a finite number"), "");
  }
}

}  // namespace
}  // namespace tarn
