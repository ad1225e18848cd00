// UTF-8 / UTF-16 conversions used by both platform layers.
#pragma once
#include <string>

namespace oru {

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
// Returns false when `text` is not valid UTF-8.
bool Utf8ToUtf16(const std::string& text, std::u16string* out);

}  // namespace oru
