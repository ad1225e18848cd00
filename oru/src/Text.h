// UTF-8 / UTF-16 conversions used by both platform layers.
#pragma once
#include <string>

namespace oru {

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
// Returns false when `text` is not valid UTF-8.
bool Utf8ToUtf16(const std::string& text, std::u16string* out);

// Whether a path component names a reserved Windows device: CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0-COM9 and LPT0-LPT9, also with the superscript digits U+00B9, U+00B2 and
// U+00B3 (COM¹, LPT³), in any letter case, alone or with an extension ("nul.txt",
// "COM¹.log") or trailing spaces before it.
bool IsWindowsDeviceName(const std::u16string& component);

}  // namespace oru
