// Property values as text: the property editor's spelling of integers, identifiers,
// sets, characters and floats, and design-stream values turned into that text.
#include "dialogs/Components.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_set>

#include "common/Strings.h"

namespace tarn {

namespace {

// Integer text as the property editor takes it: optional sign, decimal digits or $hex.
std::optional<int64_t> ParseIntText(std::string_view s) {
  // Decimal magnitudes up to 2147483648 pass so that "-2147483648" parses; callers check the
  // 32-bit range. Example: "-$10" sets neg, takes the hex branch with v = 16 and returns -16. An
  // empty string, a lone sign or a bare prefix gives nullopt.
  if (s.empty()) return std::nullopt;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return std::nullopt;
  uint64_t v = 0;
  if (s[i] == '$' || (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X'))) {
    i += s[i] == '$' ? 1 : 2;
    if (i >= s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      char c = s[i];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      // Checking v before each step keeps it far inside 64 bits; anything past 32 bits is refused
      // after the loop.
      if (d < 0 || v > 0xFFFFFFFFull) return std::nullopt;
      v = v * 16 + static_cast<uint64_t>(d);
    }
    if (v > 0xFFFFFFFFull) return std::nullopt;
    // $FFFFFFFF is -1 for a 32-bit property, as the platform's conversion has it
    int64_t r = static_cast<int32_t>(static_cast<uint32_t>(v));
    return neg ? -r : r;
  }
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    // Stops once the magnitude passes 2^31, which also keeps v from overflowing.
    if (v > 0x80000000ull) return std::nullopt;
  }
  int64_t r = static_cast<int64_t>(v);
  return neg ? -r : r;
}

// A mapped name wins. Otherwise hex types print eight upper-case digits of the 32-bit pattern, so
// -1 gives "$FFFFFFFF" and 255 gives "$000000FF"; other types print decimal.
std::optional<std::string> IntIdentText(const TIdentType& t, int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  for (const auto& [n, val] : t.map)
    if (val == v) return std::string(n);
  if (t.hex) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%.8X", static_cast<uint32_t>(static_cast<int32_t>(v)));
    return std::string(buf);
  }
  return std::to_string(v);
}

// Rebuilds the set in the type's own ident order, with the spelling from idents. For idents a, b,
// c and elems {c, a, c} the result is "[a,c]": a duplicate only sets its flag again. An unknown
// element makes the whole set nullopt, and no elems gives "[]".
std::optional<std::string> SetText(const TIdentType& t, const std::vector<std::string>& elems) {
  std::vector<bool> on(t.idents.size(), false);
  for (const auto& e : elems) {
    size_t k = 0;
    while (k < t.idents.size() && !SameText(t.idents[k], e)) ++k;
    if (k == t.idents.size()) return std::nullopt;
    on[k] = true;
  }
  std::string out = "[";
  for (size_t k = 0; k < on.size(); ++k) {
    if (!on[k]) continue;
    if (out.size() > 1) out += ',';
    out += t.idents[k];
  }
  return out + "]";
}

// Bytes 33 to 127 stand as themselves; others, the space included, become "#" and the decimal
// code, so 32 gives "#32".
std::string CharText(unsigned char c) {
  if (c >= 33 && c <= 127) return std::string(1, static_cast<char>(c));
  return "#" + std::to_string(c);
}

}  // namespace

