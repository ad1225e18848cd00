/*
 * Turns form-design byte images into a tree of TDesignComponent values and back. ReadDesignFile
 * strips an optional resource header and hands the stream to ReadDesignStream, where a single
 * Reader walks the bytes by recursive descent: components hold properties, properties hold values,
 * and values may nest lists and collections. Every walk shares one cursor and one node counter, so
 * depth and size limits cover the whole design. Writer mirrors the same grammar and reuses the raw
 * bytes the reader kept, so floats and wide strings are written back byte for byte. Text
 * conversion goes through WideToAnsi, which uses an installed converter if present and
 * Windows-1252 otherwise.
 */
#include "dialogs/DesignStream.h"

#include <cmath>
#include <cstring>

#include "common/Strings.h"

namespace tarn {

namespace {

// Windows-1252 code points of bytes 0x80..0x9F; 0 marks the five unused bytes,
// which map to the C1 control of the same number (as the system's table does).
const char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Function-local static, so a converter set once through SetWideToAnsi stays in force for every
// later read.
WideToAnsiFn& WideHook() {
  static WideToAnsiFn fn;
  return fn;
}

// Bytes below 0x80 and from 0xA0 to 0xFF are the same code point, so they pass through. Anything
// else is looked up among the 32 high bytes, where an unused entry matches its own C1 control
// (U+0081 gives 0x81). Code points not found, lone surrogates included, become '?'.
char WideCharTo1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    char16_t m = kCp1252High[i] ? kCp1252High[i] : static_cast<char16_t>(0x80 + i);
    if (m == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// A valid surrogate pair uses up two code units but yields one '?'. A lone surrogate falls through
// to WideCharTo1252, which also gives '?'.
std::string Default1252(const std::u16string& w) {
  std::string out;
  out.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    char16_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      ++i;  // one character outside the basic plane: one '?'
      out += '?';
      continue;
    }
    out += WideCharTo1252(c);
  }
  return out;
}

// One cursor p_ over the whole input. Every read goes through Need first, and each failure throws
// TDesignError carrying the current offset.
class Reader {
 public:
  explicit Reader(std::string_view d) : d_(d) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw TDesignError("invalid form design: " + what + " at offset " + std::to_string(p_));
  }
  // Compares against the bytes left rather than computing p_ + n, so a length as large as 4 GiB,
  // or twice that for a WString, cannot wrap around.
  void Need(uint64_t n) const {
    if (n > d_.size() - p_) {
      throw TDesignError("invalid form design: truncated at offset " + std::to_string(p_) + " (" +
                        std::to_string(n) + " bytes needed, " + std::to_string(d_.size() - p_) + " left)");
    }
  }
  size_t Pos() const { return p_; }
  bool AtEnd() const { return p_ >= d_.size(); }
  uint8_t Peek() const {
    Need(1);
    return static_cast<uint8_t>(d_[p_]);
  }
  uint8_t U8() {
    Need(1);
    return static_cast<uint8_t>(d_[p_++]);
  }
  // Assembles n little-endian bytes (n at most 8), independent of host byte order.
  uint64_t LE(int n) {
    Need(n);
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(d_[p_ + i])) << (8 * i);
    p_ += n;
    return v;
  }
  std::string Bytes(uint64_t n) {
    Need(n);
    std::string s(d_.substr(p_, n));
    p_ += n;
    return s;
  }
  // A length-prefixed name: one length byte, so at most 255 characters.
  std::string Short() { return Bytes(U8()); }

  // One counter for components, properties, values, set elements and collection items, shared
  // across all nesting levels.
  void Count() {
    if (++nodes_ > kMaxDesignNodes) Fail("more than " + std::to_string(kMaxDesignNodes) + " components and values");
  }

  // A component is an optional flags byte, class name, name, properties, children, and a
  // terminating zero byte.
  TDesignComponent ReadComponent(int depth) {
    if (depth > kMaxDesignDepth) Fail("components nested too deeply");
    Count();
    TDesignComponent c;
    uint8_t b = Peek();
    // A first byte with the high nibble 0xF is a flags byte and not a name length, which is why
    // the writer adds a flags byte in front of class names of 240 or more characters.
    if ((b & 0xF0) == 0xF0) {
      ++p_;
      c.flags = b & 0x0F;
      if (c.flags & ffChildPos) {
        TDesignValue v = Value(depth + 1);
        if (!v.IsInteger()) Fail("child position is not an integer");
        c.childPos = v.integer;
        c.childPosType = v.type;
      }
    }
    c.className = Short();
    if (c.className.empty()) Fail("component without class name");
    c.name = Short();
    Properties(c.props, depth);
    while (Peek() != 0) c.children.push_back(ReadComponent(depth + 1));
    // Skips the zero that ends the child list. Peek has already proved it is there.
    ++p_;
    return c;
  }

  // The list ends at a zero length byte, so a property can never have an empty name.
  void Properties(std::vector<TDesignProperty>& props, int depth) {
    while (Peek() != 0) {
      Count();
      TDesignProperty pr;
      pr.name = Short();
      pr.value = Value(depth + 1);
      props.push_back(std::move(pr));
    }
    ++p_;
  }

  // Offsets in errors point at the type byte: on an unknown type the cursor is rewound before
  // Fail.
  TDesignValue Value(int depth) {
    if (depth > kMaxDesignDepth) Fail("values nested too deeply");
    Count();
    size_t at = p_;
    uint8_t t = U8();
    if (t > static_cast<uint8_t>(ValueType::Double)) {
      p_ = at;
      Fail("unknown value type " + std::to_string(t));
    }
    TDesignValue v;
    v.type = static_cast<ValueType>(t);
    switch (v.type) {
      case ValueType::Null:
      case ValueType::Nil:
      case ValueType::False:
      case ValueType::True:
        break;
      case ValueType::List:
        while (Peek() != 0) v.list.push_back(Value(depth + 1));
        ++p_;
        break;
      // The casts sign-extend: byte 0xFF read as Int8 gives -1, and as Int16 0xFF 0x00 gives 255.
      case ValueType::Int8: v.integer = static_cast<int8_t>(LE(1)); break;
      case ValueType::Int16: v.integer = static_cast<int16_t>(LE(2)); break;
      case ValueType::Int32: v.integer = static_cast<int32_t>(LE(4)); break;
      case ValueType::Int64: v.integer = static_cast<int64_t>(LE(8)); break;
      // The 10 bytes are kept in raw so the writer can reproduce them exactly; number is only a
      // rounded view.
      case ValueType::Extended:
        v.raw = Bytes(10);
        v.number = ExtendedToDouble(reinterpret_cast<const uint8_t*>(v.raw.data()));
        break;
      case ValueType::Single: {
        v.raw = Bytes(4);
        float f;
        // Builds the bit pattern in little-endian order and copies it into a float, which avoids
        // unaligned or aliasing access to the buffer.
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(v.raw[i])) << (8 * i);
        std::memcpy(&f, &u, 4);
        v.number = f;
        break;
      }
      case ValueType::Double:
      case ValueType::Date: {
        v.raw = Bytes(8);
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(static_cast<uint8_t>(v.raw[i])) << (8 * i);
        std::memcpy(&v.number, &u, 8);
        break;
      }
      case ValueType::Currency: {
        v.raw = Bytes(8);
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(static_cast<uint8_t>(v.raw[i])) << (8 * i);
        v.integer = static_cast<int64_t>(u);
        // Fixed point with four decimals: bytes 10 27 00 00 00 00 00 00 give integer 10000 and
        // number 1.0.
        v.number = static_cast<double>(v.integer) / 10000.0;
        break;
      }
      case ValueType::String: v.text = Short(); break;
      case ValueType::Ident: v.text = Short(); break;
      case ValueType::LString:
      case ValueType::Binary: v.text = Bytes(LE(4)); break;
      case ValueType::Utf8String:
        v.raw = Bytes(LE(4));
        v.text = WideToAnsi(Utf8ToWide(v.raw));
        break;
      // The length counts UTF-16 code units, so it needs 2n bytes. Units are little-endian, and
      // raw keeps them for writing.
      case ValueType::WString: {
        uint64_t n = LE(4);
        v.raw = Bytes(n * 2);
        std::u16string w(n, u'\0');
        for (uint64_t i = 0; i < n; ++i)
          w[i] = static_cast<char16_t>(static_cast<uint8_t>(v.raw[2 * i]) |
                                       (static_cast<uint8_t>(v.raw[2 * i + 1]) << 8));
        v.text = WideToAnsi(w);
        break;
      }
      // Elements are names up to an empty one. Each is counted, so a long set cannot escape the
      // node cap.
      case ValueType::Set:
        for (;;) {
          std::string e = Short();
          if (e.empty()) break;
          Count();
          v.set.push_back(std::move(e));
        }
        break;
      case ValueType::Collection:
        while (Peek() != 0) {
          Count();
          TCollectionItem item;
          // Type codes 2, 3 and 4 are Int8, Int16 and Int32, so an integer in front of the List
          // byte is read as the item's order value.
          uint8_t n = Peek();
          if (n == 2 || n == 3 || n == 4) {
            TDesignValue o = Value(depth + 1);
            item.hasOrder = true;
            item.order = o.integer;
            item.orderType = o.type;
          }
          if (U8() != static_cast<uint8_t>(ValueType::List)) {
            // Steps back so the error offset names the byte that is not a List code.
            --p_;
            Fail("collection item does not start with a list");
          }
          Properties(item.props, depth + 1);
          v.items.push_back(std::move(item));
        }
        ++p_;
        break;
    }
    return v;
  }

 private:
  std::string_view d_;
  size_t p_ = 0;
  size_t nodes_ = 0;
};

