/*
 * Chooses the run's language at start-up and applies it later. SelectLanguageAtStartup resets the
 * translations and defines LANGUAGE as empty. When the project's .mtx file exists, it picks among
 * the support folder's translation files: it asks with the language form, or in maintenance and
 * patch runs reads the language saved in the engine cache. It then stores the result in LANGUAGE.
 * RefreshLanguage applies whatever LANGUAGE holds to the translations and the built-in texts.
 */
#include "launcher/win32/LanguageSelection.h"

#include <windows.h>

#include <cstdlib>
#include <exception>
#include <vector>

#include "common/Strings.h"
#include "common/win32/WinFiles.h"
#include "script/BuiltinTexts.h"
#include "launcher/win32/LanguageForm.h"
#include "script/Languages.h"
#include "script/LauncherState.h"
#include "script/Translations.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

std::string EnglishLanguageName(int langId) {
  char buf[128];
  // GetLocaleInfoA returns 0 for an id it has no English name for, which gives an empty string.
  int n = GetLocaleInfoA(MAKELCID(static_cast<LANGID>(langId), SORT_DEFAULT), LOCALE_SENGLANGUAGE, buf, sizeof buf);
  return n > 0 ? std::string(buf) : std::string();
}

// A user-locale identifier (hexadecimal text) as a language name; empty when unknown.
std::string UserLocaleLanguageName(LCTYPE type) {
  char buf[16];
  int id = 0;
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf) > 0)
    id = static_cast<int>(std::strtol(buf, nullptr, 16));
  return LanguageNameOfId(std::to_string(id), EnglishLanguageName);
}

// Names of the files (not folders) in `folder` matching "translations.*", in listing order.
std::vector<std::string> TranslationFiles(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  // The folder must already end in a backslash; the caller passes it through
  // IncludeTrailingBackslash.
  HANDLE h = FindFirstFileA((folder + "translations.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    // Folders whose names match the pattern are skipped.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

std::string FirstLine(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  return lines.empty() ? std::string() : lines[0];
}

}  // namespace

std::string UserDefaultLanguageName() { return UserLocaleLanguageName(LOCALE_IDEFAULTLANGUAGE); }
std::string UserLanguageBlockName() { return UserLocaleLanguageName(LOCALE_ILANGUAGE); }

TLanguageSelection SelectLanguageAtStartup(const TLauncherState& st, TVariableManager& store,
                                           const std::string& engineCacheFolder, bool patchPackage) {
  TTranslations& t = Translations();
  // LANGUAGE is defined before any early return, so the variable exists on every path.
  t.Reset();
  InstallLocalizer(st.Stub);
  store.DefineVariable("LANGUAGE", "", kOriginInitialization);

  std::string support = IncludeTrailingBackslash(st.SupportFolder);
  // Without the project's .mtx file there is nothing to translate: LANGUAGE stays empty and the
  // run goes on as Chosen.
  if (!FileExists(support + st.Stub.Title + ".mtx")) return TLanguageSelection::Chosen;

  TLanguageChoice choice = ChooseLanguages(TranslationFiles(support), st.Stub.DefaultLanguage);
  // The stub's default becomes current only when its translation file is present; the form or the
  // cache can still override it.
  if (choice.defaultPresent) t.SetCurrentLanguage(st.Stub.DefaultLanguage);
  if (!choice.names.empty()) {
    bool maintenance = IsTrue(store.GetVariable("MAINTENANCE"));
    // The form appears only when the stub asks for it and the run is neither maintenance nor a
    // patch.
    if (st.Stub.LanguageDialog && !maintenance && !patchPackage) {
      TSetLanguage form;
      for (const auto& n : choice.names) form.AddLanguage(n);
      form.SetItemIndex(PreselectLanguage(choice.names, UserDefaultLanguageName(), st.Stub.DefaultLanguage));
      // A form that cannot be shown (no desktop) leaves the preselection, as in silent mode.
      if (!st.Silent && form.ShowModal() == TSetLanguage::TModalResult::Cancel) return TLanguageSelection::Cancelled;
      // Selected() is empty when index_ stayed -1, and then the current language becomes empty.
      t.SetCurrentLanguage(form.Selected());
    } else if (maintenance || patchPackage) {
      // The cache folder must be a real folder: an empty name would read beside the engine.
      std::string text;
      if (!engineCacheFolder.empty() &&
          ReadWholeFile(IncludeTrailingBackslash(engineCacheFolder) + st.BaseName + ".lan", &text))
        t.SetCurrentLanguage(FirstLine(text));
    }
  }
  // Defined again with the final choice, which may still be empty.
  store.DefineVariable("LANGUAGE", t.CurrentLanguage(), kOriginInitialization);
  return TLanguageSelection::Chosen;
}

void RefreshLanguage(const TLauncherState& st, TVariableManager& store) {
  // The language is read from the variable, so a value the script stored there is the one applied.
  std::string language = store.GetVariable("LANGUAGE");
  std::string support = IncludeTrailingBackslash(st.SupportFolder);
  try {
    Translations().ChangeLanguage(
        language, st.Stub.Title + ".mtx",
        [&support](const std::string& name) -> std::optional<std::string> {
          std::string data;
          // Files are read from the support folder, and one that cannot be read is reported as
          // absent.
          if (!ReadWholeFile(support + name, &data)) return std::nullopt;
          return data;
        },
        [](const std::string& text) { LoadBuiltinTexts(text, UserLanguageBlockName()); });
  } catch (const std::exception&) {
    // A standard exception while changing is not passed on: it leaves no current language.
    Translations().SetCurrentLanguage(std::string());
  }
  // LANGUAGE keeps the requested name even when the change failed.
  store.DefineVariable("LANGUAGE", language, kOriginInitialization);
}

}  // namespace tarn