// A letter or underscore first, then letters, underscores or digits, ASCII only: "_a1" passes and
// "1a" fails.
bool IsIdentifierText(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Turns editor input into the canonical text for the property's kind, or nullopt when it is no
// valid value; Object and Strings properties never take text.
std::optional<std::string> NormalizePropText(const TPropDef& def, std::string_view text) {
  switch (def.kind) {
    case PropKind::Boolean:
      if (SameText(text, "True")) return std::string("True");
      if (SameText(text, "False")) return std::string("False");
      return std::nullopt;
    case PropKind::Integer: {
      auto v = ParseIntText(text);
      // The range is checked here: "-2147483648" is accepted and "2147483648" is not.
      if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
      return std::to_string(*v);
    }
    case PropKind::Enum:
      for (const char* id : def.type->idents)
        if (SameText(id, text)) return std::string(id);
      return std::nullopt;
    case PropKind::Set: {
      std::string_view s = text;
      std::string trimmed = Trim(s);
      s = trimmed;
      // Brackets are optional, but an opening one needs a closing one; "[" alone fails because its
      // last character is not "]".
      if (!s.empty() && s.front() == '[') {
        if (s.back() != ']') return std::nullopt;
        s = s.substr(1, s.size() - 2);
      }
      std::vector<std::string> elems;
      size_t start = 0;
      std::string body(s);
      if (!Trim(body).empty()) {
        for (;;) {
          size_t comma = body.find(',', start);
          // Each comma ends an element. An empty element, as in "a,,b" or after a trailing comma,
          // rejects the set, while an empty body gives no elements and so "[]".
          std::string e = Trim(std::string_view(body).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
          if (e.empty()) return std::nullopt;
          elems.push_back(e);
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      }
      return SetText(*def.type, elems);
    }
    case PropKind::String:
      return std::string(text);
    case PropKind::Char:
      // One character is taken literally; otherwise "#n" with n from 0 to 255 gives the same text,
      // so "#65" and "A" both give "A".
      if (text.size() == 1) return CharText(static_cast<unsigned char>(text[0]));
      if (text.size() >= 2 && text[0] == '#') {
        auto v = ParseInt32(text.substr(1));
        if (v && *v >= 0 && *v <= 255) return CharText(static_cast<unsigned char>(*v));
      }
      return std::nullopt;
    case PropKind::Float: {
      std::string s(text);
      if (s.empty()) return std::nullopt;
      char* end = nullptr;
      double d = std::strtod(s.c_str(), &end);
      // strtod must consume the whole text, and infinities and NaN are refused; %.15g prints at
      // most 15 significant digits, so "1e3" becomes "1000".
      if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", d);
      return std::string(buf);
    }
    case PropKind::IntIdent: {
      // A map name matches first; otherwise a number goes through IntIdentText, which names it
      // when the map holds that value.
      for (const auto& [n, val] : def.type->map)
        if (SameText(n, text)) return std::string(n);
      auto v = ParseIntText(text);
      if (!v) return std::nullopt;
      return IntIdentText(*def.type, *v);
    }
    case PropKind::Object:
    case PropKind::Strings:
      return std::nullopt;
  }
  return std::nullopt;
}

// Gives stream values the same text NormalizePropText produces, taking only value types that fit
// the property's kind.
std::optional<std::string> DesignValueText(const TPropDef& def, const TDesignValue& v) {
  switch (def.kind) {
    case PropKind::Boolean:
      if (v.type == ValueType::True) return std::string("True");
      if (v.type == ValueType::False) return std::string("False");
      return std::nullopt;
    case PropKind::Integer:
      if (v.IsInteger() && v.integer >= INT32_MIN && v.integer <= INT32_MAX) return std::to_string(v.integer);
      return std::nullopt;
    case PropKind::Enum:
      if (v.type == ValueType::Ident) return NormalizePropText(def, v.text);
      return std::nullopt;
    case PropKind::Set:
      if (v.type == ValueType::Set) return SetText(*def.type, v.set);
      return std::nullopt;
    case PropKind::String:
      if (v.IsString()) return v.text;
      if (v.type == ValueType::Ident && def.name != "Caption" && def.name != "Text" && def.name != "Hint")
        return v.text;  // component references (FocusControl, ActivePage...) are streamed as identifiers
      return std::nullopt;
    case PropKind::Char:
      // A one-character string and an integer 0 to 255 both go through CharText; the integer 65
      // gives "A".
      if (v.IsString() && v.text.size() == 1) return CharText(static_cast<unsigned char>(v.text[0]));
      if (v.IsInteger() && v.integer >= 0 && v.integer <= 255) return CharText(static_cast<unsigned char>(v.integer));
      return std::nullopt;
    case PropKind::Float: {
      double d;
      if (v.IsFloat()) d = v.number;
      else if (v.IsInteger()) d = static_cast<double>(v.integer);
      else return std::nullopt;
      if (!std::isfinite(d)) return std::nullopt;
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", d);
      return std::string(buf);
    }
    case PropKind::IntIdent:
      if (v.type == ValueType::Ident) return NormalizePropText(def, v.text);
      // Integers are printed by name, hex or decimal as the type says.
      if (v.IsInteger()) return IntIdentText(*def.type, v.integer);
      return std::nullopt;
    case PropKind::Object:
    case PropKind::Strings:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tarn
