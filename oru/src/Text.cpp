/*
 * Converts text between UTF-16 and UTF-8 one code point at a time, and tests a UTF-16 path
 * component against the reserved Windows device names. Encoding to UTF-8 cannot fail, because bad
 * surrogates become U+FFFD, while decoding UTF-8 stops with false at the first malformed sequence.
 */
#include "Text.h"

namespace oru {

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate with a low one right after it is one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool Utf8ToUtf16(const std::string& text, std::u16string* out) {
  out->clear();
  size_t i = 0;
  while (i < text.size()) {
    uint8_t b = uint8_t(text[i]);
    uint32_t c;
    size_t n;
    if (b < 0x80) {
      c = b;
      n = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      n = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      n = 3;
    } else {
      return false;
    }
    for (size_t k = 1; k <= n; ++k) {
      // A sequence cut short by the end of the text fails the whole call, leaving `out` partly
      // filled.
      if (i + k >= text.size()) return false;
      uint8_t t = uint8_t(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // kMin rejects overlong forms: C0 80 decodes to 0, which is below the two-byte minimum 0x80.
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      *out += char16_t(0xD800 + (c >> 10));
      *out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      *out += char16_t(c);
    }
    i += n + 1;
  }
  return true;
}

bool IsWindowsDeviceName(const std::u16string& component) {
  // With no dot, find gives npos and the whole component is kept; "nul .txt" leaves the stem "nul"
  // once its trailing space is dropped.
  std::u16string stem = component.substr(0, component.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  // ASCII letters compare without case; anything else must match exactly.
  auto starts = [&stem](const char* name, size_t size) {
    if (stem.size() < size) return false;
    for (size_t i = 0; i < size; ++i) {
      char16_t c = stem[i];
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
      if (c != char16_t(name[i])) return false;
    }
    return true;
  };
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : kDevices) {
    size_t n = std::char_traits<char>::length(d);
    if (stem.size() == n && starts(d, n)) return true;
  }
  // Exactly four characters: COM or LPT plus one decimal or superscript digit.
  if (stem.size() == 4 && (starts("COM", 3) || starts("LPT", 3))) {
    const char16_t digit = stem[3];
    return (digit >= u'0' && digit <= u'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
  }
  return false;
}

}  // namespace oru
