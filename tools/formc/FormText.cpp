/*
 * Converts between the text form of a design and its component tree, and compiles text into a
 * checked binary design image. The Lexer turns text into tokens with one token of lookahead. It
 * joins quoted parts and #n codes into one string token and reads brace-delimited hex data
 * straight from the raw text. The recursive-descent Parser pulls tokens from it to build
 * TDesignComponent and TDesignValue nodes, choosing each value's type from its token. Printer
 * walks a tree back to text, and NonFiniteFinder scans a read-back design for floats that have no
 * text form. CompileFormText runs parse, write and CheckDesignFile in that order, so an image it
 * returns has passed the engine's reader.
 */
#include "FormText.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/Strings.h"

namespace tarn {

namespace {

// ---- 80-bit extended <-> long double (exact when long double has a 64-bit mantissa)

std::string LongDoubleToExtended(long double x) {
  // Ten bytes in the 80-bit extended layout, all little-endian: bytes 0 to 7 hold the 64-bit
  // mantissa with its explicit integer bit, and bytes 8 and 9 hold the sign bit and the 15-bit
  // exponent biased by 16383.
  uint8_t b[10] = {};
  uint64_t mant = 0;
  unsigned se = std::signbit(x) ? 0x8000 : 0;
  if (std::isnan(x)) {
    se |= 0x7FFF;
    // An all-ones exponent with the integer bit and the top fraction bit set is the quiet NaN
    // pattern; infinity below sets only the integer bit.
    mant = 0xC000000000000000ull;
  } else if (std::isinf(x)) {
    se |= 0x7FFF;
    mant = 0x8000000000000000ull;
  } else if (x != 0) {
    int e;
    long double m = std::frexp(std::fabs(x), &e);  // [0.5, 1)
    // frexp gives m in [0.5, 1), so scaling by 2^64 puts the leading 1 in bit 63, which is the
    // explicit integer bit of the extended format.
    mant = static_cast<uint64_t>(std::ldexp(m, 64));
    // The value is 1.xxx times 2^(e-1), hence the biased field e-1+16383; for example x = 1 gives
    // m = 0.5, e = 1, mant 0x8000000000000000 and field 16383.
    int field = e - 1 + 16383;
    if (field <= 0) {  // denormal: the value is exact, so no bits are lost
      // Field 0 means exponent 1-16383 with no implicit scaling, so a would-be field f at or below
      // 0 needs a right shift of 1-f; shifts of 64 or more are set to zero because shifting a
      // uint64_t that far is undefined in C++.
      int shift = 1 - field;
      mant = shift >= 64 ? 0 : mant >> shift;
      field = 0;
    }
    se |= static_cast<unsigned>(field);
  }
  // Mantissa bytes go out least significant first, followed by the sign and exponent word,
  // matching the layout ExtendedToLongDouble reads back.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(mant >> (8 * i));
  b[8] = static_cast<uint8_t>(se);
  b[9] = static_cast<uint8_t>(se >> 8);
  return std::string(reinterpret_cast<char*>(b), 10);
}

// Inverse of LongDoubleToExtended; it indexes raw up to byte 9 without a size check, so callers
// must pass at least ten bytes.
long double ExtendedToLongDouble(const std::string& raw) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= static_cast<uint64_t>(static_cast<uint8_t>(raw[i])) << (8 * i);
  unsigned se = static_cast<uint8_t>(raw[8]) | (static_cast<uint8_t>(raw[9]) << 8);
  int exp = se & 0x7FFF;
  long double v;
  // The shift drops the integer bit, so an all-ones exponent is infinity only when every fraction
  // bit is zero and NaN otherwise.
  if (exp == 0x7FFF) v = (mant << 1) == 0 ? HUGE_VALL : NAN;
  else v = std::ldexp(static_cast<long double>(mant), (exp == 0 ? 1 : exp) - 16383 - 63);
  // Applying the sign last also turns a stored negative zero back into -0.
  return (se & 0x8000) ? -v : v;
}

// Copies the value's bytes as they lie in memory, with no shifting, for the Single, Date and
// Currency raw forms.
template <typename T>
std::string LittleEndian(T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  return std::string(reinterpret_cast<char*>(b), sizeof(T));  // hosts are little-endian
}

// ---- Tokenizer

enum class Tok { End, Ident, Int, Float, String, Symbol };

// One token with its starting line and column; only the fields that belong to its kind are filled,
// and the rest keep their defaults.
struct Token {
  Tok kind = Tok::End;
  std::string text;        // Ident, Symbol, number text
  int64_t integer = 0;
  char suffix = 0;         // float suffix s/c/d, lower-cased
  std::u16string chars;    // String: code units; ANSI bytes already mapped to Unicode
  std::string ansi;        // String: the bytes when no #n above 127 occurs
  // Set when a #n code above 127 occurs; the parser then takes chars instead of ansi.
  bool wide = false;
  int line = 1, col = 1;
};

// Keeps one token of lookahead in cur_: the constructor reads the first token and Advance replaces
// it, so callers look at Cur and then Advance. Only a view of the text is kept, so the text must
// outlive the lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view t) : t_(t) { Advance(); }