// Appends to out in the reader's grammar. Any value it cannot encode throws TDesignError, leaving
// out partly written.
class Writer {
 public:
  std::string out;

  void U8(uint8_t b) { out += static_cast<char>(b); }
  void LE(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  // Names over 255 bytes cannot fit the length byte and are refused rather than truncated.
  void Short(const std::string& s) {
    if (s.size() > 255) throw TDesignError("name longer than 255 characters: " + s.substr(0, 40) + "...");
    U8(static_cast<uint8_t>(s.size()));
    out += s;
  }
  void WriteComponent(const TDesignComponent& c) {
    // A class name of 240 characters or more starts with a length byte 0xF0-0xFF,
    // which a reader takes for the filer flags: such a name is written behind a
    // flags byte even when no flag is set.
    if (c.flags || c.className.size() >= 0xF0) {
      U8(0xF0 | (c.flags & 0x0F));
      if (c.flags & ffChildPos) Int(c.childPos, c.childPosType);
    }
    Short(c.className);
    Short(c.name);
    Props(c.props);
    for (const auto& ch : c.children) WriteComponent(ch);
    U8(0);
  }
  void Props(const std::vector<TDesignProperty>& props) {
    for (const auto& p : props) {
      Short(p.name);
      Value(p.value);
    }
    U8(0);
  }
  // Writes the type code given, then the matching width. Any type other than Int8, Int16 or Int32
  // gets 8 bytes, as Int64 needs.
  void Int(int64_t v, ValueType t) {
    U8(static_cast<uint8_t>(t));
    switch (t) {
      case ValueType::Int8: LE(static_cast<uint64_t>(v), 1); break;
      case ValueType::Int16: LE(static_cast<uint64_t>(v), 2); break;
      case ValueType::Int32: LE(static_cast<uint64_t>(v), 4); break;
      default: LE(static_cast<uint64_t>(v), 8); break;
    }
  }
  // Floats are written only from their exact bytes. A value with number set but raw empty or of
  // another length throws.
  void Raw(const TDesignValue& v, size_t n) {
    if (v.raw.size() != n) throw TDesignError(std::string("float value of type ") + ValueTypeName(v.type) + " has no exact bytes");
    out += v.raw;
  }
  // Integer types go through Int so the type byte and width stay paired; every other type writes
  // its code here first.
  void Value(const TDesignValue& v) {
    switch (v.type) {
      case ValueType::Int8:
      case ValueType::Int16:
      case ValueType::Int32:
      case ValueType::Int64:
        Int(v.integer, v.type);
        return;
      default: break;
    }
    U8(static_cast<uint8_t>(v.type));
    switch (v.type) {
      case ValueType::Null:
      case ValueType::Nil:
      case ValueType::False:
      case ValueType::True:
        break;
      case ValueType::List:
        for (const auto& e : v.list) Value(e);
        U8(0);
        break;
      case ValueType::Extended: Raw(v, 10); break;
      case ValueType::Single: Raw(v, 4); break;
      case ValueType::Double:
      case ValueType::Date:
      case ValueType::Currency: Raw(v, 8); break;
      case ValueType::String:
      case ValueType::Ident: Short(v.text); break;
      case ValueType::LString:
      case ValueType::Binary:
        LE(v.text.size(), 4);
        out += v.text;
        break;
      case ValueType::Utf8String:
        LE(v.raw.size(), 4);
        out += v.raw;
        break;
      case ValueType::WString:
        // The count is in code units, so a trailing odd byte in raw is dropped to keep length and
        // payload consistent.
        LE(v.raw.size() / 2, 4);
        out += v.raw.substr(0, v.raw.size() / 2 * 2);
        break;
      case ValueType::Set:
        for (const auto& e : v.set) {
          // An empty element would read back as the end of the set and cut it short.
          if (e.empty()) throw TDesignError("empty set element");
          Short(e);
        }
        U8(0);
        break;
      case ValueType::Collection:
        for (const auto& item : v.items) {
          if (item.hasOrder) Int(item.order, item.orderType);
          U8(static_cast<uint8_t>(ValueType::List));
          Props(item.props);
        }
        U8(0);
        break;
      default: break;
    }
  }
};

}  // namespace

