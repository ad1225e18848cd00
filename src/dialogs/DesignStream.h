// Form designs in the binary component-streaming format ("TPF0"), as the
// authoring tool writes them into the support archive (".dfm" files).
//
// A design file is a 16-bit RCDATA resource: byte 0xFF, type 10 (or a type
// name), the resource name (zero-terminated, or 0xFF + ordinal), 16-bit memory
// flags, 32-bit data size, then the "TPF0" stream of the root component and its
// tree. `ReadDesignFile` takes either that or a bare "TPF0" stream.
//
// Reading is strict and bounded: every length is checked against the bytes that
// are left before anything is allocated, nesting (components, lists,
// collections) is limited to kMaxDesignDepth, the node count to
// kMaxDesignNodes, and any defect raises
// TDesignError with the byte offset. Nothing in here ever reads past the input.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// Value type codes of the stream. 21 is a double as the authoring tool numbers
// it (Free Pascal uses 21 and 22 for types of its own).
enum class ValueType : uint8_t {
  Null = 0, List = 1, Int8 = 2, Int16 = 3, Int32 = 4, Extended = 5, String = 6,
  Ident = 7, False = 8, True = 9, Binary = 10, Set = 11, LString = 12, Nil = 13,
  Collection = 14, Single = 15, Currency = 16, Date = 17, WString = 18,
  Int64 = 19, Utf8String = 20, Double = 21,
};
const char* ValueTypeName(ValueType t);

// Filer flags of a component header (byte 0xF0 | flags).
enum FilerFlags : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

constexpr int kMaxDesignDepth = 128;
// Components, properties and values of one design together. Real dialogs hold
// a few thousand; the cap keeps the tree of a hostile file within memory.
constexpr size_t kMaxDesignNodes = 500000;

class TDesignError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TDesignValue;
struct TDesignProperty;

struct TCollectionItem {
  bool hasOrder = false;
  int64_t order = 0;       // the optional order value before an item
  ValueType orderType = ValueType::Int8;
  std::vector<TDesignProperty> props;
};

struct TDesignValue {
  ValueType type = ValueType::Null;
  int64_t integer = 0;   // Int8..Int64; Currency: the value times 10000
  double number = 0;     // Extended, Single, Double, Date, Currency as a double
  // Strings (String, LString, WString, Utf8String): the text in ANSI.
  // Ident: the identifier. Binary: the bytes.
  std::string text;
  // Exact payload for types whose text or number is a conversion: the 10/8/4
  // bytes of a float, the UTF-16LE bytes of a WString, the bytes of a Utf8String.
  std::string raw;
  std::vector<std::string> set;       // Set: element identifiers in order
  std::vector<TDesignValue> list;      // List
  std::vector<TCollectionItem> items;  // Collection

  bool IsInteger() const;
  bool IsFloat() const;
  bool IsString() const;
};

struct TDesignProperty {
  std::string name;  // as streamed, e.g. "Caption", "Font.Name", "Items.Strings"
  TDesignValue value;
};

struct TDesignComponent {
  uint8_t flags = 0;  // FilerFlags
  int64_t childPos = 0;
  ValueType childPosType = ValueType::Int8;
  std::string className;
  std::string name;
  std::vector<TDesignProperty> props;  // in stream order
  std::vector<TDesignComponent> children;
};

struct TDesignResource {
  bool hasHeader = false;
  std::string resourceName;  // upper-cased class name as written by the tool
  uint16_t memoryFlags = 0x1030;
  TDesignComponent root;
};

// Reads a design file image (resource header + stream, or a bare stream).
TDesignResource ReadDesignFile(std::string_view bytes);
// Reads a bare "TPF0" stream.
TDesignComponent ReadDesignStream(std::string_view bytes);

// Writers: the exact inverse of the reader for every value it produces.
std::string WriteDesignStream(const TDesignComponent& root);
// Resource header (type RCDATA, name = upper-cased root class name, memory
// flags 0x1030) followed by the stream.
std::string WriteDesignResource(const TDesignComponent& root);

// 80-bit extended (little-endian, 10 bytes) to double and back (round to nearest).
double ExtendedToDouble(const uint8_t* b);
void DoubleToExtended(double v, uint8_t* out);

// Wide and UTF-8 texts become ANSI. The default is Windows-1252 (unmappable
// characters become '?'); the Win32 layer may install the real ANSI code page.
using WideToAnsiFn = std::function<std::string(const std::u16string&)>;
void SetWideToAnsi(WideToAnsiFn fn);  // empty fn restores Windows-1252
std::string WideToAnsi(const std::u16string& w);
std::u16string Utf8ToWide(std::string_view s);   // invalid sequences give U+FFFD
std::u16string AnsiToWide(std::string_view s);   // Windows-1252

}  // namespace tarn