  const Token& Cur() const { return cur_; }
  // Reports at the start of the current token; FailAt is used directly where the error lies inside
  // a token.
  [[noreturn]] void Fail(const std::string& what) const { FailAt(cur_.line, cur_.col, what); }
  [[noreturn]] static void FailAt(int line, int col, const std::string& what) {
    throw FormTextError("form text line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what);
  }

  void Advance() { cur_ = Next(); }

  bool IsSymbol(char c) const { return cur_.kind == Tok::Symbol && cur_.text.size() == 1 && cur_.text[0] == c; }
  bool IsWord(std::string_view w) const { return cur_.kind == Tok::Ident && SameText(cur_.text, w); }
  void Expect(char c) {
    if (!IsSymbol(c)) Fail(std::string("'") + c + "' expected");
    Advance();
  }
  std::string ExpectIdent() {
    if (cur_.kind != Tok::Ident) Fail("identifier expected");
    std::string s = cur_.text;
    Advance();
    return s;
  }

  // Binary data between braces: hexadecimal digit pairs, blanks and line breaks between pairs.
  std::string BinaryBody() {
    // cur_ is the '{' symbol; the raw position is just after it.
    std::string out;
    // Works on raw characters rather than tokens, because pairs such as 1F or AB would otherwise
    // lex as numbers and identifiers. Blanks may separate pairs but not the two digits of one
    // pair, so { 0A ff } gives bytes 0x0A and 0xFF.
    for (;;) {
      SkipBlanks();
      if (p_ >= t_.size()) FailAt(line_, col_, "'}' expected");
      char c = t_[p_];
      if (c == '}') {
        Step();
        break;
      }
      int hi = Hex(c);
      // At the end of the text lo becomes -1, so an odd last digit fails as a missing pair.
      int lo = p_ + 1 < t_.size() ? Hex(t_[p_ + 1]) : -1;
      if (hi < 0 || lo < 0) FailAt(line_, col_, "hexadecimal digit pair expected in binary data");
      out += static_cast<char>(hi * 16 + lo);
      Step();
      Step();
    }
    // cur_ still holds the '{', so the lookahead must be re-read from the raw position after the
    // '}'.
    Advance();
    return out;
  }

 private:
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  static bool IdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9'); }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }

  // Every move through the text goes through Step so line_ and col_ stay right for error messages;
  // a CR only counts as one column.
  void Step() {
    if (t_[p_] == '\n') {
      ++line_;
      col_ = 1;
    } else {
      ++col_;
    }
    ++p_;
  }
  // Every byte at or below the space character, control characters included, counts as blank.
  void SkipBlanks() {
    while (p_ < t_.size() && static_cast<unsigned char>(t_[p_]) <= ' ') Step();
  }

  Token Next() {
    SkipBlanks();
    Token k;
    k.line = line_;
    k.col = col_;
    // At the end of the text an End token carries the final position for errors such as "'end'
    // expected".
    if (p_ >= t_.size()) return k;
    char c = t_[p_];
    if (IdentStart(c)) {
      k.kind = Tok::Ident;
      // A dot followed by an identifier start continues the identifier, so Font.Style comes back
      // as one Ident token, while a dot before a digit or a blank ends it.
      while (p_ < t_.size() && (IdentChar(t_[p_]) || (t_[p_] == '.' && p_ + 1 < t_.size() && IdentStart(t_[p_ + 1])))) {
        k.text += t_[p_];
        Step();
      }
      return k;
    }
    // $ starts a hexadecimal integer of at most 16 digits; its bits are taken as signed, so
    // $FFFFFFFFFFFFFFFF gives -1.
    if (c == '$') {
      Step();
      uint64_t v = 0;
      int n = 0;
      while (p_ < t_.size() && Hex(t_[p_]) >= 0) {
        if (++n > 16) FailAt(k.line, k.col, "hexadecimal number too large");
        v = v * 16 + static_cast<uint64_t>(Hex(t_[p_]));
        Step();
      }
      if (n == 0) FailAt(k.line, k.col, "hexadecimal digits expected after '$'");
      k.kind = Tok::Int;
      k.integer = static_cast<int64_t>(v);
      return k;
    }
    // A minus sign starts a number only when a digit follows it directly; otherwise '-' becomes a
    // Symbol.
    if (Digit(c) || (c == '-' && p_ + 1 < t_.size() && Digit(t_[p_ + 1]))) {
      std::string num;
      num += c;
      Step();
      bool isFloat = false;
      while (p_ < t_.size()) {
        char d = t_[p_];
        if (Digit(d)) {
          num += d;
        } else if (d == '.' && !isFloat) {
          isFloat = true;
          num += d;
        } else if ((d == 'e' || d == 'E') && p_ + 1 < t_.size() &&
                   (Digit(t_[p_ + 1]) || ((t_[p_ + 1] == '+' || t_[p_ + 1] == '-') && p_ + 2 < t_.size() &&
                                          Digit(t_[p_ + 2])))) {
          isFloat = true;
          num += d;
          Step();
          num += t_[p_];
          Step();
          while (p_ < t_.size() && Digit(t_[p_])) {
            num += t_[p_];
            Step();
          }
          break;
        } else {
          break;
        }
        Step();
      }
      k.text = num;
      if (isFloat) {
        k.kind = Tok::Float;
        if (p_ < t_.size()) {
          char s = LowerChar(t_[p_]);
          // Only a number with a dot or exponent can take a suffix, and the letter must not run on
          // into an identifier. So 1.5s is a single, 1.5sec lexes as 1.5 followed by the
          // identifier sec, and 2c is Int 2 followed by the identifier c.
          if ((s == 's' || s == 'c' || s == 'd') && (p_ + 1 >= t_.size() || !IdentChar(t_[p_ + 1]))) {
            k.suffix = s;
            Step();
          }
        }
      } else {
        k.kind = Tok::Int;
        bool neg = num[0] == '-';
        uint64_t v = 0;
        for (size_t i = neg ? 1 : 0; i < num.size(); ++i) {
          uint64_t d = static_cast<uint64_t>(num[i] - '0');
          // Checked before each multiply so the magnitude never wraps past UINT64_MAX; the first
          // digit that would overflow fails.
          if (v > (UINT64_MAX - d) / 10) FailAt(k.line, k.col, "integer too large: " + num);
          v = v * 10 + d;
        }
        // The negation is done in unsigned arithmetic and then converted to int64_t, so
        // -9223372036854775808 gives INT64_MIN.
        k.integer = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
      }
      return k;
    }
    if (c == '\'' || c == '#') {
      k.kind = Tok::String;
      // Quoted parts and #n codes, adjacent, optionally joined by '+' (also across lines).
      for (;;) {
        // Parts join when they touch, as in 'a'#13#10'b'; a blank between two parts without a '+'
        // ends the token.
        if (p_ < t_.size() && t_[p_] == '\'') {
          Step();
          for (;;) {
            // A quoted part may not cross a line break; a string spread over lines needs '+'
            // between its parts.
            if (p_ >= t_.size() || t_[p_] == '\n' || t_[p_] == '\r') FailAt(k.line, k.col, "unterminated string");
            char ch = t_[p_];
            Step();
            if (ch == '\'') {
              // A doubled quote inside a quoted part stands for one quote, so 'it''s' gives it's.
              if (p_ < t_.size() && t_[p_] == '\'') {
                Step();
              } else {
                break;
              }
            }
            k.ansi += ch;
            k.chars += AnsiToWide(std::string_view(&ch, 1));
          }
        } else if (p_ < t_.size() && t_[p_] == '#') {
          Step();
          uint32_t v = 0;
          int n = 0;
          while (p_ < t_.size() && Digit(t_[p_])) {
            v = v * 10 + static_cast<uint32_t>(t_[p_] - '0');
            // Checked after each digit, so #65536 fails at its last digit before the value can
            // grow further.
            if (v > 0xFFFF) FailAt(line_, col_, "character code above 65535");
            ++n;
            Step();
          }
          if (n == 0) FailAt(line_, col_, "decimal character code expected after '#'");
          if (v > 127) k.wide = true;
          // Only the low byte is kept, but it reaches a String value only while wide stays false,
          // that is, while every code is at most 127.
          k.ansi += static_cast<char>(v & 0xFF);
          k.chars += static_cast<char16_t>(v);
        } else {
          // A '+' joins the next part.
          size_t save = p_;
          // The blanks and the '+' are only tried: when no '+' follows, the saved position is
          // restored so nothing past the string is consumed.
          int sl = line_, sc = col_;
          SkipBlanks();
          if (p_ < t_.size() && t_[p_] == '+') {
            Step();
            SkipBlanks();
            if (p_ < t_.size() && (t_[p_] == '\'' || t_[p_] == '#')) continue;
            FailAt(line_, col_, "string expected after '+'");
          }
          p_ = save;
          line_ = sl;
          col_ = sc;
          break;
        }
      }
      return k;
    }
    // Any other character becomes a one-character Symbol, and the parser decides whether it is
    // valid where it stands.
    k.kind = Tok::Symbol;
    k.text = std::string(1, c);
    Step();
    return k;
  }

  std::string_view t_;
  // The raw position runs one token ahead of cur_, which is why BinaryBody can read just after the
  // '{'.
  size_t p_ = 0;
  int line_ = 1, col_ = 1;
  Token cur_;
};

// ---- Parser

class Parser {
 public:
  explicit Parser(std::string_view text) : lx_(text) {}

