// Choosing the setup language at script start-up and switching languages while the
// script runs (Windows side: support folder listing, user locale, language form,
// engine cache).
#pragma once
#include <string>

namespace tarn {

struct TLauncherState;
class TVariableManager;

enum class TLanguageSelection {
  Chosen,     // LANGUAGE is defined (possibly empty: the setup is not translated)
  Cancelled,  // the user cancelled the language form: end the run before any command
};

// Language selection at start-up (after the reached-property reset). Resets the
// language state, installs the localizer, offers the support folder's
// "translations.*" tables when title + ".mtx" is there: through the language form
// when the stub asks for it and this is neither maintenance (MAINTENANCE) nor a
// patch (`patchPackage`), shown unless silent; in maintenance or for a patch from
// base name + ".lan" in `engineCacheFolder`. Defines LANGUAGE ("Initialization").
TLanguageSelection SelectLanguageAtStartup(const TLauncherState& st, TVariableManager& store,
                                           const std::string& engineCacheFolder, bool patchPackage);

// The language step of the per-line refresh: when LANGUAGE is not empty and differs
// from the last loaded language, loads that language's tables from the support folder
// (and its built-in texts from "shared.translations." + language); then redefines
// LANGUAGE with its value ("Initialization"). Never throws; a failure clears the
// current language.
void RefreshLanguage(const TLauncherState& st, TVariableManager& store);

// Name of the user's default-language identifier (LOCALE_IDEFAULTLANGUAGE) in the
// language table, or empty.
std::string UserDefaultLanguageName();
// Name of the user's language identifier (LOCALE_ILANGUAGE), as the built-in text
// loader compares block names, or empty.
std::string UserLanguageBlockName();

}  // namespace tarn
