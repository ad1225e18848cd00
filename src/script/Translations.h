// Translation tables of a translated setup and the translation of command
// parameters (`Localize`), plus the portable parts of choosing the setup language.
//
// A translated setup carries, in its support folder, a key list (title + ".mtx":
// localization keys, each followed by its slots), one table per language
// ("translations." + language name) and the untranslated texts
// ("translations.Original"), all with the same line positions, and
// "translations.Map" (loaded, never consulted).
#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "script/StringList.h"

namespace tarn {

struct TStubData;

// The name the language state starts from: it never matches a real language, so
// the first language the script names is loaded.
inline constexpr const char* kNoLanguageLoaded = "ZILCH";

// Reads a file of the support folder by its name; nullopt when it cannot be read.
using TSupportFileReader = std::function<std::optional<std::string>(const std::string& name)>;

class TTranslations {
 public:
  TTranslations();

  // Start-up state: no current language, nothing loaded ("ZILCH"), empty tables.
  void Reset();

  std::string CurrentLanguage() const;
  void SetCurrentLanguage(const std::string& language);
  std::string LastLoadedLanguage() const;

  // The language change of the per-line refresh. When `language` is not empty and
  // differs from the last loaded language: remembers it as the last loaded one,
  // makes it current, loads "translations.Map", "translations." + language,
  // "translations.Original" and the key list `keyListName` (a missing file leaves
  // its table empty) and, when "shared.translations." + language can be read,
  // hands its text to `loadBuiltinTexts`. Any failure clears the current language.
  // Returns true when a change was made.
  bool ChangeLanguage(const std::string& language, const std::string& keyListName, const TSupportFileReader& read,
                      const std::function<void(const std::string&)>& loadBuiltinTexts);

  // Translation of `text` stored under `key` (a command GUID or a localization
  // variable key) and `slot` (1..), in the mode `#LOCMODE#` of the stub's compiler
  // variables: "VARSONLY" translates only localization variable keys, "NEWONLY"
  // keeps a text that differs from the untranslated one. The text comes back
  // unchanged without a current language, for an unknown key, and when the key's
  // position + slot lies outside the loaded tables. A translation goes through the
  // compiler variable substitution.
  std::string Localize(const std::string& text, const std::string& key, int slot, const TStubData& stub) const;

  // The translation of a control's designed text. Designed texts are keyed in the
  // key list like commands: the key is the dialog name (the design file name), a
  // full stop and the control name (the dialog's own caption uses the dialog name
  // as control name), followed by one slot. nullopt without a current language,
  // for an unknown key (compared ignoring case), for a slot outside the loaded
  // tables, and in the mode "VARSONLY", which translates localization variables
  // only. A translation goes through the compiler variable substitution.
  std::optional<std::string> DesignedText(const std::string& dialog, const std::string& control,
                                          const TStubData& stub) const;

  // Sizes of the loaded tables (key list, current language, original, map).
  size_t KeyCount() const;
  size_t LanguageEntryCount() const;
  size_t OriginalEntryCount() const;
  size_t MapEntryCount() const;

 private:
  mutable std::mutex lock_;
  std::string current_;
  std::string lastLoaded_;
  TStringList keys_{true};
  std::vector<std::string> language_, original_, map_;
};

// The process-wide language state.
TTranslations& Translations();

// Makes every command's localized parameter go through Translations().Localize
// with the compiler variables of `stub` (which must outlive the run).
void InstallLocalizer(const TStubData& stub);

// The setup languages offered by the support folder's "translations.*" files.
struct TLanguageChoice {
  std::vector<std::string> names;  // each file's extension without its dot, in listing order
  bool defaultPresent = false;     // a "translations." + default language file is among them
};
// `fileNames` are the names (without folder) of the files matching "translations.*".
// Drops "translations.Map", "translations.Original" (ignoring case) and every name
// containing "shared".
TLanguageChoice ChooseLanguages(const std::vector<std::string>& fileNames, const std::string& defaultLanguage);

// Index of the entry the language form preselects: the one equal (ignoring case) to
// `userLanguage`, else to `defaultLanguage`, else 0. -1 for an empty list.
int PreselectLanguage(const std::vector<std::string>& names, const std::string& userLanguage,
                      const std::string& defaultLanguage);

}  // namespace tarn