  // The whole text must be exactly one object; anything after its closing end is refused.
  TDesignComponent Root() {
    TDesignComponent c = Object(0);
    if (lx_.Cur().kind != Tok::End) lx_.Fail("text after the final 'end'");
    return c;
  }

 private:
  static bool IsObjectWord(const Lexer& lx) {
    return lx.IsWord("object") || lx.IsWord("inherited") || lx.IsWord("inline");
  }

  // Grammar: a keyword, then either "name: Class" or "Class" alone, an optional [n] child
  // position, then properties and child objects in any order up to end. Properties and children
  // land in separate lists, so Printer writes them back with all properties first.
  TDesignComponent Object(int depth) {
    // The depth limit bounds the recursion between Object, Property and Value for deeply nested
    // text.
    if (depth > kMaxDesignDepth) lx_.Fail("objects nested too deeply");
    TDesignComponent c;
    if (lx_.IsWord("inherited")) c.flags |= ffInherited;
    else if (lx_.IsWord("inline")) c.flags |= ffInline;
    else if (!lx_.IsWord("object")) lx_.Fail("'object', 'inherited' or 'inline' expected");
    lx_.Advance();
    std::string first = lx_.ExpectIdent();
    if (lx_.IsSymbol(':')) {
      lx_.Advance();
      c.name = first;
      c.className = lx_.ExpectIdent();
    } else {
      c.className = first;
    }
    if (lx_.IsSymbol('[')) {
      lx_.Advance();
      if (lx_.Cur().kind != Tok::Int) lx_.Fail("child position expected");
      c.flags |= ffChildPos;
      c.childPos = lx_.Cur().integer;
      c.childPosType = IntType(c.childPos);
      lx_.Advance();
      lx_.Expect(']');
    }
    CheckShort(c.name);
    CheckShort(c.className);
    for (;;) {
      if (lx_.IsWord("end")) {
        lx_.Advance();
        return c;
      }
      if (IsObjectWord(lx_)) {
        c.children.push_back(Object(depth + 1));
        continue;
      }
      if (lx_.Cur().kind == Tok::End) lx_.Fail("'end' expected");
      // Any other token starts a property, and a stray symbol fails there with "identifier
      // expected"; depth+1 carries the nesting into the value.
      c.props.push_back(Property(depth + 1));
    }
  }

