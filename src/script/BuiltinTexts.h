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

// Entries of the engine's own string table, by number (65096 to 65101: the parts
// of the texts shown where a readme or licence file is missing; 65236: the word
// " Wizard" of dialog captions); empty for other numbers. Not part of the
// language file.
constexpr int kStringAddReadme = 65096;         // "Add a readme."
constexpr int kStringReadmeTxtTail = 65097;     // ".txt or readme.txt file to your project ..."
constexpr int kStringAddLicence = 65098;        // "Add a license."
constexpr int kStringLicenceTxtTail = 65099;    // ".txt or license.txt file to your project ..."
constexpr int kStringReadmeRtfMiddle = 65100;   // ".rtf or readme.rtf, or readme."
constexpr int kStringLicenceRtfMiddle = 65101;  // ".rtf or license.rtf, or license."
constexpr int kStringWizardWord = 65236;        // " Wizard"
std::string StringTableText(int id);

}  // namespace tarn
