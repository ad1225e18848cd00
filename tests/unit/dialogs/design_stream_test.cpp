// The binary design reader and writer: every value type from hand-built
// streams (the types Free Pascal's text converter cannot produce included),
// filer flags, the resource header, and refusal of broken input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dialogs/DesignStream.h"

namespace tarn {
namespace {

// Builds a Pascal-style short string: one length byte, then the characters. The cast keeps only
// the low byte of the length.
std::string Short(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }
// Encodes v as four little-endian bytes, the byte order the stream's 32-bit lengths use.
std::string LE32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// Turns a list of byte values into a string. Values above 127 wrap into negative chars, but the
// bytes stay the same.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += static_cast<char>(x);
  return s;
}
// A root component "F: TForm" with one property V whose value bytes are `value`.
std::string OneProp(const std::string& value) {
  // The two trailing zeros end the property list and then the child list.
  return "TPF0" + Short("TForm") + Short("F") + Short("V") + value + Bytes({0, 0});
}

// One value case: the bytes after the property name, the expected type, and the expected integer,
// float and text results.
struct ValueCase {
  const char* label;
  std::string bytes;
  ValueType type;
  int64_t integer;
  double number;
  std::string text;
};

// Each case must read to the given type and values, then write back byte for byte, so any lossy
// read shows up as a mismatch.
TEST(DesignStream, EveryValueTypeReadsAndWritesBack) {
  // The Single and Double payloads are copied from the host's own float representation.
  std::string single(4, '\0'), dbl(8, '\0');
  float f = 2.5f;
  std::memcpy(single.data(), &f, 4);
  double d = 3.25;
  std::memcpy(dbl.data(), &d, 8);
  // Currency keeps a scaled integer: 12.34 is stored as 123400, that is, times 10000. Wide and
  // UTF-8 text is converted to single-byte text, and a character with no mapping, or an invalid
  // UTF-8 sequence, becomes '?'.
  const ValueCase cases[] = {
      {"null", Bytes({0x00}), ValueType::Null, 0, 0, ""},
      {"int8", Bytes({0x02, 0x80}), ValueType::Int8, -128, 0, ""},
      {"int16", Bytes({0x03, 0xE8, 0x03}), ValueType::Int16, 1000, 0, ""},
      {"int32", Bytes({0x04, 0x00, 0x00, 0x00, 0x80}), ValueType::Int32, INT32_MIN, 0, ""},
      {"int64", Bytes({0x13, 0, 0xE4, 0x0B, 0x54, 2, 0, 0, 0}), ValueType::Int64, 10000000000LL, 0, ""},
      {"extended 1.5", Bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}), ValueType::Extended, 0, 1.5, ""},
      {"extended -0.1",
       Bytes({0x05, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0xBF}), ValueType::Extended, 0, -0.1, ""},
      {"single", "\x0f" + single, ValueType::Single, 0, 2.5, ""},
      {"currency", "\x10" + std::string("\x08\xE2\x01\0\0\0\0\0", 8), ValueType::Currency, 123400, 12.34, ""},
      {"date", "\x11" + dbl, ValueType::Date, 0, 3.25, ""},
      {"double (code 21)", "\x15" + dbl, ValueType::Double, 0, 3.25, ""},
      {"string", "\x06" + Short("it's"), ValueType::String, 0, 0, "it's"},
      {"long string", "\x0c" + LE32(300) + std::string(300, 'x'), ValueType::LString, 0, 0, std::string(300, 'x')},
      {"wide string", "\x12" + LE32(4) + Bytes({'c', 0, 'a', 0, 0xE9, 0, 0xAC, 0x20}), ValueType::WString, 0, 0,
       "ca\xE9\x80"},
      {"wide string, unmappable", "\x12" + LE32(2) + Bytes({0x14, 0x04, 0x3D, 0xD8}), ValueType::WString, 0, 0, "??"},
      {"utf-8 string", "\x14" + LE32(6) + "caf\xC3\xA9!", ValueType::Utf8String, 0, 0, "caf\xE9!"},
      {"utf-8 string, invalid", "\x14" + LE32(3) + "a\xC3z", ValueType::Utf8String, 0, 0, "a?z"},
      {"identifier", "\x07" + Short("alClient"), ValueType::Ident, 0, 0, "alClient"},
      {"false", Bytes({0x08}), ValueType::False, 0, 0, ""},
      {"true", Bytes({0x09}), ValueType::True, 0, 0, ""},
      {"binary", "\x0a" + LE32(3) + Bytes({1, 2, 0xFF}), ValueType::Binary, 0, 0, std::string("\x01\x02\xFF", 3)},
      {"nil", Bytes({0x0d}), ValueType::Nil, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string stream = OneProp(c.bytes);
    TDesignComponent root = ReadDesignStream(stream);
    ASSERT_EQ(root.props.size(), 1u);
    const TDesignValue& v = root.props[0].value;
    EXPECT_EQ(v.type, c.type);
    // The integer field is compared for integer types and for Currency, which also carries its
    // scaled integer.
    if (v.IsInteger() || v.type == ValueType::Currency) {
      EXPECT_EQ(v.integer, c.integer);
    }
    if (v.IsFloat()) {
      EXPECT_DOUBLE_EQ(v.number, c.number);
    }
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(WriteDesignStream(root), stream);
  }
}