  void CheckShort(const std::string& s) {
    if (s.size() > 255) lx_.Fail("name longer than 255 characters");
  }

  TDesignProperty Property(int depth) {
    TDesignProperty p;
    p.name = lx_.ExpectIdent();
    CheckShort(p.name);
    lx_.Expect('=');
    p.value = Value(depth);
    return p;
  }

  // Picks the smallest signed type that holds the value: 100 gives Int8, 200 and -129 give Int16,
  // and 40000 gives Int32.
  static ValueType IntType(int64_t v) {
    if (v >= -128 && v <= 127) return ValueType::Int8;
    if (v >= -32768 && v <= 32767) return ValueType::Int16;
    if (v >= INT32_MIN && v <= INT32_MAX) return ValueType::Int32;
    return ValueType::Int64;
  }

  TDesignValue Value(int depth) {
    if (depth > kMaxDesignDepth) lx_.Fail("values nested too deeply");
    TDesignValue v;
    // t refers to the lexer's current token, which Advance overwrites, so every branch reads t
    // before advancing.
    const Token& t = lx_.Cur();
    switch (t.kind) {
      case Tok::Int:
        v.integer = t.integer;
        v.type = IntType(t.integer);
        lx_.Advance();
        return v;
      case Tok::Float: {
        errno = 0;
        long double x = std::strtold(t.text.c_str(), nullptr);
        if (t.suffix == 's') {
          v.type = ValueType::Single;
          // The value is narrowed to float before it is stored, so 1e39s becomes infinite and is
          // refused by the finiteness check below.
          float f = static_cast<float>(x);
          v.raw = LittleEndian(f);
          v.number = f;
        } else if (t.suffix == 'c') {
          // Currency is an integer count of ten-thousandths, rounded half away from zero: 1.23456c
          // scales to 12345.6, which rounds to 12346, or 1.2346. The 9.2e18 bound keeps the count
          // inside int64_t.
          long double scaled = std::round(x * 10000.0L);
          if (!(std::fabs(scaled) < 9.2e18L)) lx_.Fail("currency value out of range");
          v.type = ValueType::Currency;
          v.integer = static_cast<int64_t>(scaled);
          v.raw = LittleEndian(v.integer);
          v.number = static_cast<double>(v.integer) / 10000.0;
        } else if (t.suffix == 'd') {
          v.type = ValueType::Date;
          double d = static_cast<double>(x);
          v.raw = LittleEndian(d);
          v.number = d;
        } else {
          v.type = ValueType::Extended;
          v.raw = LongDoubleToExtended(x);
          v.number = static_cast<double>(x);
        }
        // A float beyond the range of its type would be stored as infinite.
        if (!std::isfinite(v.type == ValueType::Extended ? x : static_cast<long double>(v.number)))
          lx_.Fail("number out of range: " + t.text);
        lx_.Advance();
        return v;
      }
      case Tok::String:
        // A wide string stores UTF-16 code units little-endian in raw and an ANSI rendering in
        // text.
        if (t.wide) {
          v.type = ValueType::WString;
          for (char16_t c : t.chars) {
            v.raw += static_cast<char>(c & 0xFF);
            v.raw += static_cast<char>(c >> 8);
          }
          v.text = WideToAnsi(t.chars);
        } else {
          // The long form starts beyond 255 bytes: 255 characters stay String and 256 become
          // LString.
          v.type = t.ansi.size() > 255 ? ValueType::LString : ValueType::String;
          v.text = t.ansi;
        }
        lx_.Advance();
        return v;
      case Tok::Ident:
        // These three words become their own value types; any other identifier is kept as its
        // text.
        if (SameText(t.text, "True")) v.type = ValueType::True;
        else if (SameText(t.text, "False")) v.type = ValueType::False;
        else if (SameText(t.text, "nil")) v.type = ValueType::Nil;
        else {
          v.type = ValueType::Ident;
          v.text = t.text;
          CheckShort(v.text);
        }
        lx_.Advance();
        return v;
      case Tok::Symbol:
        break;
      case Tok::End:
        lx_.Fail("value expected");
    }
    // A set holds identifiers between brackets separated by commas; [] is empty, and a trailing
    // comma fails because an identifier must follow it.
    if (lx_.IsSymbol('[')) {
      v.type = ValueType::Set;
      lx_.Advance();
      if (!lx_.IsSymbol(']')) {
        for (;;) {
          v.set.push_back(lx_.ExpectIdent());
          CheckShort(v.set.back());
          if (lx_.IsSymbol(']')) break;
          lx_.Expect(',');
        }
      }
      lx_.Advance();
      return v;
    }
    // List elements follow one another without separators up to ')'.
    if (lx_.IsSymbol('(')) {
      v.type = ValueType::List;
      lx_.Advance();
      while (!lx_.IsSymbol(')')) {
        if (lx_.Cur().kind == Tok::End) lx_.Fail("')' expected");
        v.list.push_back(Value(depth + 1));
      }
      lx_.Advance();
      return v;
    }
    if (lx_.IsSymbol('{')) {
      v.type = ValueType::Binary;
      // BinaryBody reads from just after the '{' and re-reads the lookahead itself, so this branch
      // has no Advance.
      v.text = lx_.BinaryBody();
      return v;
    }
    // A collection holds "item [n] properties end" groups up to '>'; an order needing 64 bits is
    // refused.
    if (lx_.IsSymbol('<')) {
      v.type = ValueType::Collection;
      lx_.Advance();
      while (!lx_.IsSymbol('>')) {
        if (!lx_.IsWord("item")) lx_.Fail("'item' or '>' expected");
        lx_.Advance();
        TCollectionItem item;
        if (lx_.IsSymbol('[')) {
          lx_.Advance();
          if (lx_.Cur().kind != Tok::Int) lx_.Fail("item order expected");
          item.hasOrder = true;
          item.order = lx_.Cur().integer;
          item.orderType = IntType(item.order);
          if (item.orderType == ValueType::Int64) lx_.Fail("item order out of range");
          lx_.Advance();
          lx_.Expect(']');
        }
        while (!lx_.IsWord("end")) {
          if (lx_.Cur().kind == Tok::End) lx_.Fail("'end' expected");
          item.props.push_back(Property(depth + 1));
        }
        lx_.Advance();
        v.items.push_back(std::move(item));
      }
      lx_.Advance();
      return v;
    }
    // Reached only for a symbol that starts no value, so t still names it.
    lx_.Fail("value expected, found '" + t.text + "'");
  }