// The names follow the enum's numeric order, so the code indexes the table directly; codes past
// the table give "?".
const char* ValueTypeName(ValueType t) {
  static const char* const names[] = {"Null", "List", "Int8", "Int16", "Int32", "Extended", "String", "Ident",
                                      "False", "True", "Binary", "Set", "LString", "Nil", "Collection", "Single",
                                      "Currency", "Date", "WString", "Int64", "UTF8String", "Double"};
  auto i = static_cast<size_t>(t);
  return i < sizeof(names) / sizeof(names[0]) ? names[i] : "?";
}

bool TDesignValue::IsInteger() const {
  return type == ValueType::Int8 || type == ValueType::Int16 || type == ValueType::Int32 || type == ValueType::Int64;
}
bool TDesignValue::IsFloat() const {
  return type == ValueType::Extended || type == ValueType::Single || type == ValueType::Double ||
         type == ValueType::Date || type == ValueType::Currency;
}
bool TDesignValue::IsString() const {
  return type == ValueType::String || type == ValueType::LString || type == ValueType::WString ||
         type == ValueType::Utf8String;
}

// The signature is checked before parsing, and error offsets count from the start of these bytes,
// signature included.
TDesignComponent ReadDesignStream(std::string_view bytes) {
  if (bytes.size() < 4 || bytes.substr(0, 4) != "TPF0")
    throw TDesignError("invalid form design: the stream does not begin with \"TPF0\"");
  Reader r(bytes);
  r.Bytes(4);
  return r.ReadComponent(0);
}