TEST(DesignStream, SetsListsAndCollections) {
  // A set lists its element names and ends with an empty name, the zero byte.
  std::string set = "\x0b" + Short("akLeft") + Short("akTop") + Bytes({0});
  // The list holds int8 1, the string "a" and an empty nested list, then ends with zero.
  std::string list = "\x01" + Bytes({0x02, 0x01}) + "\x06" + Short("a") + Bytes({0x01, 0x00, 0x00});
  // The first collection item has an int8 order prefix of 3 before its property list; the second
  // has none. The last zero ends the collection.
  std::string coll = "\x0e" + Bytes({0x02, 0x03, 0x01}) + Short("X") + Bytes({0x09, 0x00}) + Bytes({0x01, 0x00}) +
                     Bytes({0x00});
  std::string stream = "TPF0" + Short("TForm") + Short("F") + Short("S") + set + Short("L") + list + Short("C") +
                       coll + Bytes({0, 0});
  TDesignComponent root = ReadDesignStream(stream);
  ASSERT_EQ(root.props.size(), 3u);
  EXPECT_EQ(root.props[0].value.set, (std::vector<std::string>{"akLeft", "akTop"}));
  const auto& l = root.props[1].value.list;
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].integer, 1);
  EXPECT_EQ(l[1].text, "a");
  EXPECT_EQ(l[2].type, ValueType::List);
  const auto& items = root.props[2].value.items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].hasOrder);
  EXPECT_EQ(items[0].order, 3);
  ASSERT_EQ(items[0].props.size(), 1u);
  EXPECT_EQ(items[0].props[0].name, "X");
  EXPECT_FALSE(items[1].hasOrder);
  EXPECT_EQ(WriteDesignStream(root), stream);
}

// Flag bytes carry their flags in the low bits. The 0xF2 child's position follows as an int16
// whose bytes 0x2C 0x01 give 0x012C, which is 300.
TEST(DesignStream, FilerFlagsAndNesting) {
  // inherited root; child with a child position; inline child with a nested object.
  std::string stream = "TPF0" + Bytes({0xF1}) + Short("TForm1") + Short("Form1") + Bytes({0}) +  //
                       Bytes({0xF2, 0x03, 0x2C, 0x01}) + Short("TPanel") + Short("P") + Bytes({0}) +  //
                       Short("TButton") + Short("B") + Short("Tag") + Bytes({0x02, 0x01, 0x00, 0x00}) +  //
                       Bytes({0x00}) +                                                                   //
                       Bytes({0xF4}) + Short("TFrame1") + Short("Fr") + Bytes({0, 0}) +  //
                       Short("TLabel") + Short("") + Bytes({0, 0}) + Bytes({0});
  TDesignComponent root = ReadDesignStream(stream);
  EXPECT_EQ(root.flags, ffInherited);
  EXPECT_EQ(root.className, "TForm1");
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[0].flags, ffChildPos);
  EXPECT_EQ(root.children[0].childPos, 300);
  ASSERT_EQ(root.children[0].children.size(), 1u);
  EXPECT_EQ(root.children[0].children[0].name, "B");
  EXPECT_EQ(root.children[1].flags, ffInline);
  EXPECT_EQ(root.children[2].name, "");
  EXPECT_EQ(WriteDesignStream(root), stream);
}

