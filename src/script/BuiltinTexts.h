// The engine's built-in texts: English defaults, replaced from a language file.
#pragma once
#include <string>
#include <string_view>

namespace tarn {

constexpr int kBuiltinTextCount = 115;

// Built-in text n (1..115); empty outside the table.
std::string BuiltinText(int n);
// Restores the English defaults.
void ResetBuiltinTexts();
// Loads a language file: the unnamed block of 115 lines, then named blocks
// (a name line followed by 115 lines) until the block named `userLanguage`
// (compared ignoring case). Lines 91 to 111 of each block are ignored.
// A block cut short keeps the texts read so far.
void LoadBuiltinTexts(std::string_view fileText, std::string_view userLanguage);

}  // namespace tarn