// A bare stream leaves hasHeader false and resourceName empty.
TDesignResource ReadDesignFile(std::string_view bytes) {
  TDesignResource res;
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "TPF0") {
    res.root = ReadDesignStream(bytes);
    return res;
  }
  Reader r(bytes);
  if (bytes.empty()) throw TDesignError("invalid form design: empty file");
  if (r.U8() != 0xFF) throw TDesignError("invalid form design: neither a resource header nor a \"TPF0\" stream");
  uint16_t type = static_cast<uint16_t>(r.LE(2));
  if (type != 10) throw TDesignError("invalid form design: resource type " + std::to_string(type) + " is not RCDATA");
  // 0xFF before a 16-bit ordinal gives a name such as "#1". Otherwise the name is zero-terminated
  // bytes, capped at 255.
  if (r.Peek() == 0xFF) {
    r.U8();
    res.resourceName = "#" + std::to_string(r.LE(2));
  } else {
    for (;;) {
      char c = static_cast<char>(r.U8());
      if (c == 0) break;
      if (res.resourceName.size() >= 255) r.Fail("resource name too long");
      res.resourceName += c;
    }
  }
  res.memoryFlags = static_cast<uint16_t>(r.LE(2));
  uint64_t size = r.LE(4);
  // Makes sure the declared data size fits in the bytes left before taking the substring.
  r.Need(size);
  res.hasHeader = true;
  // The stream gets its own Reader, so offsets in its errors count from the stream start, not the
  // file start.
  res.root = ReadDesignStream(bytes.substr(r.Pos(), size));
  return res;
}

std::string WriteDesignStream(const TDesignComponent& root) {
  Writer w;
  w.out = "TPF0";
  w.WriteComponent(root);
  return w.out;
}