TEST(DesignStream, ClassNamesOf240CharactersOrMoreRoundTrip) {
  // Their length byte (0xF0-0xFF) reads as filer flags unless a flags byte comes
  // first, so the writer puts one there even without flags (found by fuzzing).
  for (size_t len : {239u, 240u, 250u, 255u}) {
    TDesignComponent root;
    root.className = "TForm";
    root.name = "F";
    TDesignComponent child;
    // A "T" plus len-1 copies of 'x' gives a class name of exactly len characters.
    child.className = "T" + std::string(len - 1, 'x');
    child.name = "C";
    root.children.push_back(child);
    std::string once = WriteDesignStream(root);
    TDesignComponent back = ReadDesignStream(once);
    ASSERT_EQ(back.children.size(), 1u) << len;
    EXPECT_EQ(back.children[0].className.size(), len);
    // Reading the writer's flags byte must still leave the flags at zero.
    EXPECT_EQ(back.children[0].flags, 0);
    EXPECT_EQ(WriteDesignStream(back), once) << len;
  }
}

TEST(DesignStream, ResourceHeader) {
  std::string stream = OneProp(Bytes({0x09}));
  TDesignComponent root = ReadDesignStream(stream);
  std::string res = WriteDesignResource(root);
  // 0xFF, type 10, "TFORM\0", flags 0x1030, size
  EXPECT_EQ(res.substr(0, 15), Bytes({0xFF, 0x0A, 0x00}) + "TFORM" + Bytes({0, 0x30, 0x10}) + LE32(stream.size()));
  TDesignResource r = ReadDesignFile(res);
  EXPECT_TRUE(r.hasHeader);
  EXPECT_EQ(r.resourceName, "TFORM");
  EXPECT_EQ(r.memoryFlags, 0x1030);
  EXPECT_EQ(WriteDesignStream(r.root), stream);
  // A bare stream and an ordinal resource name are taken too.
  EXPECT_FALSE(ReadDesignFile(stream).hasHeader);
  // An ordinal name is 0xFF followed by a 16-bit number, and it reads back as "#7".
  std::string ordinal = Bytes({0xFF, 0x0A, 0x00, 0xFF, 0x07, 0x00, 0x30, 0x10}) + LE32(stream.size()) + stream;
  EXPECT_EQ(ReadDesignFile(ordinal).resourceName, "#7");
}

TEST(DesignStream, ExtendedConversion) {
  // Includes -0.0, the smallest double denormal and the largest double. Sign bits are checked
  // separately because -0.0 == 0.0.
  const double values[] = {0.0, -0.0, 1.0, 0.1, -2.5e300, 4.9e-324, 1.7976931348623157e308, 123456.789};
  for (double v : values) {
    uint8_t b[10];
    DoubleToExtended(v, b);
    double back = ExtendedToDouble(b);
    EXPECT_EQ(back, v);
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
  // 1e4000 does not fit a double: infinity; the 80-bit denormal 1e-4940 becomes 0.
  const uint8_t big[10] = {0x61, 0x8c, 0x55, 0xfe, 0x23, 0x83, 0xba, 0xd1, 0xe6, 0x73};
  EXPECT_TRUE(std::isinf(ExtendedToDouble(big)));
  const uint8_t tiny[10] = {0x62, 0x8e, 0x27, 0x63, 0x06, 0, 0, 0, 0, 0};
  EXPECT_EQ(ExtendedToDouble(tiny), 0.0);
  // Rounding of the 64-bit mantissa: 1 + 2^-53 + 2^-63 rounds up to 1 + 2^-52.
  const uint8_t up[10] = {0x01, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(ExtendedToDouble(up), 1.0 + std::ldexp(1.0, -52));
}

// Every prefix of a complete resource must throw, empty input included, so each field boundary is
// exercised for a clean refusal.
TEST(DesignStream, EveryTruncationIsRefused) {
  // The stream has a flags byte with a child position and a long string, a wide string, a
  // collection, a set and an Extended value, plus a child component. Cutting it anywhere hits each
  // kind of field.
  std::string stream = "TPF0" + Bytes({0xF3, 0x02, 0x05}) + Short("TForm") + Short("F") + Short("A") +
                       "\x0c" + LE32(5) + "hello" + Short("B") + "\x12" + LE32(1) + Bytes({'x', 0}) + Short("C") +
                       "\x0e" + Bytes({0x01}) + Short("X") + Bytes({0x02, 0x05, 0x00, 0x00}) + Short("D") + "\x0b" +
                       Short("a") + Bytes({0}) + Short("E") + Bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}) +
                       Bytes({0}) + Short("TButton") + Short("B1") + Bytes({0, 0, 0});
  ASSERT_NO_THROW(ReadDesignStream(stream));
  std::string res = WriteDesignResource(ReadDesignStream(stream));
  for (size_t n = 0; n < res.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(ReadDesignFile(res.substr(0, n)), TDesignError);
  }
}