  Lexer lx_;
};

// ---- Printer

std::string FloatText(long double x) {
  if (!std::isfinite(x)) throw FormTextError("a non-finite number has no text form");
  char buf[64];
  for (int prec = 1; prec <= 21; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*Lg", prec, x);
    long double back = std::strtold(buf, nullptr);
    if (back == x && std::signbit(back) == std::signbit(x)) break;
  }
  std::string s = buf;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Appends text to out, two blanks per nesting level, in the layout Parser reads.
class Printer {
 public:
  std::string out;

  void Object(const TDesignComponent& c, int indent) {
    Pad(indent);
    // inline is checked first, so a component carrying both flags prints as inline.
    if (c.flags & ffInline) out += "inline ";
    else if (c.flags & ffInherited) out += "inherited ";
    else out += "object ";
    if (!c.name.empty()) out.append(c.name).append(": ");
    out += c.className;
    if (c.flags & ffChildPos) out.append(" [").append(IntToStr(c.childPos)).append("]");
    out += "\n";
    for (const auto& p : c.props) Property(p, indent + 2);
    for (const auto& ch : c.children) Object(ch, indent + 2);
    Pad(indent);
    out += "end\n";
  }

 private:
  void Pad(int n) { out.append(static_cast<size_t>(n), ' '); }

  void Property(const TDesignProperty& p, int indent) {
    Pad(indent);
    out.append(p.name).append(" = ");
    Value(p.value, indent);
    out += "\n";
  }

  // Printable ASCII from 32 to 126 goes inside quotes and every other code becomes #n, opening and
  // closing quotes as the run changes: a, line feed, b gives 'a'#10'b'. An empty string gives ''.
  void Quoted(const std::u16string& chars) {
    bool inQuote = false;
    for (char16_t c : chars) {
      if (c >= 32 && c <= 126) {
        if (!inQuote) out += '\'';
        inQuote = true;
        if (c == '\'') out += "''";
        else out += static_cast<char>(c);
      } else {
        if (inQuote) out += '\'';
        inQuote = false;
        out.append(1, '#').append(std::to_string(static_cast<unsigned>(c)));
      }
    }
    if (inQuote) out += '\'';
    if (chars.empty()) out += "''";
  }

  void AnsiQuoted(const std::string& s) {
    // ANSI characters above 127 stay as they are: a #n code above 127 would
    // turn the value into a wide string.
    bool inQuote = false;
    for (char ch : s) {
      auto c = static_cast<unsigned char>(ch);
      // Only control bytes and 127 become #n codes here.
      if (c >= 32 && c != 127) {
        if (!inQuote) out += '\'';
        inQuote = true;
        if (c == '\'') out += "''";
        else out += ch;
      } else {
        if (inQuote) out += '\'';
        inQuote = false;
        out.append(1, '#').append(std::to_string(c));
      }
    }
    if (inQuote) out += '\'';
    if (s.empty()) out += "''";
  }

  void Value(const TDesignValue& v, int indent) {
    switch (v.type) {
      case ValueType::Null: out += "Null"; return;
      case ValueType::Nil: out += "nil"; return;
      case ValueType::False: out += "False"; return;
      case ValueType::True: out += "True"; return;
      case ValueType::Int8:
      case ValueType::Int16:
      case ValueType::Int32:
      case ValueType::Int64: out += IntToStr(v.integer); return;
      // Printed from the raw ten bytes rather than number, so the whole 64-bit mantissa is kept.
      case ValueType::Extended: out += FloatText(ExtendedToLongDouble(v.raw)); return;
      case ValueType::Double: out += FloatText(v.number); return;
      case ValueType::Single: {
        float f = static_cast<float>(v.number);
        if (!std::isfinite(f)) throw FormTextError("a non-finite number has no text form");
        char buf[48];
        // The shortest of 1 to 9 digits that strtof reads back equal; 9 significant digits are
        // enough for any float, so 0.1f prints as 0.1s.
        for (int prec = 1; prec <= 9; ++prec) {
          std::snprintf(buf, sizeof buf, "%.*g", prec, static_cast<double>(f));
          if (std::strtof(buf, nullptr) == f) break;
        }
        std::string s = buf;
        if (s.find_first_of(".e") == std::string::npos) s += ".0";
        out.append(s).append(1, 's');
        return;
      }
      case ValueType::Date: out.append(FloatText(v.number)).append(1, 'd'); return;
      case ValueType::Currency: {
        // exact: the value is an integer count of ten-thousandths
        uint64_t mag = v.integer < 0 ? 0 - static_cast<uint64_t>(v.integer) : static_cast<uint64_t>(v.integer);
        std::string frac = std::to_string(mag % 10000);
        // The fraction is zero-padded to four digits, so a remainder of 5 prints as 0005.
        frac = std::string(4 - frac.size(), '0') + frac;
        out.append(v.integer < 0 ? "-" : "").append(std::to_string(mag / 10000)).append(1, '.').append(frac).append(1, 'c');
        return;
      }
      case ValueType::String:
      case ValueType::LString: AnsiQuoted(v.text); return;
      case ValueType::WString: {
        std::u16string w;
        // raw holds little-endian UTF-16 pairs; an odd trailing byte is ignored.
        for (size_t i = 0; i + 1 < v.raw.size(); i += 2)
          w += static_cast<char16_t>(static_cast<uint8_t>(v.raw[i]) | (static_cast<uint8_t>(v.raw[i + 1]) << 8));
        Quoted(w);
        return;
      }
      case ValueType::Utf8String: Quoted(Utf8ToWide(v.raw)); return;
      case ValueType::Ident: out += v.text; return;
      case ValueType::Set:
        out += "[";
        for (size_t i = 0; i < v.set.size(); ++i) out += (i ? ", " : "") + v.set[i];
        out += "]";
        return;
      case ValueType::Binary: {
        static const char* hex = "0123456789ABCDEF";
        out += "{";
        for (size_t i = 0; i < v.text.size(); ++i) {
          // A line break and the indent of the next level come before every 32 bytes; empty data
          // prints as {}.
          if (i % 32 == 0) {
            out += "\n";
            Pad(indent + 2);
          }
          auto b = static_cast<uint8_t>(v.text[i]);
          out += hex[b >> 4];
          out += hex[b & 15];
        }
        out += "}";
        return;
      }
      // Each element goes on its own line one level deeper, and ')' follows the last element
      // directly.
      case ValueType::List:
        out += "(";
        for (const auto& e : v.list) {
          out += "\n";
          Pad(indent + 2);
          Value(e, indent + 2);
        }
        out += ")";
        return;
      case ValueType::Collection:
        out += "<";
        for (const auto& item : v.items) {
          out += "\n";
          Pad(indent + 2);
          out += "item";
          // The order prints only when the item carries one, in the same [n] form the parser
          // reads.
          if (item.hasOrder) out.append(" [").append(IntToStr(item.order)).append("]");
          out += "\n";
          for (const auto& p : item.props) Property(p, indent + 4);
          Pad(indent + 2);
          out += "end";
        }
        out += ">";
        return;
    }
  }
};

// Names the first float of a design that is not a finite number of its type
// (such a value has no text form).
class NonFiniteFinder {
 public:
  // For a property inside a collection item this is a dotted path such as Items.Width.
  std::string found;  // the property holding it, empty when there is none

  void Object(const TDesignComponent& c) {
    for (const auto& p : c.props) Value(p.name, p.value);
    for (const auto& ch : c.children) Object(ch);
  }

 private:
  void Value(const std::string& prop, const TDesignValue& v) {
    // Only the first non-finite value is reported.
    if (!found.empty()) return;
    // Extended values are read from their ten raw bytes when present, otherwise from number.
    if (v.IsFloat() && !std::isfinite(v.type == ValueType::Extended && v.raw.size() == 10
                                          ? ExtendedToLongDouble(v.raw)
                                          : static_cast<long double>(v.number)))
      found = prop;
    // List elements are reported under the enclosing property's name.
    for (const auto& e : v.list) Value(prop, e);
    for (const auto& item : v.items)
      for (const auto& p : item.props) Value(prop + "." + p.name, p.value);
  }
};

}  // namespace

// Runs three checks in order: the byte limit, the engine's reader with its TDesignError rewrapped
// as FormTextError, then the search for floats without a text form.
void CheckDesignFile(std::string_view image, size_t maxBytes) {
  if (image.size() > maxBytes)
    throw FormTextError("the design is " + std::to_string(image.size()) + " bytes, more than the " +
                        std::to_string(maxBytes) + " bytes the engine reads");
  TDesignResource design;
  try {
    design = ReadDesignFile(image);
  } catch (const TDesignError& e) {
    throw FormTextError(std::string("the engine would refuse the design: ") + e.what());
  }
  NonFiniteFinder finder;
  finder.Object(design.root);
  if (!finder.found.empty())
    throw FormTextError("the value of " + finder.found + " is not a finite number");
}

// Writer errors are rewrapped as FormTextError, and the image is returned only after
// CheckDesignFile accepts it.
std::string CompileFormText(std::string_view text, size_t maxBytes) {
  std::string image;
  try {
    image = WriteDesignResource(ParseFormText(text));
  } catch (const TDesignError& e) {
    throw FormTextError(e.what());
  }
  CheckDesignFile(image, maxBytes);
  return image;
}

TDesignComponent ParseFormText(std::string_view text) {
  Parser p(text);
  return p.Root();
}

std::string PrintFormText(const TDesignComponent& root) {
  Printer pr;
  pr.Object(root, 0);
  return pr.out;
}

}  // namespace tarn