// The name is the upper-cased root class name, so "TForm1" is written as "TFORM1".
std::string WriteDesignResource(const TDesignComponent& root) {
  std::string stream = WriteDesignStream(root);
  std::string out;
  out += '\xFF';
  out += '\x0A';
  out += '\0';
  out += UpperCase(root.className);
  out += '\0';
  // Memory flags 0x1030 in little-endian order, followed by the 32-bit stream size.
  out += '\x30';
  out += '\x10';
  uint32_t n = static_cast<uint32_t>(stream.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  return out + stream;
}

// Bytes 0 to 7 are the mantissa with an explicit integer bit, and bytes 8 and 9 hold the sign and
// a 15-bit exponent with bias 16383.
double ExtendedToDouble(const uint8_t* b) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= static_cast<uint64_t>(b[i]) << (8 * i);
  unsigned se = b[8] | (b[9] << 8);
  bool neg = (se & 0x8000) != 0;
  int exp = se & 0x7FFF;
  double v;
  // Shifting left drops the integer bit: a bare 0x8000000000000000 gives infinity, and any
  // fraction bit gives NaN.
  if (exp == 0x7FFF) {
    v = (mant << 1) == 0 ? INFINITY : NAN;
  } else if (mant == 0) {
    v = 0.0;
  } else {
    // Worked example, 1.0: mant = 2^63 and exp = 16383, so e = -63. The loop gives shift = 11 and
    // m = 2^52, so scale = -52 and the result is 2^52 * 2^-52 = 1.
    int e = (exp == 0 ? 1 : exp) - 16383 - 63;
    // Round the 64-bit mantissa to 53 bits (nearest, ties to even) before scaling.
    int shift = 0;
    uint64_t m = mant;
    while (m >> 53) {
      ++shift;
      m >>= 1;
    }
    // The bits shifted out are compared with half a unit: more than half rounds up, and exactly
    // half rounds up only when m is odd.
    if (shift) {
      uint64_t rest = mant & ((uint64_t{1} << shift) - 1);
      uint64_t half = uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (m & 1))) ++m;
    }
    int scale = e + shift;  // value = m * 2^scale, m < 2^53
    // Values too small or too large for a double are clamped here rather than passed to ldexp.
    if (scale + 53 < -1075) {
      v = 0.0;  // below half the smallest denormal
    } else if (scale > 1024) {
      v = INFINITY;
    } else {
      // The store rounds away the x87's excess precision on i686.
      volatile double r = std::ldexp(static_cast<double>(m), scale);
      v = r;
    }
  }
  return neg ? -v : v;
}

// Writes a normalized extended with the top mantissa bit set. Zero keeps only the sign bit.
void DoubleToExtended(double v, uint8_t* out) {
  uint64_t mant = 0;
  unsigned se = std::signbit(v) ? 0x8000 : 0;
  if (std::isnan(v)) {
    se |= 0x7FFF;
    mant = 0xC000000000000000ull;
  } else if (std::isinf(v)) {
    se |= 0x7FFF;
    mant = 0x8000000000000000ull;
  } else if (v != 0) {
    int e;
    // Worked example, 1.0: frexp gives 0.5 and e = 1, so mant = 0.5 * 2^64 = 2^63 and the exponent
    // is 1 - 1 + 16383 = 16383.
    double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
    mant = static_cast<uint64_t>(std::ldexp(m, 64));
    // m * 2^e equals 2m * 2^(e-1) with 2m in [1, 2), and the extended format puts that explicit
    // integer bit at the top.
    se |= static_cast<unsigned>(e - 1 + 16383);
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mant >> (8 * i));
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
}

void SetWideToAnsi(WideToAnsiFn fn) { WideHook() = std::move(fn); }

// An empty std::function tests false, so clearing the hook brings back Windows-1252.
std::string WideToAnsi(const std::u16string& w) {
  if (WideHook()) return WideHook()(w);
  return Default1252(w);
}

// Bytes 0x80 to 0x9F with a table entry map through the table, and the unused ones map to the C1
// code point of the same number. Converting back through WideCharTo1252 then gives the original
// bytes.
std::u16string AnsiToWide(std::string_view s) {
  std::u16string w;
  w.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<uint8_t>(ch);
    if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80]) w += kCp1252High[c - 0x80];
    else w += static_cast<char16_t>(c);
  }
  return w;
}

// The lead byte sets the number of continuation bytes. On any failure only that one byte is
// consumed, so the truncated "E2 82" becomes two U+FFFD.
std::u16string Utf8ToWide(std::string_view s) {
  std::u16string w;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<uint8_t>(s[i]);
    uint32_t cp;
    int n;
    if (c < 0x80) { cp = c; n = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 3; }
    else { w += u'\uFFFD'; ++i; continue; }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < n && ok; ++k, ++j) {
      if (j >= s.size() || (static_cast<uint8_t>(s[j]) & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (static_cast<uint8_t>(s[j]) & 0x3F);
    }
    // Smallest code point for each sequence length. A shorter encoding padded out, such as C0 80
    // for zero, is overlong and is rejected.
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      w += u'\uFFFD';
      ++i;
      continue;
    }
    // Splits the code point into a surrogate pair: U+1F600 becomes 0xD83D followed by 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      w += static_cast<char16_t>(0xD800 + (cp >> 10));
      w += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      w += static_cast<char16_t>(cp);
    }
    i = j;
  }
  return w;
}

}  // namespace tarn