struct BadCase {
  const char* label;
  std::string bytes;
  const char* message;
};

TEST(DesignStream, BrokenInputIsRefusedWithAClearError) {
  // 500 list-start bytes in a row would nest lists 500 levels deep.
  std::string deepLists = "TPF0" + Short("TForm") + Short("F") + Short("V") + std::string(500, '\x01');
  std::string deepComponents = "TPF0";
  // 500 panels, each opened with no end marker, nest 500 levels deep.
  for (int i = 0; i < 500; ++i) deepComponents += Short("TPanel") + Short("P") + Bytes({0});
  std::string manyValues = OneProp("\x01" + std::string(kMaxDesignNodes, '\x0d') + Bytes({0}));
  // Each 0x01 is a one-character name whose character is the next 0x01, so the set holds
  // kMaxDesignNodes elements.
  std::string manyElements = OneProp("\x0b" + std::string(kMaxDesignNodes * 2, '\x01') + Bytes({0}));
  const BadCase cases[] = {
      {"empty", "", "empty"},
      {"too many values", manyValues, "more than 500000"},
      {"too many set elements", manyElements, "more than 500000"},
      {"garbage", "MZ\x90\x00garbage", "neither a resource header"},
      {"not RCDATA", Bytes({0xFF, 0x05, 0x00, 'X', 0, 0x30, 0x10}) + LE32(0), "not RCDATA"},
      {"header size beyond the file", Bytes({0xFF, 0x0A, 0x00, 'X', 0, 0x30, 0x10}) + LE32(0xFFFFFFF0u) + "TPF0",
       "truncated"},
      {"bad signature", Bytes({0xFF, 0x0A, 0x00, 'X', 0, 0x30, 0x10}) + LE32(4) + "TPF1", "TPF0"},
      {"unknown value type", OneProp(Bytes({0x16})), "unknown value type 22"},
      {"huge long string", OneProp("\x0c" + LE32(0xFFFFFFFFu)), "truncated"},
      {"huge wide string", OneProp("\x12" + LE32(0x7FFFFFFFu)), "truncated"},
      {"huge binary", OneProp("\x0a" + LE32(0x80000000u)), "truncated"},
      {"empty class name", "TPF0" + Short("") + Short("F") + Bytes({0, 0}), "without class name"},
      {"collection item without list", OneProp("\x0e" + Bytes({0x09, 0x00})), "does not start with a list"},
      {"child position not an integer", "TPF0" + Bytes({0xF2, 0x06}) + Short("x") + Short("TForm") + Short("F") +
                                            Bytes({0, 0}),
       "child position"},
      {"lists nested too deeply", deepLists, "nested too deeply"},
      {"components nested too deeply", deepComponents, "nested too deeply"},
  };
  // Only TDesignError is caught; any other exception escapes and fails the case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      ReadDesignFile(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const TDesignError& e) {
      // Each case checks that a telling fragment appears in the error message, not the full
      // wording.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(DesignStream, WideToAnsiHookReplacesTheTable) {
  // The hook replaces the built-in table, so each wide character becomes '*'.
  SetWideToAnsi([](const std::u16string& w) { return std::string(w.size(), '*'); });
  TDesignComponent root = ReadDesignStream(OneProp("\x12" + LE32(2) + Bytes({'a', 0, 'b', 0})));
  // The hook is cleared before any assertion, so a failure cannot leave it active for later tests.
  // The last check then confirms the table is back, with the euro sign mapping to 0x80.
  SetWideToAnsi(nullptr);
  EXPECT_EQ(root.props[0].value.text, "**");
  EXPECT_EQ(WideToAnsi(u"ab\u20AC"), "ab\x80");
}

}  // namespace
}  // namespace tarn
